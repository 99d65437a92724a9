/*
 * Turns a 17-point global tone curve held in the log domain into the linear tone table that goes
 * out, with an optional second copy. In a normal flow the KC curve is first put into the state as
 * a log curve, then combined with the CAE record into the effective curve; in other flows the
 * effective curve is the identity. Both paths end in set_output_tcy, which samples that curve
 * through the linear-to-log and log-to-linear tables. The state carries the curves between these
 * steps, so the effective curve must be written before the table is built.
 */
#include "regout/if3_tcy_adaptor.h"

#include "core/cmn.h"
#include "core/flow_info.h"
#include "platform/axis.h"
#include "platform/interp.h"
#include "regout/ctrl_gain.h"
#include "regout/kvl_image.h"
#include "regout/tone_luts.h"

namespace {

// Word offset into the CAE record, which is read as 32-bit integers.
constexpr int kCaeRemapped = 80;
constexpr uint32_t kTcyEnd = 1024;  // the curve's end at input 4096


// A null flow counts as flow value 0 and is then compared like any other.
bool normal_flow(const kvllite_flow_info_t* flow) {
  const uint32_t f = flow != nullptr ? flow->flow_enum : 0u;
  return f == KVLLITE_FLOW_NORMAL || f == KVLLITE_FLOW_RESET || f == KVLLITE_FLOW_REUSE;
}

// Lines of set_output_tcy, under its name.
void log_points(const kvllite_cmn_t* cmn, const char* label, const uint32_t* t) {
  // Four lines of 16 values, so t must hold 64 words; row 2 prints entries 32 to 47.
  for (int r = 0; r < 4; ++r) {
    const uint32_t* p = t + 16 * r;
    KVL_LOGCN(cmn, "set_output_tcy", "%s: %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n\n", label,
              static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2]), static_cast<int>(p[3]),
              static_cast<int>(p[4]), static_cast<int>(p[5]), static_cast<int>(p[6]), static_cast<int>(p[7]),
              static_cast<int>(p[8]), static_cast<int>(p[9]), static_cast<int>(p[10]), static_cast<int>(p[11]),
              static_cast<int>(p[12]), static_cast<int>(p[13]), static_cast<int>(p[14]), static_cast<int>(p[15]));
  }
}

}  // namespace

// Nothing needs preparing, since both actions fill the effective curve before it is read.
void adaptor_tcy_init(const kvllite_cmn_t*, kvllite_tcy_adaptor_state_t*, void* const*, void* const*,
                      const kvllite_flow_info_t*) {}

void tcy_set_output_kc_log(const kvllite_cmn_t* cmn, const kvllite_kc_tpf_out_t* kc, int32_t* dst17) {
  kvllite_set_output_kc_log_as(cmn, kc, dst17, "tcy_set_output_kc_log");
}

void set_output_tcy(const kvllite_cmn_t* cmn, const kvllite_tcy_adaptor_state_t* state, uint32_t* tcy, uint32_t* tcy2) {
  // The 17-point axis is 0, 256, ..., 3840, 4095: each query's segment is
  // its code >> 8, which is where the bisection lands, with the same value.
  constexpr int32_t kAxis17Shift = 8;
  // Entry i belongs to input 64 * (i + 1), so input 0 has no entry: entry 0 is input 64 and entry
  // 31 is input 2048.
  for (int i = 0; i < KVLLITE_TCY_POINTS - 1; ++i) {
    // Inputs 64 .. 4032 lie inside the log table.
    const int32_t x = static_cast<int32_t>(lin2log_lut[64 * (i + 1)]);
    // Point 0 of the effective curve is not limited: the log code stays inside the table.
    const int32_t y = kvllite_code12(lut_interp_int_uniform(kvllite_axis17, state->eff_glb_curve, x, 17, kAxis17Shift));
    // The shift takes a 12-bit code to 10 bits, 4095 becoming 1023; the end value 1024 is
    // therefore set separately after the loop.
    tcy[i] = static_cast<uint32_t>(log2lin_lut[y] >> 2);
  }
  tcy[KVLLITE_TCY_POINTS - 1] = kTcyEnd;
  if (tcy2 != nullptr)
    for (int i = 0; i < KVLLITE_TCY_POINTS; ++i) tcy2[i] = tcy[i];
  log_points(cmn, "TCY_TC_P", tcy);
  if (tcy2 != nullptr) log_points(cmn, "TCY2_TC_P", tcy2);
}

static void log_eff(const kvllite_cmn_t* cmn, const int32_t* e, bool dflt) {
  KVL_LOGCN(cmn, dflt ? "adaptor_tcy_action_default" : "adaptor_tcy_action_normal",
            "effective global output curve%s: %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n\n",
            dflt ? " (set to default)" : "", e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11],
            e[12], e[13], e[14], e[15], e[16]);
}

void adaptor_tcy_action_normal(const kvllite_cmn_t* cmn, kvllite_tcy_adaptor_state_t* state, void* const* in,
                               void* const* out) {
  const kvllite_kc_tpf_out_t* kc = static_cast<const kvllite_kc_tpf_out_t*>(in[0]);
  const int32_t* cae = static_cast<const int32_t*>(in[1]);
  // Must come before kvllite_output_curve, which reads gtm_log; it also runs when the CAE record
  // is absent, so the log curve is refreshed either way.
  tcy_set_output_kc_log(cmn, kc, state->gtm_log);
  if (cae == nullptr) {
    KVL_LOGC(cmn, "in cae is NULL, identity effective curve\n");
    for (int i = 0; i < 17; ++i) state->eff_glb_curve[i] = kvllite_axis17_at(i);
  } else {
    kvllite_output_curve(cae + kCaeRemapped, state->gtm_log, state->eff_glb_curve);
  }
  log_eff(cmn, state->eff_glb_curve, false);
  set_output_tcy(cmn, state, static_cast<uint32_t*>(out[0]), static_cast<uint32_t*>(out[1]));
}

// Reads no input record and leaves gtm_log as the last normal run set it.
void adaptor_tcy_action_default(const kvllite_cmn_t* cmn, kvllite_tcy_adaptor_state_t* state, void* const*,
                                void* const* out) {
  for (int i = 0; i < 17; ++i) state->eff_glb_curve[i] = kvllite_axis17_at(i);
  log_eff(cmn, state->eff_glb_curve, true);
  set_output_tcy(cmn, state, static_cast<uint32_t*>(out[0]), static_cast<uint32_t*>(out[1]));
}

void adaptor_tcy_calc(const kvllite_cmn_t* cmn, kvllite_tcy_adaptor_state_t* state, void* const* in, void* const* out,
                      const kvllite_flow_info_t* flow) {
  // Only the first output is required; a null second output just skips the copy and its log lines.
  if (out[0] == nullptr) {
    KVL_LOGC(cmn, "tcy_crv_buf is NULL, nothing written\n");
    return;
  }
  if (normal_flow(flow)) adaptor_tcy_action_normal(cmn, state, in, out);
  else adaptor_tcy_action_default(cmn, state, in, out);
}
