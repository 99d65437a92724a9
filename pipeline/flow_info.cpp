/*
 * Turns one frame's host items and the previous frame's saved values into a flow record, then
 * reduces that record to one decision: bypass, reset, reuse or normal. A controller's collector
 * picks items out of its slot table and hands them to kvllite_flow_collect, which follows that
 * pass's row in kRules; the older family fills its record in a function of its own.
 * kvllite_flow_decide then reads the record through a row of kDecide. The dip passes keep the
 * record and the previous-frame values together at the head of the controller block, so the
 * previous values must be replaced only after collection has compared against them.
 */
#include "pipeline/flow_info.h"

#include <cstring>

#include "core/cmn.h"
#include "platform/log.h"

namespace {

// ---- per-pass rules ------------------------------------------------------------

enum class PipeRule : uint8_t {
  dip0,      // ctrl_enable, FLOW is_bypass_ltm, custom anchors, LTM tones
  dip1,      // as dip0, the bypass test reading the record's own is_bypass_ltm
  dip2,      // as dip1 without the custom-anchor case
  p1,        // pointers and all-zero tones only
  ltm_only,  // older family: LTM tones all zero
};

// Selects only the tuning terms. The flash duty and status test runs for each pass that gets as
// far as the reset step, whichever of the first three values its row holds.
enum class ResetRule : uint8_t {
  all_terms,   // duties, flash status, one-shot tuning, AP EV
  duty_terms,  // duties and flash status only
  kvl_gated,   // as all_terms, the tuning terms only with the KVL register buffer
  none,
};

// Chooses the closing log lines only; no field of the flow record depends on it.
enum class SummaryLog : uint8_t { dip0, dip1, dip2, dip3, none };

// What sets one pass apart in kvllite_flow_collect. A false writes_ flag leaves that field of the
// flow record as it was instead of clearing it.
struct PassRules {
  const char* name;  // the collection's name in its log lines
  PipeRule pipe;
  bool writes_isz;
  ResetRule reset;
  bool writes_kvl_f0_only;
  // Not unique to dip0: the dip2 row holds 1 as well. The p1_0 branch writes 0 itself and does not
  // read this.
  uint32_t dip0_call;  // value of is_dip0_call
  bool writes_onshot;  // is_onshot_tuning := 0
  bool writes_host_words;
  int8_t p2only;  // 1 copy CUSTOM word 0, 0 write 0, -1 not written
  bool writes_capture_intent;
  bool dip3_layers;  // register validity and bottom-layer flags
  SummaryLog summary;
};

// Indexed by kvllite_flow_pass_t and filled by position, so the rows must keep the enum's order
// and a new field needs a value at the same place in each row. dip3 borrows PipeRule::dip1. Of the
// last row only the name is read, since the older family does not go through kvllite_flow_collect.
constexpr PassRules kRules[KVLLITE_FLOW_PASS_COUNT] = {
    {"kvllite_if4_alg4_dip0_collect_flow_info", PipeRule::dip0, true, ResetRule::all_terms, true, 1u, true, true, 1,
     false, false, SummaryLog::dip0},
    {"kvllite_if4_alg4_dip1_collect_flow_info", PipeRule::dip1, false, ResetRule::duty_terms, false, 0u, true, false, 1,
     true, false, SummaryLog::dip1},
    {"kvllite_if4_alg4_dip2_collect_flow_info", PipeRule::dip2, true, ResetRule::all_terms, true, 1u, false, false, 0,
     true, false, SummaryLog::dip2},
    {"kvllite_if4_alg4_dip3_collect_flow_info", PipeRule::dip1, true, ResetRule::kvl_gated, true, 0u, true, true, 1,
     true, true, SummaryLog::dip3},
    {"kvllite_if4_alg4_p1_0_collect_flow_info", PipeRule::p1, false, ResetRule::none, false, 0u, false, false, -1,
     false, false, SummaryLog::none},
    {"controller_v3_collect_flow_info", PipeRule::ltm_only, false, ResetRule::none, false, 0u, false, false, -1, false,
     false, SummaryLog::none},
};

// Flow decision rows, first match wins.
struct DecideRule {
  // The switches stand in the order kvllite_flow_decide tests them, so an earlier one hides the
  // later ones.
  bool always_normal;      // dip1, dip2
  bool bypass_mock_force;  // mock or forced bypass gives 4
  bool reset_capture_sat;  // capture and camera-switch first frame give 2
  bool reuse_isz_guard;    // an in-sensor-zoom frame is not reused
};

// Rows follow the same enum order as kRules. Example: a valid frame with is_capture 1,
// is_subsample 1 and no first-frame, reset or bypass flag gives a reset in dip0, but a reuse in
// the older family, whose reset_capture_sat is false.
constexpr DecideRule kDecide[KVLLITE_FLOW_PASS_COUNT] = {
    {false, false, true, true},   // dip0
    {true, false, false, false},  // dip1
    {true, false, false, false},  // dip2
    {false, false, true, true},   // dip3
    {false, true, true, false},   // p1_0
    {false, true, false, false},  // older family
};

// ---- host words ---------------------------------------------------------------

constexpr uint32_t kCaptureIntentCapture = 2u;
constexpr uint32_t kCtrlEnableCurve = 2u;
// The ae_fusion_base value for which the exposure table entry also has to match before a frame
// counts as a subsample.
constexpr uint32_t kFusionBaseTable = 2u;
constexpr uint32_t kExpTableEntries = 4u;
constexpr uint32_t kFlowRsvLut0Word = 3u;  // FlowRsvLut0[k] is flow-group word 3 + k
constexpr uint32_t kCommonDrrSmoothWord = 7890u;
constexpr uint32_t kCommonSwitch1Word = 7891u;
constexpr uint32_t kCommonSubsampleSmoothWord = 8108u;
constexpr int kCustomAnchorY = 260;  // CUSTOM words 260..262

// A host record read the way the pipe preprocessor reads it: a declared
// size from 1 to below the record gives that many bytes and zeros after
// them; 0 or less (or a larger size) the whole record. Only the words the
// flow rules test are taken, each as a copy of the whole record would hold it.
template <typename T>
class host_record {
 public:
  // Holds the host pointer without copying, so the host buffer must outlive this object. With a
  // declared size of 0 or less the buffer must really hold a whole T. A null pointer leaves n_ at
  // 0, which makes each later read return zeros.
  host_record(const void* src, int64_t declared) : p_(static_cast<const uint8_t*>(src)) {
    if (p_ == nullptr) return;
    n_ = sizeof(T);
    // The lower bound matters for 0: without it a declared size of 0 would read as an empty record
    // instead of a whole one.
    if (declared >= 1 && static_cast<uint64_t>(declared) < sizeof(T)) n_ = static_cast<size_t>(declared);
  }
  // Bytes [off, off + len) of the record into dst.
  void read(void* dst, size_t off, size_t len) const {
    // The off < n_ test comes first because the unsigned subtraction would wrap otherwise.
    // Example: the LTM tones start at byte 880 and take 24 bytes; with a declared size of 890, k
    // is 10, so 10 bytes are copied and the other 14 become zero. A missing record gives k = 0 and
    // its null pointer is not touched.
    size_t k = 0;
    if (off < n_) k = n_ - off < len ? n_ - off : len;
    if (k != 0u) std::memcpy(dst, p_ + off, k);
    if (k < len) std::memset(static_cast<uint8_t*>(dst) + k, 0, len - k);
  }
  // Copies the bytes out instead of casting the pointer, so the host record needs no particular
  // alignment. read fills all of v, which is why it can start uninitialised.
  template <typename F>
  F word(size_t off) const {
    F v;
    read(&v, off, sizeof v);
    return v;
  }

