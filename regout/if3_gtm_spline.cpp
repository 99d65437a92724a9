/*
 * Produces an 18-point spline of the global tone curve in linear light, with a slope per segment
 * and a valid word. Init stores the slope scale in the state and must run before calc, since both
 * actions read it from there. Calc takes the normal action when the flow and inputs allow it and
 * otherwise writes an identity spline marked not valid, so a non-null record is filled on either
 * path.
 */
#include "regout/if3_gtm_spline.h"

#include "core/cmn.h"
#include "core/flow_info.h"
#include "platform/interp.h"
#include "regout/kvl_image.h"
#include "regout/tone_luts.h"

namespace {

// The x and y arrays hold 145 entries each and lie back to back (98 + 145 = 243, 243 + 145 = 388),
// with the point count right behind them.
constexpr int kCaeUniX = 98, kCaeUniY = 243, kCaeUniCount = 388, kUniMax = 145;
constexpr int kPipeMaxX = 119;
constexpr uint32_t kSlopeBase = 1024;

// Spreads points 0..17 over 0..4095 in integer steps of 240 or 241: point 1 is 240, point 16 is
// 3854 and point 17 is exactly 4095.
int32_t q_pos(int i) { return 4095 * i / 17; }

// Entry i is the slope of the segment that ends at point i, so entry 0 has no segment and is 0.
// With base 1024, a rise of 480 over a run of 240 gives 2048.
void slopes(const int32_t* x, const int32_t* y, uint32_t base, int32_t* slp) {
  slp[0] = 0;
  for (int i = 1; i < KVLLITE_SPLINE_POINTS; ++i) {
    const int64_t dx = int64_t{x[i]} - x[i - 1];
    // A repeated or falling x gives slope 0 and avoids a division by zero. The product is formed
    // in 64 bits, so a falling y keeps its negative sign.
    slp[i] = dx > 0 ? kvllite_sat_i32((int64_t{y[i]} - y[i - 1]) * base / dx) : 0;
  }
}

void log_spline(const kvllite_cmn_t* cmn, const char* fname, const int32_t* x, const int32_t* y, const int32_t* s,
                uint32_t base) {
  KVL_LOGCN(cmn, fname, "gtmSplineControlPointX: %d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n\n", x[0], x[1],
            x[2], x[3], x[4], x[5], x[6], x[7], x[8], x[9], x[10], x[11], x[12], x[13], x[14], x[15], x[16], x[17]);
  KVL_LOGCN(cmn, fname, "gtmSplineControlPointY: %d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n\n", y[0], y[1],
            y[2], y[3], y[4], y[5], y[6], y[7], y[8], y[9], y[10], y[11], y[12], y[13], y[14], y[15], y[16], y[17]);
  KVL_LOGCN(cmn, fname,
            "gtmSplineControlPointSLP (%d-based): %d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n\n",
            static_cast<int>(base), s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12],
            s[13], s[14], s[15], s[16], s[17]);
}

void store(uint32_t* rec, uint32_t valid, const int32_t* x, const int32_t* y, const int32_t* s) {
  rec[KVLLITE_SPLINE_VALID] = valid;
  for (int i = 0; i < KVLLITE_SPLINE_POINTS; ++i) {
    rec[KVLLITE_SPLINE_X + i] = static_cast<uint32_t>(x[i]);
    rec[KVLLITE_SPLINE_Y + i] = static_cast<uint32_t>(y[i]);
    rec[KVLLITE_SPLINE_SLP + i] = static_cast<uint32_t>(s[i]);
  }
}

}  // namespace

void adaptor_sipl_init(const kvllite_cmn_t*, uint32_t* state, void* const*, void* const*, const kvllite_flow_info_t*) {
  state[0] = kSlopeBase;
}

void adaptor_sipl_action_normal(const kvllite_cmn_t* cmn, uint32_t* state, void* const* in, void* const* out) {
  const int32_t* cae = static_cast<const int32_t*>(in[0]);
  const int32_t* pipe = static_cast<const int32_t*>(in[1]);
  uint32_t* rec = static_cast<uint32_t*>(out[0]);
  int32_t x[KVLLITE_SPLINE_POINTS] = {}, y[KVLLITE_SPLINE_POINTS] = {}, s[KVLLITE_SPLINE_POINTS];
  // The point count indexes 145-entry arrays; the interpolated code indexes the degamma table.
  int32_t n = cae[kCaeUniCount];
  // A count outside 0..145 would send the lookup past the x array into y or beyond.
  n = n < 0 ? 0 : (n > kUniMax ? kUniMax : n);
  const int64_t max_x = pipe[kPipeMaxX];
  for (int i = 0; i < KVLLITE_SPLINE_POINTS; ++i) {
    // The sample position is in the gamma domain: y is the curve's value there after degamma, x is
    // the degamma of the position itself scaled by the pipe's maximum. A table value of 2048 with
    // a maximum of 8190 gives x = 4096.
    const int32_t q = q_pos(i);
    y[i] = degamma22_lut[kvllite_code12(lut_interp_int(cae + kCaeUniX, cae + kCaeUniY, q, n))];
    x[i] = kvllite_sat_i32(max_x * degamma22_lut[q] / 4095);
  }
  slopes(x, y, state[0], s);
  store(rec, 1u, x, y, s);
  log_spline(cmn, "adaptor_sipl_action_normal", x, y, s, state[0]);
}

void adaptor_sipl_action_default(const kvllite_cmn_t* cmn, uint32_t* state, void* const*, void* const* out) {
  uint32_t* rec = static_cast<uint32_t*>(out[0]);
  int32_t x[KVLLITE_SPLINE_POINTS], s[KVLLITE_SPLINE_POINTS];
  for (int i = 0; i < KVLLITE_SPLINE_POINTS; ++i) x[i] = q_pos(i);
  // x serves as y as well, so each slope equals the base.
  slopes(x, x, state[0], s);
  // The valid word is 0 here and 1 in the normal action, which is how a reader tells the two
  // apart.
  store(rec, 0u, x, x, s);
  log_spline(cmn, "adaptor_sipl_action_default", x, x, s, state[0]);
}

void adaptor_sipl_calc(const kvllite_cmn_t* cmn, uint32_t* state, void* const* in, void* const* out,
                       const kvllite_flow_info_t* flow) {
  if (out[0] == nullptr) {
    KVL_LOGC(cmn, "spline record is NULL\n");
    return;
  }
  // A null flow is treated as flow_enum 0.
  const uint32_t f = flow != nullptr ? flow->flow_enum : 0u;
  const bool normal = (f == KVLLITE_FLOW_NORMAL || f == KVLLITE_FLOW_RESET || f == KVLLITE_FLOW_REUSE);
  // Both inputs are tested here because the normal action reads them unchecked.
  if (normal && in[0] != nullptr && in[1] != nullptr) adaptor_sipl_action_normal(cmn, state, in, out);
  else adaptor_sipl_action_default(cmn, state, in, out);
}