 private:
  const uint8_t* p_ = nullptr;
  size_t n_ = 0;  // bytes that read from the host; none of a missing record
};
// Takes type and offset from the same member name so that the two cannot drift apart. For single
// words only; arrays go through read.
#define HOST_WORD(rec, T, member) (rec).word<decltype(T::member)>(offsetof(T, member))

// Without a parameter block this gives 0, and as the tuning terms compare with 1 they are then
// off. Entry 6 is w[9], entry 7 is w[10].
uint32_t flow_rsvlut0(const kvllite_cmn_t* cmn, uint32_t k) {
  if (cmn == nullptr || cmn->p_param_using_flow == nullptr) return 0u;
  return static_cast<uint32_t>(cmn->p_param_using_flow->w[kFlowRsvLut0Word + k]);
}

int32_t common_word(const kvllite_cmn_t* cmn, uint32_t w) {
  if (cmn == nullptr || cmn->p_common_param == nullptr) return 0;
  return cmn->p_common_param->w[w];
}

// A missing property block gives 0, which for cache_disable means that subsampling and cache hits
// stay allowed.
int32_t prop_word(const kvllite_cmn_t* cmn, int32_t kvllite_prop_info_t::*field) {
  if (cmn == nullptr || cmn->m_kvllite_prop_info == nullptr) return 0;
  return cmn->m_kvllite_prop_info->*field;
}

uint32_t b(bool v) { return v ? 1u : 0u; }

}  // namespace

// Puts the name before cmn, the reverse of KVL_LOGCN. __VA_OPT__ drops the comma when a line has
// no values.
#define FLOW_LOG(name, cmn, fmt, ...) KVL_LOGCN(cmn, name, fmt __VA_OPT__(, ) __VA_ARGS__)

// Stricter than six_all_zero: one negative word is enough to reject. {0, 0, 0, 0, 0, 5} is
// accepted, {10, 20, 30, -1, 40, 50} and six zeros are not.
bool kvllite_flow_six_words_invalid(const int32_t* w) {
  bool all_zero = true;
  for (int i = 0; i < 6; ++i) {
    if (w[i] < 0) return true;
    if (w[i] != 0) all_zero = false;
  }
  return all_zero;
}

namespace {

// Negative words count as content here, so a set holding one is not rejected. p1_0 and the older
// family use this weaker test.
bool six_all_zero(const int32_t* w) {
  for (int i = 0; i < 6; ++i) {
    if (w[i] != 0) return false;
  }
  return true;
}

// The six LTM tone words 220..225 and the six exposure tone words 32..37.
void ltm_tones(const host_record<kvllite_ltm_pipe_t>& p, int32_t (&w)[6]) {
  p.read(w, offsetof(kvllite_ltm_pipe_t, anchor_tone), sizeof w);
}
void ae_tones(const host_record<kvllite_ae_pipe_t>& p, int32_t (&w)[6]) {
  p.read(w, offsetof(kvllite_ae_pipe_t, tone_lnr), sizeof w);
}
// The tone readers above take 24 bytes in one go across two neighbouring three-word arrays, which
// works only while the second array starts 12 bytes after the first. The remaining asserts pin
// fields to their word numbers in the host layout.
static_assert(offsetof(kvllite_ltm_pipe_t, anchor_tone_th) == offsetof(kvllite_ltm_pipe_t, anchor_tone) + 12);
static_assert(offsetof(kvllite_ae_pipe_t, tone_th_lnr) == offsetof(kvllite_ae_pipe_t, tone_lnr) + 12);
static_assert(offsetof(kvllite_ltm_pipe_t, anchor_tone) == 220 * 4);
static_assert(offsetof(kvllite_ltm_pipe_t, isz_status) == 252 * 4);
static_assert(offsetof(kvllite_ae_pipe_t, tone_lnr) == 32 * 4);
static_assert(offsetof(kvllite_ae_pipe_t, ctrl_enable) == 49 * 4);
static_assert(offsetof(kvllite_ae_pipe_t, tone_curve_point_num) == 53 * 4);
static_assert(offsetof(kvllite_ae_pipe_t, tone_curve_x) == 54 * 4);
static_assert(offsetof(kvllite_ae_pipe_t, tone_curve_y) == 311 * 4);

// Picks the one source the frame's tone curve will come from and checks only that: the AE curve,
// the AE tones, the custom anchors or the LTM tones, in that order. It also writes is_isz_status
// where the row asks for it, but only when both pipes are present; the early returns leave that
// field alone.
uint32_t newer_pipe_invalid(const PassRules& r, kvllite_cmn_t* cmn, kvllite_flow_info_t* flow,
                            const kvllite_flow_sources_t* src, const kvllite_if4_calc_flow_t& fl) {
  const bool have_ae = src->aepipe != nullptr && src->aepipe->pipe != nullptr;
  const bool have_ltm = src->ltmpipe != nullptr && src->ltmpipe->pipe != nullptr;
  const host_record<kvllite_ae_pipe_t> ae(have_ae ? src->aepipe->pipe : nullptr, have_ae ? src->aepipe->size : 0);
  const host_record<kvllite_ltm_pipe_t> ltm(have_ltm ? src->ltmpipe->pipe : nullptr,
                                            have_ltm ? src->ltmpipe->size : 0);
  int32_t at[6], lt[6];
  ae_tones(ae, at);
  ltm_tones(ltm, lt);

  // p1_0 looks at both tone sets and at nothing else, and a missing pipe is already covered by its
  // zero tones. It returns before the log lines.
  if (r.pipe == PipeRule::p1) return b(!have_ae || !have_ltm || six_all_zero(at) || six_all_zero(lt));
  if (!have_ae || !have_ltm) {
    FLOW_LOG(r.name, cmn, "aepipe or ltmpipe null\n\n");
    FLOW_LOG(r.name, cmn, "is_pipe_invalid %d\n\n", 1);
    return 1u;
  }
  const uint32_t ctrl_enable = HOST_WORD(ae, kvllite_ae_pipe_t, ctrl_enable);
  const uint32_t point_num = HOST_WORD(ae, kvllite_ae_pipe_t, tone_curve_point_num);
  FLOW_LOG(r.name, cmn, "aepipe  tone %d %d %d %d %d %d\n\n", at[0], at[1], at[2], at[3], at[4], at[5]);
  // The sample points are needed for the log alone, so they are read only while logging is open.
  if (kvllite_log_gate_open()) {
    int32_t x[3], y[3];
    ae.read(x, offsetof(kvllite_ae_pipe_t, tone_curve_x), sizeof x);
    ae.read(y, offsetof(kvllite_ae_pipe_t, tone_curve_y), sizeof y);
    FLOW_LOG(r.name, cmn, "aepipe ctrl_enable %d tone_curve_point_num %u / X %u %u %u Y %u %u %u\n\n",
             static_cast<int>(ctrl_enable), point_num, static_cast<unsigned>(x[0]), static_cast<unsigned>(x[1]),
             static_cast<unsigned>(x[2]), static_cast<unsigned>(y[0]), static_cast<unsigned>(y[1]),
             static_cast<unsigned>(y[2]));
  }
  FLOW_LOG(r.name, cmn, "ltmpipe tone %d %d %d %d %d %d\n\n", lt[0], lt[1], lt[2], lt[3], lt[4], lt[5]);

  // dip0 takes this frame's value from the FLOW item. The other passes take what the flow record
  // holds on entry, because kvllite_flow_collect stores this frame's value there only after this
  // function has returned.
  const uint32_t bypass_ltm = r.pipe == PipeRule::dip0 ? fl.is_bypass_ltm : flow->is_bypass_ltm;
  // Only the exact value 1 selects the custom anchors; another non-zero word falls through to the
  // LTM tones.
  const bool custom = r.pipe != PipeRule::dip2 && src->custom != nullptr && src->custom->is_custom_anchor_point == 1u;
  uint32_t invalid = 0u;
  if (ctrl_enable == kCtrlEnableCurve) {
    // The curve has at most its record's 257 points, whatever the count says.
    uint32_t n = point_num;
    // Keeps the reads inside the local arrays: a count of 300 is cut to 257. A count of 0 leaves
    // both sums at 0, so the pipe is invalid.
    if (n > KVLLITE_AE_PIPE_CURVE_POINTS) n = KVLLITE_AE_PIPE_CURVE_POINTS;
    int32_t x[KVLLITE_AE_PIPE_CURVE_POINTS], y[KVLLITE_AE_PIPE_CURVE_POINTS];
    ae.read(x, offsetof(kvllite_ae_pipe_t, tone_curve_x), n * sizeof x[0]);
    ae.read(y, offsetof(kvllite_ae_pipe_t, tone_curve_y), n * sizeof y[0]);
    // The sums are unsigned so that large coordinates wrap instead of overflowing a signed type.
    // Either axis summing to 0 rejects the curve: X {0, 16, 32} with Y {0, 0, 0} gives sx = 48, sy
    // = 0 and invalid = 1.
    uint32_t sx = 0u, sy = 0u;
    for (uint32_t i = 0; i < n; ++i) {
      sx += static_cast<uint32_t>(x[i]);
      sy += static_cast<uint32_t>(y[i]);
    }
    invalid = b(sx == 0u || sy == 0u);
  } else if (bypass_ltm == 1u || (cmn != nullptr && cmn->sim_use_hint[KVLLITE_SIM_FORCE_BYPASS_LTM] == 1u)) {
    // With LTM bypassed, by the frame or by the simulation hint, the AE tones are the ones used,
    // so the LTM tones may be empty without making the pipe invalid.
    invalid = b(kvllite_flow_six_words_invalid(at));
  } else if (custom) {
    const kvllite_if4_custom_t& c = *src->custom;
    // Only six zeros reject the anchors; negative anchors pass, unlike negative tones in the
    // branches beside this one.
    invalid = b(c.custom_anchor_x[0] == 0 && c.custom_anchor_x[1] == 0 && c.custom_anchor_x[2] == 0 &&
                c.custom_anchor_y[0] == 0 && c.custom_anchor_y[1] == 0 && c.custom_anchor_y[2] == 0);
  } else {
    invalid = b(kvllite_flow_six_words_invalid(lt));
  }
  // Written whichever branch was taken above, because kvllite_flow_decide uses it to keep an
  // in-sensor-zoom frame from being reused.
  if (r.writes_isz) flow->is_isz_status = HOST_WORD(ltm, kvllite_ltm_pipe_t, isz_status);
  FLOW_LOG(r.name, cmn, "is_pipe_invalid %d\n\n", static_cast<int>(invalid));
  return invalid;
}
static_assert(offsetof(kvllite_if4_custom_t, custom_anchor_y) == kCustomAnchorY * 4);

// Compares the frame's light level and exposure indices with those kvllite_prev_frame_save stored.
// With fusion base 2 the selected table entry must match as well: index 1 compares entry 1 of both
// tables, index 5 gives false before any table is read.
bool subsample_same_frame(const kvllite_if4_ae_t& ae, const kvllite_prev_frame_t& prev) {
  if (ae.lv != prev.lv || ae.ne_ev_idx_x1000 != prev.ne_ev_idx_x1000 || ae.se_ev_idx_x1000 != prev.se_ev_idx_x1000) {
    return false;
  }
  if (ae.ae_fusion_base == kFusionBaseTable) {
    // An index past the four-entry table cannot match.
    if (ae.ae_exp_tbl_idx >= kExpTableEntries) return false;
    if (ae.ae_exp_setting_tbl_ev[ae.ae_exp_tbl_idx] != prev.ae_exp_setting_tbl_ev[ae.ae_exp_tbl_idx]) return false;
  }
  return true;
}

}  // namespace

// Fills the flow record for one newer-family pass. The order matters: pipe validity comes first,
// then p1_0 finishes early, then the copied fields, the dip3 layer flags that read those copies,
// and the reset flag, which for dip3 depends on a layer flag. is_sat_1st_frame, is_mock and
// is_force_bypass are not written here; the decision reads them as the record holds them.
void kvllite_flow_collect(kvllite_cmn_t* cmn, kvllite_flow_pass_t pass, const kvllite_prev_frame_t* prev_in,
                          kvllite_flow_info_t* flow, const kvllite_flow_sources_t* src_in) {
  // The bound on pass protects the index into kRules. The older family is turned away because its
  // host records have other types.
  if (cmn == nullptr || flow == nullptr || pass >= KVLLITE_FLOW_PASS_COUNT || pass == KVLLITE_FLOW_PASS_V3) return;
  const PassRules& r = kRules[pass];
  const kvllite_flow_sources_t none{};
  const kvllite_flow_sources_t* src = src_in != nullptr ? src_in : &none;
  // Missing items read as zero-filled records.
  static const kvllite_if4_calc_flow_t kZeroFlow{};
  static const kvllite_if4_p1_flow_t kZeroP1{};
  static const kvllite_if4_ae_t kZeroAe{};
  static const kvllite_prev_frame_t kZeroPrev{};
  const kvllite_if4_calc_flow_t& fl = src->flow != nullptr ? *src->flow : kZeroFlow;
  const kvllite_if4_ae_t& ae = src->ae != nullptr ? *src->ae : kZeroAe;
  const kvllite_prev_frame_t& prev = prev_in != nullptr ? *prev_in : kZeroPrev;
  // Any non-zero value switches off both is_subsample and is_cache below.
  const uint32_t cache_disable = static_cast<uint32_t>(prop_word(cmn, &kvllite_prop_info_t::cache_disable));
  const kvllite_if4_stat_t* st = src->stat;
  const bool sho_null = st == nullptr || st->kvlsho == nullptr;
  const bool sbo_null = st == nullptr || st->kvlsbo == nullptr;
  const bool syo_null = st == nullptr || st->kvlsyo == nullptr;

  // Must stay ahead of the is_bypass_ltm copy further down: dip1, dip2 and dip3 test the value the
  // record still holds from before this call, and moving either line would change which tones they
  // check.
  flow->is_pipe_invalid = newer_pipe_invalid(r, cmn, flow, src, fl);

  // p1_0 has neither statistics nor a previous frame here, so the fields that describe them get
  // fixed values and the frame is marked global only. Its subsample flag follows the AE request
  // alone, with no same-frame comparison. is_reset is not written on this path.
  if (pass == KVLLITE_FLOW_PASS_P1_0) {
    const kvllite_if4_p1_flow_t& p1 = src->p1_flow != nullptr ? *src->p1_flow : kZeroP1;
    flow->is_1st_frame = b(p1.frame_no == 0u);
    flow->is_subsample = b(ae.ae_subsample_enable == 1u && cache_disable == 0u);
    flow->is_cache = b(ae.ae_cache_hit_enable == 1u && cache_disable == 0u);
    flow->is_stat_null = 1u;
    flow->scale_index = 0;
    flow->total_scale_no = 0;
    flow->lensblur_enable = 0u;
    flow->aiseg_islocal = 0u;
    flow->aiclr_disable = 0u;
    flow->flash_status = p1.flash_status;
    flow->is_dip0_call = 0u;
    flow->is_kvls_unavail = 1u;
    flow->is_capture = b(p1.is_capture != 0u);
    flow->is_global_only = 1u;
    return;
  }

  // Leaving capture also counts as a first frame. An intent going from 2 to 1 sets the flag; from
  // 2 to 2 or from 1 to 2 it depends on frame_no alone. Without a previous record the earlier
  // intent reads as 0, so this term stays off.
  flow->is_1st_frame = b(fl.frame_no == 0u ||
                         (fl.capture_intent != kCaptureIntentCapture && prev.capture_intent == kCaptureIntentCapture));
  uint32_t sub = 0u;
  // The AE request is only a wish: the exposure must also match the previous frame, and
  // no_subsample in the FLOW item overrides both.
  if (ae.ae_subsample_enable == 1u && cache_disable == 0u) sub = b(subsample_same_frame(ae, prev));
  if (fl.no_subsample != 0u) sub = 0u;
  flow->is_subsample = sub;
  flow->is_cache = b(ae.ae_cache_hit_enable == 1u && cache_disable == 0u);
  // Leaves syo out. When syo alone is missing, this is 0 while is_kvls_unavail below becomes 1.
  flow->is_stat_null = b(sho_null || sbo_null);

  // Copies of the FLOW item and the common record.
  flow->scale_index = static_cast<int32_t>(fl.cstm_scale_index);
  flow->total_scale_no = static_cast<int32_t>(fl.cstm_scale_num);
  flow->lensblur_enable = fl.lensblur_enable;
  flow->aiseg_islocal = fl.aiseg_islocal;
  flow->aiclr_disable = fl.aiclr_disable;
  flow->flash_status = fl.flash_status;
  flow->is_bypass_ltm = fl.is_bypass_ltm;
  if (r.writes_kvl_f0_only) flow->is_kvl_f0_only = cmn->is_kvl_f0_only;
  flow->is_dip0_call = r.dip0_call;
  flow->aitm_enable = fl.aitm_enable;
  if (r.writes_onshot) flow->is_onshot_tuning = 0u;
  flow->aice_enable = fl.aice_enable;
  flow->cstm_enable = fl.cstm_enable;
  flow->csce_enable = fl.csce_enable;
  if (r.writes_host_words) {
    flow->host_words[0] = fl.host_word36;
    flow->host_words[1] = fl.vglb_enable;
    flow->host_words[2] = fl.vglb_gamma_out;
    flow->host_words[3] = fl.vglb_point_num;
    flow->host_word = fl.host_word40;
  }
  // Stored as the host gave it, not reduced to 0 or 1; a missing CUSTOM item gives 0.
  if (r.p2only == 1) flow->is_p2only_and_globalonly = src->custom != nullptr ? src->custom->is_custom_anchor_point : 0u;
  if (r.p2only == 0) flow->is_p2only_and_globalonly = 0u;
  if (r.writes_capture_intent) flow->capture_intent = fl.capture_intent;
  flow->is_kvls_unavail = b(sho_null || sbo_null || syo_null);
  flow->is_capture = b(fl.capture_intent == kCaptureIntentCapture || fl.is_capture != 0u);

  // Read only under the kvl_gated rule. dip3, the one pass with that rule, replaces it below.
  bool kvl_buffer = true;
  if (r.dip3_layers) {
    // Only warns; the flags are computed the same way afterwards.
    if (flow->is_kvl_f0_only != 0u && fl.cstm_scale_num != 1u) {
      FLOW_LOG(r.name, cmn,
               "[flow info] WARN is_kvl_f0_only triggered by legacy condition but total_scale_no:%d scale_index:%d "
               "(possible MW bug)\n",
               flow->total_scale_no, flow->scale_index);
    }
    uint32_t* valid[4] = {&flow->is_out_reg0_valid, &flow->is_out_reg1_valid, &flow->is_out_reg2_valid,
                          &flow->is_out_reg3_valid};
    // An output item that is present but has no register buffer counts as absent.
    for (int i = 0; i < 4; ++i) *valid[i] = b(src->out_reg[i] != nullptr && src->out_reg[i]->reg != nullptr);
    // Separates the two ways to find the KVL bottom layer. With csce, cstm and aice all 0,
    // aitm_enable 0 or 1 is legacy and 2 is not; cstm_enable 1 is legacy whatever aice and aitm
    // say.
    const bool legacy =
        flow->csce_enable == 0u &&
        (flow->cstm_enable == 1u || (flow->cstm_enable == 0u && flow->aice_enable == 0u && flow->aitm_enable <= 1u));
    // 64-bit: the host's layer count may be any 32-bit word.
    const bool bottom = int64_t{flow->scale_index} == int64_t{flow->total_scale_no} - 1;
    // Layers count from 0, so with three layers the bottom one is scale_index 2. This flag uses
    // that test in legacy mode too.
    flow->is_bottom_layer_calcAITMD = b(flow->is_out_reg1_valid != 0u && bottom);
    if (legacy) {
      // Legacy frames calculate KVL at the fixed layer 1, or at any layer when is_kvl_f0_only is
      // set. With scale_index 1 of 3 this flag can be 1 while is_bottom_layer_calcAITMD is 0.
      flow->is_bottom_layer_calckvl =
          b(flow->is_out_reg0_valid != 0u && (flow->scale_index == 1 || flow->is_kvl_f0_only != 0u));
    } else {
      flow->is_bottom_layer_calckvl = b(flow->is_out_reg0_valid != 0u && bottom);
    }
    kvl_buffer = flow->is_out_reg0_valid != 0u;
  }

  // With valid duties only a change matters: 10 becoming 12 resets, while an unchanged pair does
  // not, even with the flash active. Without valid duties there is nothing to compare, so a
  // non-zero flash status resets on each such frame.
  uint32_t reset = 0u;
  if (fl.is_duty_valid == 1u && (fl.flash_duty != prev.flash_duty || fl.flash_dutyLt != prev.flash_dutyLt)) {
    reset = 1u;
  } else if (fl.is_duty_valid == 0u && fl.flash_status != 0u) {
    reset = 1u;
  }
  // One-shot tuning and an AP EV change reset only when their FlowRsvLut0 entry is exactly 1. They
  // can only add a reset, not clear one set by the duty test. In dip3 they are skipped when the
  // frame has no KVL register buffer.
  if (r.reset == ResetRule::all_terms || (r.reset == ResetRule::kvl_gated && kvl_buffer)) {
    const uint32_t lut6 = flow_rsvlut0(cmn, 6u);
    const uint32_t lut7 = flow_rsvlut0(cmn, 7u);
    if (reset == 0u && lut6 == 1u && fl.is_one_shot != 0u) reset = 1u;
    if (reset == 0u && lut7 == 1u && ae.ap_ev_x1000 != prev.ap_ev) reset = 1u;
    FLOW_LOG(r.name, cmn, "FlowRsvLut0[6]: %d in->flow->is_one_shot: %d\n", static_cast<int>(lut6),
             static_cast<int>(fl.is_one_shot));
    FLOW_LOG(r.name, cmn, "FlowRsvLut0[7]: %d ap_ev: %d, pre_ap_ev: %d\n", static_cast<int>(lut7), ae.ap_ev_x1000,
             prev.ap_ev);
  }
  flow->is_reset = reset;

  // Runs last so that the lines show the finished record.
  switch (r.summary) {
    case SummaryLog::dip0:
      FLOW_LOG(r.name, cmn, "is_1st_frame: %d capture_intent cur/pre: %d/%d\n\n", static_cast<int>(flow->is_1st_frame),
               static_cast<int>(fl.capture_intent), static_cast<int>(prev.capture_intent));
      FLOW_LOG(r.name, cmn,
               "[flow info] is_pipe_invalid %d is_kvls_unavail %d is_stat_null %d is_cache %d is_subsample %d "
               "is_capture %d is_1st_frame %d is_sat_1st_frame: %d is_isz_status: %d is_onshot_tuning: %d "
               "is_p2only_and_globalonly: %d\n",
               static_cast<int>(flow->is_pipe_invalid), static_cast<int>(flow->is_kvls_unavail),
               static_cast<int>(flow->is_stat_null), static_cast<int>(flow->is_cache),
               static_cast<int>(flow->is_subsample), static_cast<int>(flow->is_capture),
               static_cast<int>(flow->is_1st_frame), static_cast<int>(flow->is_sat_1st_frame),
               static_cast<int>(flow->is_isz_status), static_cast<int>(flow->is_onshot_tuning),
               static_cast<int>(flow->is_p2only_and_globalonly));
      break;
    case SummaryLog::dip1:
      FLOW_LOG(r.name, cmn,
               "is_1st_frame: %d capture_intent cur/pre: %d/%d is_onshot_tuning: %d is_p2only_and_globalonly: %d\n",
               static_cast<int>(flow->is_1st_frame), static_cast<int>(fl.capture_intent),
               static_cast<int>(prev.capture_intent), static_cast<int>(flow->is_onshot_tuning),
               static_cast<int>(flow->is_p2only_and_globalonly));
      break;
    case SummaryLog::dip2:
      FLOW_LOG(r.name, cmn, "is_1st_frame: %d capture_intent cur/pre: %d/%d\n\n", static_cast<int>(flow->is_1st_frame),
               static_cast<int>(fl.capture_intent), static_cast<int>(prev.capture_intent));
      FLOW_LOG(r.name, cmn,
               "[flow info] is_pipe_invalid %d is_kvls_unavail %d is_stat_null %d is_cache %d is_subsample %d "
               "is_capture %d is_1st_frame %d is_sat_1st_frame: %d is_isz_status: %d is_p2only_and_globalonly: %d\n",
               static_cast<int>(flow->is_pipe_invalid), static_cast<int>(flow->is_kvls_unavail),
               static_cast<int>(flow->is_stat_null), static_cast<int>(flow->is_cache),
               static_cast<int>(flow->is_subsample), static_cast<int>(flow->is_capture),
               static_cast<int>(flow->is_1st_frame), static_cast<int>(flow->is_sat_1st_frame),
               static_cast<int>(flow->is_isz_status), static_cast<int>(flow->is_p2only_and_globalonly));
      break;
    case SummaryLog::dip3:
      FLOW_LOG(r.name, cmn, "is_1st_frame: %d capture_intent cur/pre: %d/%d\n\n", static_cast<int>(flow->is_1st_frame),
               static_cast<int>(fl.capture_intent), static_cast<int>(prev.capture_intent));
      FLOW_LOG(r.name, cmn,
               "[flow info] is_pipe_invalid %d is_kvls_unavail %d is_stat_null %d is_cache %d is_subsample %d "
               "is_capture %d is_1st_frame %d is_sat_1st_frame: %d is_isz_status: %d is_onshot_tuning: %d\n",
               static_cast<int>(flow->is_pipe_invalid), static_cast<int>(flow->is_kvls_unavail),
               static_cast<int>(flow->is_stat_null), static_cast<int>(flow->is_cache),
               static_cast<int>(flow->is_subsample), static_cast<int>(flow->is_capture),
               static_cast<int>(flow->is_1st_frame), static_cast<int>(flow->is_sat_1st_frame),
               static_cast<int>(flow->is_isz_status), static_cast<int>(flow->is_onshot_tuning));
      FLOW_LOG(r.name, cmn,
               "[flow info] is_bottom_layer_calcAITMD:%d is_bottom_layer_calckvl:%d is_kvl_f0_only:%d "
               "FlowRsvLut0[13]:%d is_p2only_and_globalonly:%d\n",
               static_cast<int>(flow->is_bottom_layer_calcAITMD), static_cast<int>(flow->is_bottom_layer_calckvl),
               static_cast<int>(flow->is_kvl_f0_only), static_cast<int>(flow_rsvlut0(cmn, 13u)),
               static_cast<int>(flow->is_p2only_and_globalonly));
      FLOW_LOG(r.name, cmn,
               "[flow info] is_out_reg0_valid:%d, is_out_reg1_valid:%d, is_out_reg2_valid:%d, is_out_reg3_valid:%d\n",
               static_cast<int>(flow->is_out_reg0_valid), static_cast<int>(flow->is_out_reg1_valid),
               static_cast<int>(flow->is_out_reg2_valid), static_cast<int>(flow->is_out_reg3_valid));
      break;
    case SummaryLog::none:
      break;
  }
}

// ---- the controllers' collections ---------------------------------------------

kvllite_dip_ctrl_head_t* kvllite_dip_ctrl_head(void* dip_ctrl_block) {
  // Valid only while each dip controller block begins with this head; the cast checks nothing.
  return static_cast<kvllite_dip_ctrl_head_t*>(dip_ctrl_block);
}

namespace {

// A null table gives null for each slot, which the collection then treats as a missing item. The
// type is the caller's promise: a wrong index would read another item's bytes as T.
template <typename T>
const T* slot(void** table, int i) {
  return table != nullptr ? static_cast<const T*>(table[i]) : nullptr;
}

// prev is compared here and must still describe the earlier frame, so kvllite_prev_frame_save has
// to run after this, not before.
void collect_dip(kvllite_cmn_t* cmn, kvllite_flow_pass_t pass, void* block, const kvllite_flow_sources_t& s) {
  if (block == nullptr) return;
  kvllite_dip_ctrl_head_t* head = kvllite_dip_ctrl_head(block);
  kvllite_flow_collect(cmn, pass, &head->prev, &head->flow, &s);
}

// Controller input slots of dip0 and dip3: DB, FD, FLOW, AE, CROP, STAT,
// AISEG, AEPIPE, LTMPIPE, LUT, CUSTOM, DBG0.
kvllite_flow_sources_t dip0_sources(void** in) {
  // Fields not set here, such as out_reg and p1_flow, stay null; the dip3 collector fills out_reg
  // itself.
  kvllite_flow_sources_t s{};
  s.flow = slot<kvllite_if4_calc_flow_t>(in, 2);
  s.ae = slot<kvllite_if4_ae_t>(in, 3);
  s.stat = slot<kvllite_if4_stat_t>(in, 5);
  s.aepipe = slot<kvllite_if4_aepipe_item_t>(in, 7);
  s.ltmpipe = slot<kvllite_if4_ltmpipe_item_t>(in, 8);
  s.custom = slot<kvllite_if4_custom_t>(in, 10);
  return s;
}

}  // namespace

void kvllite_if4_alg4_dip0_collect_flow_info(kvllite_cmn_t* cmn, kvllite_if4_dip0_controller_t* ctrl, void** in) {
  collect_dip(cmn, KVLLITE_FLOW_PASS_DIP0, ctrl, dip0_sources(in));
}

void kvllite_if4_alg4_dip1_collect_flow_info(kvllite_cmn_t* cmn, kvllite_if4_dip1_controller_t* ctrl, void** in) {
  // dip1 input slots: DB, FLOW, AE, CROP, STAT, AEPIPE, LTMPIPE, CUSTOM.
  kvllite_flow_sources_t s{};
  // There is no FD slot ahead of FLOW in this table, so the indices differ from those in
  // dip0_sources and cannot be shared with it.
  s.flow = slot<kvllite_if4_calc_flow_t>(in, 1);
  s.ae = slot<kvllite_if4_ae_t>(in, 2);
  s.stat = slot<kvllite_if4_stat_t>(in, 4);
  s.aepipe = slot<kvllite_if4_aepipe_item_t>(in, 5);
  s.ltmpipe = slot<kvllite_if4_ltmpipe_item_t>(in, 6);
  s.custom = slot<kvllite_if4_custom_t>(in, 7);
  collect_dip(cmn, KVLLITE_FLOW_PASS_DIP1, ctrl, s);
}

void kvllite_if4_alg4_dip2_collect_flow_info(kvllite_cmn_t* cmn, kvllite_if4_dip2_controller_t* ctrl, void** in) {
  // dip2 input slots: FLOW, DB, FD, STAT, CROP, AE, AEPIPE, LTMPIPE, AISEG.
  kvllite_flow_sources_t s{};
  // custom stays null, in line with the dip2 rule that has no custom-anchor case.
  s.flow = slot<kvllite_if4_calc_flow_t>(in, 0);
  s.ae = slot<kvllite_if4_ae_t>(in, 5);
  s.stat = slot<kvllite_if4_stat_t>(in, 3);
  s.aepipe = slot<kvllite_if4_aepipe_item_t>(in, 6);
  s.ltmpipe = slot<kvllite_if4_ltmpipe_item_t>(in, 7);
  collect_dip(cmn, KVLLITE_FLOW_PASS_DIP2, ctrl, s);
}

void kvllite_if4_alg4_dip3_collect_flow_info(kvllite_cmn_t* cmn, kvllite_if4_dip3_controller_t* ctrl, void** in,
                                             void** out) {
  kvllite_flow_sources_t s = dip0_sources(in);
  // Output slots 2, 3, 4 and 6: the KVL, DWG, RAC and CSMCPRE register buffers.
  s.out_reg[0] = slot<kvllite_reg_out_t>(out, 2);
  // The position in out_reg has meaning: entry 0 drives the KVL layer flag and the gated reset
  // terms, entry 1 drives the AITMD layer flag. Reordering these lines would switch the flags.
  s.out_reg[1] = slot<kvllite_reg_out_t>(out, 3);
  s.out_reg[2] = slot<kvllite_reg_out_t>(out, 4);
  s.out_reg[3] = slot<kvllite_reg_out_t>(out, 6);
  collect_dip(cmn, KVLLITE_FLOW_PASS_DIP3, ctrl, s);
}

void kvllite_if4_alg4_p1_0_collect_flow_info(kvllite_cmn_t* cmn, kvllite_flow_info_t* flow, void** in) {
  // p1 input slots: DB, FLOW, AE, AEPIPE, LTMPIPE, LUT.
  kvllite_flow_sources_t s{};
  s.p1_flow = slot<kvllite_if4_p1_flow_t>(in, 1);
  s.ae = slot<kvllite_if4_ae_t>(in, 2);
  s.aepipe = slot<kvllite_if4_aepipe_item_t>(in, 3);
  s.ltmpipe = slot<kvllite_if4_ltmpipe_item_t>(in, 4);
  // The caller passes the flow record directly instead of a controller block. The null previous
  // frame is harmless because the p1_0 branch makes no comparison with it.
  kvllite_flow_collect(cmn, KVLLITE_FLOW_PASS_P1_0, nullptr, flow, &s);
}

// The older family's counterpart of kvllite_flow_collect. It uses no previous frame: subsampling
// follows the AE word unless is_subsample_off is 1, and a reset follows the one-shot word alone.
// Fields it does not assign, such as is_force_bypass, keep their value for the decision.
void controller_v3_collect_flow_info(kvllite_cmn_t* cmn, kvllite_flow_info_t* flow,
                                     const kvllite_if3_flow_in_t* flow_words, const kvllite_if3_ae_in_t* ae_words,
                                     const kvllite_if3_stat_in_t* stat, const kvllite_if3_pipe_in_t* ae_pipe,
                                     const kvllite_if3_pipe_in_t* ltm_pipe) {
  if (cmn == nullptr || flow == nullptr) return;
  const char* name = kRules[KVLLITE_FLOW_PASS_V3].name;
  static const kvllite_if3_flow_in_t kZeroFlow{};
  static const kvllite_if3_ae_in_t kZeroAe{};
  const kvllite_if3_flow_in_t& fw = flow_words != nullptr ? *flow_words : kZeroFlow;
  const kvllite_if3_ae_in_t& aw = ae_words != nullptr ? *ae_words : kZeroAe;
  // The pipes are read into zeroed local records; a missing pipe reads as zeros.
  const host_record<kvllite_ae_pipe_t> ae(ae_pipe != nullptr ? ae_pipe->pipe : nullptr,
                                          ae_pipe != nullptr ? ae_pipe->size : 0);
  const host_record<kvllite_ltm_pipe_t> ltm(ltm_pipe != nullptr ? ltm_pipe->pipe : nullptr,
                                            ltm_pipe != nullptr ? ltm_pipe->size : 0);
  int32_t lt[6];
  ltm_tones(ltm, lt);
  constexpr int kAeSubsampleWord = 2;
  constexpr int kAeCacheWord = 3;

  flow->is_1st_frame = b(fw.kvl_frame_no == 0);
  FLOW_LOG(name, cmn, "is_1st_frame: %d\n\n", static_cast<int>(flow->is_1st_frame));
  flow->is_cache = b(aw.w[kAeCacheWord] == 1);
  flow->is_mock = b(fw.is_mock == 1);
  flow->is_subsample = b(aw.w[kAeSubsampleWord] == 1 && cmn->is_subsample_off != 1u);
  flow->drr_smooth_enable = b(common_word(cmn, kCommonDrrSmoothWord) == 1);
  flow->tuning_switch1 = b(common_word(cmn, kCommonSwitch1Word) == 1);
  // Unlike is_stat_null in the newer passes, a missing syo is enough here.
  const bool stat_null =
      stat == nullptr || stat->kvlsho == nullptr || stat->kvlsbo == nullptr || stat->kvlsyo == nullptr;
  flow->is_stat_null = b(stat_null);
  // Only the LTM tones decide, and a negative tone does not make the pipe invalid. The AE pipe
  // serves the mode flags and the log below.
  flow->is_pipe_invalid = b(six_all_zero(lt));
  FLOW_LOG(name, cmn,
           "[KORDBG] is_1st_frame:%d is_subsample(ae):%d(%d) tone: %d %d %d th: %d %d %d tone_mode: %d "
           "is_pipe_invalid:%d\n\n",
           static_cast<int>(flow->is_1st_frame), static_cast<int>(flow->is_subsample), aw.w[kAeSubsampleWord], lt[0],
           lt[1], lt[2], lt[3], lt[4], lt[5], static_cast<int>(HOST_WORD(ae, kvllite_ae_pipe_t, tone_mode)),
           static_cast<int>(flow->is_pipe_invalid));
  FLOW_LOG(name, cmn, "subsmaple do temporal smooth:%d\n\n", common_word(cmn, kCommonSubsampleSmoothWord));
  // Tests for 1, not for the value 2 that selects the curve in the newer passes.
  flow->is_ae_ctrl_enable = b(HOST_WORD(ae, kvllite_ae_pipe_t, ctrl_enable) == 1u);
  flow->is_ae_pipe_mode = b(HOST_WORD(ae, kvllite_ae_pipe_t, cust_enable) == 1u);
  // The host's hint and the buffers found here are joined, so either one alone marks the
  // statistics unavailable and forces global only. Missing buffers without the hint are logged
  // because the two disagree.
  const bool hint = fw.is_kvls_unavail != 0;
  if (stat_null && !hint) FLOW_LOG(name, cmn, "Stat null but no kvls_unavail hint\n\n");
  flow->is_kvls_unavail = b(hint || stat_null);
  flow->is_global_only = b(prop_word(cmn, &kvllite_prop_info_t::curve_global_mode) == 1 || hint || stat_null);
  flow->is_reset = b(fw.is_one_shot != 0);
}

// ---- previous frame and frame common -------------------------------------------

void kvllite_prev_frame_save(kvllite_prev_frame_t* prev, const kvllite_if4_calc_flow_t* flow,
                             const kvllite_if4_ae_t* ae) {
  // The two halves are saved independently: a null item keeps the values saved earlier for its
  // half, so the next comparison runs against an older frame. A null AE item, for example, leaves
  // lv and the exposure indices in place.
  if (prev == nullptr) return;
  if (flow != nullptr) {
    prev->capture_intent = flow->capture_intent;
    prev->flash_duty = flow->flash_duty;
    prev->flash_dutyLt = flow->flash_dutyLt;
  }
  if (ae != nullptr) {
    prev->lv = ae->lv;
    std::memcpy(prev->ae_exp_setting_tbl_ev, ae->ae_exp_setting_tbl_ev, sizeof(prev->ae_exp_setting_tbl_ev));
    // The AE words 63..68 that follow the exposure table, as they lie.
    static_assert(offsetof(kvllite_if4_ae_t, ne_ev_idx_x1000) == 63 * 4);
    // Copies six words at once, so prev must hold the same six in the same order from
    // ne_ev_idx_x1000 on. Inserting a field among them in either record would shift the values
    // subsample_same_frame compares.
    std::memcpy(&prev->ne_ev_idx_x1000, reinterpret_cast<const uint8_t*>(ae) + 63 * 4, 24);
    prev->ap_ev = ae->ap_ev_x1000;
  }
}

void kvllite_frame_common_fill(kvllite_frame_common_t* fc, const kvllite_if4_calc_flow_t* flow) {
  if (fc == nullptr || flow == nullptr) return;
  fc->kvl_frame_no = flow->frame_no;
  // Frame 0 is treated as one-shot even when the host did not ask for it.
  fc->is_one_shot = b(flow->frame_no == 0u || flow->is_one_shot != 0u);
  fc->kvls_delay = flow->stat_delay;
}

void kvllite_frame_common_fill_p1(kvllite_frame_common_t* fc, const kvllite_if4_p1_flow_t* flow) {
  if (fc == nullptr || flow == nullptr) return;
  fc->kvl_frame_no = flow->frame_no;
  fc->is_one_shot = b(flow->frame_no == 0u || flow->is_one_shot != 0u);
  // p1_0 runs with is_stat_null fixed at 1, so no statistics delay is passed on.
  fc->kvls_delay = 0u;
}

// ---- decisions -------------------------------------------------------------------

uint32_t kvllite_flow_decide(kvllite_flow_pass_t pass, const kvllite_flow_info_t* f) {
  // A null record or an unknown pass gives a bypass, even for the passes that otherwise answer
  // normal.
  if (pass >= KVLLITE_FLOW_PASS_COUNT || f == nullptr) return KVLLITE_FLOW_BYPASS;
  const DecideRule& d = kDecide[pass];
  if (d.always_normal) return KVLLITE_FLOW_NORMAL;
  // Comes before the first-frame test: a first frame with an invalid pipe is bypassed, not reset.
  if (f->is_pipe_invalid != 0u) return KVLLITE_FLOW_BYPASS;
  if (d.bypass_mock_force && (f->is_mock != 0u || f->is_force_bypass == 1u)) return KVLLITE_FLOW_BYPASS;
  // A reset outranks a reuse, so a first frame is not reused even when is_cache is 1.
  if (f->is_1st_frame != 0u || f->is_reset != 0u) return KVLLITE_FLOW_RESET;
  if (d.reset_capture_sat && (f->is_capture != 0u || f->is_sat_1st_frame != 0u)) return KVLLITE_FLOW_RESET;
  if (f->is_subsample != 0u || f->is_cache != 0u) {
    // In dip0 and dip3 a reusable frame with is_isz_status 1 falls through to normal and is
    // calculated afresh. Passes without the guard reuse it.
    if (!d.reuse_isz_guard || f->is_isz_status != 1u) return KVLLITE_FLOW_REUSE;
  }
  return KVLLITE_FLOW_NORMAL;
}

uint32_t decide_flow_if4_alg4_dip0(const kvllite_flow_info_t* f) {
  return kvllite_flow_decide(KVLLITE_FLOW_PASS_DIP0, f);
}
uint32_t decide_flow_if4_alg4_dip1(const kvllite_flow_info_t* f) {
  return kvllite_flow_decide(KVLLITE_FLOW_PASS_DIP1, f);
}
uint32_t decide_flow_if4_alg4_dip2(const kvllite_flow_info_t* f) {
  return kvllite_flow_decide(KVLLITE_FLOW_PASS_DIP2, f);
}
uint32_t decide_flow_if4_alg4_dip3(const kvllite_flow_info_t* f) {
  return kvllite_flow_decide(KVLLITE_FLOW_PASS_DIP3, f);
}
uint32_t decide_flow_v3(const kvllite_flow_info_t* f) { return kvllite_flow_decide(KVLLITE_FLOW_PASS_V3, f); }

uint32_t decide_flow_if4_alg4_p1_0(const kvllite_flow_info_t* f) {
  const uint32_t d = kvllite_flow_decide(KVLLITE_FLOW_PASS_P1_0, f);
  // Without a record the result is already a bypass and there are no flags to print.
  if (f != nullptr) {
    KVL_LOGS(
        "[flow info] flow %d is_pipe_invalid %d is_kvls_unavail %d is_stat_null %d is_cache %d is_subsample %d "
        "is_capture %d is_1st_frame %d\n\n",
        static_cast<int>(d), static_cast<int>(f->is_pipe_invalid), static_cast<int>(f->is_kvls_unavail),
        static_cast<int>(f->is_stat_null), static_cast<int>(f->is_cache), static_cast<int>(f->is_subsample),
        static_cast<int>(f->is_capture), static_cast<int>(f->is_1st_frame));
  }
  return d;
}

// Reads the flags the dip3 collection has set, so it must run after it. The two cases exclude each
// other: one needs cstm_enable or aitm_enable at 1, the other needs both at 0. With three layers,
// scale_index 2, aitm_enable 1 and register buffer 1 present, the AITM case is true. With
// cstm_enable 0 and aitm_enable 2 neither holds, and the result is false.
bool kvllite_dip3_frame_group_due(const kvllite_flow_info_t& f) {
  const bool calc_kvl = f.is_out_reg0_valid != 0u;
  const bool calc_aitmd = f.is_out_reg1_valid != 0u;
  const bool aitm_frame = f.is_bottom_layer_calcAITMD != 0u && (f.cstm_enable == 1u || f.aitm_enable == 1u) &&
                          calc_aitmd;
  const bool kvl_frame = f.is_bottom_layer_calckvl != 0u && f.cstm_enable == 0u && f.aitm_enable == 0u && calc_kvl;
  return aitm_frame || kvl_frame;
}
