/*
 * Routes one pyramid layer to the register-fill body of the chip in use and then derives the gain
 * outputs. Layers 0 and 1 take the full path: chip body, gain steps and, on layer 0 under a
 * load-type or log-level condition, a precheck that estimates the tone result per block and for
 * the whole frame. Higher layers get their image words and a zeroed output curve, nothing more.
 * The chip body and the precheck share the fill state, so the body has to run first. Missing input
 * records skip the step that reads them.
 */
#include "regout/kvl_fill.h"

#include <charconv>
#include <cstdio>
#include <iterator>
#include <system_error>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "platform/curve_gen.h"
#include "platform/interp.h"
#include "regout/kvl_harrier.h"
#include "regout/kvl_image.h"
#include "regout/kvl_kestrel.h"
#include "regout/kvl_merlin.h"
#include "regout/kvl_osprey.h"
#include "regout/reg_field.h"
#include "regout/tone_luts.h"
#include "regout/virtual_global.h"

namespace {

// Words of the other stages' records read here.
constexpr int kPipeMidTone = 94, kPipeDarkTone = 95, kPipeMidTh = 97, kPipeDarkTh = 98, kPipeMaxX = 119;
// Each base is followed by its dark, mid and bright words in that order; the gain step reads
// offsets 0 and 1.
constexpr int kLsAnchorX = 4322, kLsAnchorY = 4325;       // dispatched anchors, linear: dark, mid, bright
// Each base starts 108 block words in row-major order; the last one is read through the float view
// of the same record.
constexpr int kLsFgApl = 3564, kLsBgApl = 3780, kLsBgWeight = 3998, kLsBlkWeight = 6022;
constexpr int kStatBins = 5804, kStatAxis = 5808, kStatBceApl = 5486;
constexpr int kNormalKvlGain = 7563;
constexpr int kFlowCustGainMode = 27, kFlowCustGainForce = 28;  // FlowRsvLut0[24], [25]
constexpr int kLoadTypeMain = 0;
constexpr int kCameraLogLevelPrecheck = 3;

// Osprey small layers: the enable word and the fixed words, word := (word AND keep) OR set.
constexpr unsigned kLmeBit = 9, kMrgBit = 8;
// A keep mask of 0 replaces the whole word. A partial mask changes the cleared bits: 0xFFE0FFF0
// with 0x00040004 writes 4 into bits 16..20 and 4 into bits 0..3 and leaves the rest of word 1553
// alone.
constexpr kvllite_reg_keep_set_t kOspreySmall[] = {
    {1509, 0x7FFFFFFF, 0},          {1535, 0, 0x0A141E28},          {1536, 0, 0x08101820},
    {1537, 0xFF000000, 0x00103070}, {1538, 0xE000FF00, 0x08070010}, {1539, 0, 0x10203040},
    {1540, 0, 0x40404040},          {1541, 0x00F00000, 0x40000000}, {1542, 0xC0000000, 0},
    {1543, 0, 0x40404040},          {1544, 0x00F00000, 0x40000000}, {1545, 0xC0000000, 0},
    {1546, 0, 0x10203040},          {1547, 0, 0x40404040},          {1548, 0x00F00000, 0x40000000},
    {1549, 0xC0000000, 0},          {1550, 0, 0x40404040},          {1551, 0x00F00000, 0x40000000},
    {1552, 0xC0000000, 0},          {1553, 0xFFE0FFF0, 0x00040004}, {1554, 0xFC00FFF0, 0x00000006},
    {1555, 0, 0x00020007},          {1556, 0x000000FC, 0xFFFF0003}, {1557, 0, 0x03320233},
    {1558, 0x1FFFFFFF, 0x80000000},
};

// The BPLU blend w * bg + (1024 - w) * fg of restored records can pass 2^63
// (weights and curve values are any 32-bit words of a dump).
__extension__ typedef __int128 blend_acc_t;

// Ratio y / x in Q10, rounded half away from zero: 300 over 200 gives 300 * 1024 / 200 = 1536. The
// product is formed in 64 bits and the quotient saturated, so large anchors cannot wrap; a zero x
// gives 0 instead of a division trap.
int32_t q_ratio(int32_t y, int32_t x) {
  if (x == 0) return 0;
  return kvllite_sat_i32(kvllite_div_half_away(int64_t{y} * KVLLITE_Q10_ONE, x));
}

// The precheck lines bypass the level gate, so they would be formatted on
// every frame; they are built only when a print callback or the log copy will
// receive them, and with to_chars rather than a formatted print per value.
void print_bplu_values(const kvllite_cmn_t* cmn, const char* label, const int32_t* v) {
  // Relaxed order is enough because the pointer is compared with null here and nothing is read
  // through it.
  if (kvllite_platform_cb_table.print.load(std::memory_order_relaxed) == nullptr && !kvllite_log_copy_on()) return;
  // 108 values of at most 11 characters and a separator each, behind a prefix
  // of at most 95 characters and the label: the text never reaches the end.
  char text[KVLLITE_KVL_BLKS * 12 + 128];
  // snprintf returns the length the full text would have had, or a negative value on error, so the
  // result must be bounded before it becomes an offset into text.
  int used = std::snprintf(text, sizeof(text), "[BPLU_precheck][KVL][%u][%lu][%lu] %s: ",
                           static_cast<unsigned>(cmn->cam_id), static_cast<unsigned long>(cmn->user_id),
                           static_cast<unsigned long>(cmn->mw_req_num), label);
  if (used < 0) used = 0;
  if (used >= static_cast<int>(sizeof(text))) used = static_cast<int>(sizeof(text)) - 1;
  char* p = text + used;
  // The last byte is held back for the terminator, since to_chars does not write one.
  char* const end = text + sizeof(text) - 1;
  for (int i = 0; i < KVLLITE_KVL_BLKS; ++i) {
    if (i != 0) {
      if (p == end) break;
      *p++ = ',';
    }
    // When a value does not fit, to_chars reports an error and p stays behind the last complete
    // output, so the terminator still lands inside the buffer.
    const std::to_chars_result r = std::to_chars(p, end, v[i]);
    if (r.ec != std::errc{}) break;
    p = r.ptr;
  }
  *p = '\0';
  KVL_PRINT_SLOT0("%s\n", text);
}

}  // namespace

// The caller must pass a non-null reg_out; a null image inside it is handled here. The enable bits
// are only ever set, so on a layer that gets neither they stay as the image already had them.
void kvllite_kvl_osprey_small(const kvllite_cmn_t* cmn, kvllite_kvl_fill_out_t* out, const kvllite_flow_info_t* flow) {
  uint32_t* img = out->reg_out->reg;
  if (img == nullptr) {
    KVL_LOGC(cmn, "out null kvl\n");
    return;
  }
  int32_t t = flow->total_scale_no;
  const int32_t s = flow->scale_index;
  if (t < 3 || t > 7) t = 4;  // pyramids the table does not list run as four layers
  // With seven layers, 2 to 4 get both bits, 5 gets the first bit alone and 6 gets none. With four
  // layers, layer 2 gets the first bit alone and layer 3 none.
  if (s <= t - 3) {
    kvllite_reg_set(img, KVLLITE_KVL_OSPREY_EN_WORD, kLmeBit, 1, 1u);
    kvllite_reg_set(img, KVLLITE_KVL_OSPREY_EN_WORD, kMrgBit, 1, 1u);
  } else if (s == t - 2) {
    kvllite_reg_set(img, KVLLITE_KVL_OSPREY_EN_WORD, kLmeBit, 1, 1u);
  }
  kvllite_reg_keep_set(img, kOspreySmall, std::size(kOspreySmall));
}

// Derives the dark and mid gains in Q10 from one of two sources picked by a flow parameter: the
// pipe record's tone values, or the anchor pairs of the local statistics. The output record
// doubles as memory of the last frame, so it has to survive between calls.
void fill_out_gain1(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in, kvllite_kvl_fill_out_t* out,
                    const kvllite_flow_info_t* flow) {
  kvllite_cust_gain_t* g = out->cust_gain;
  const int32_t* fp = cmn->p_param_using_flow->w;
  int32_t dark = 0, mid = 0;
  if (fp[kFlowCustGainMode] == 0) {
    KVL_LOGC(cmn, "CUST_GAIN using CAE MT gain\n\n");
    if (flow->is_pipe_invalid == 1u) {
      KVL_LOGC(cmn, "CUST_GAIN using last frame\n\n");
      // Reads back what an earlier call stored in the output record; clearing that record per
      // frame would turn this path into the linear fallback below.
      dark = static_cast<int32_t>(g->dark_gain_lnr);
      mid = static_cast<int32_t>(g->mid_gain_lnr);
    } else {
      const int32_t* p = kvllite_rec_words(in->in_pipe);
      dark = gamma_gain_ratio_q10(p[kPipeMaxX], p[kPipeDarkTh], p[kPipeDarkTone]);
      mid = gamma_gain_ratio_q10(p[kPipeMaxX], p[kPipeMidTh], p[kPipeMidTone]);
    }
    // One zero resets both gains, so a computed value is never paired with a substituted one: dark
    // 0 and mid 1500 become 1024 and 1024.
    if (dark == 0 || mid == 0) {
      dark = mid = KVLLITE_Q10_ONE;
      KVL_LOGC(cmn, "CUST_GAIN 0, fallback to linear\n\n");
    }
  } else {
    KVL_LOGC(cmn, "CUST_GAIN using KVL MT gain\n\n");
    const int32_t* ls = kvllite_rec_words(in->in_local_stat);
    dark = q_ratio(ls[kLsAnchorY + 0], ls[kLsAnchorX + 0]);
    mid = q_ratio(ls[kLsAnchorY + 1], ls[kLsAnchorX + 1]);
    // The force word overrides the anchor ratios with unity; it is consulted in this mode only.
    if (fp[kFlowCustGainForce] != 0) dark = mid = KVLLITE_Q10_ONE;
  }
  g->dark_gain_lnr = static_cast<uint32_t>(dark);
  g->mid_gain_lnr = static_cast<uint32_t>(mid);
  KVL_LOGC(cmn, "dark_gain_lnr/mid_gain_lnr = %d/%d\n", dark, mid);
}

void fill_out_gain2(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in, kvllite_kvl_fill_out_t* out,
                    const kvllite_flow_info_t*) {
  // Reads entry 0 of the pair, the FG record; the cast keeps the bit pattern of the word.
  const uint32_t v = static_cast<uint32_t>(kvllite_rec_words(in->in_local_normal[0])[kNormalKvlGain]);
  *out->kvl_gain = v;
  KVL_LOGC(cmn, "kvl_gain = %d\n", static_cast<int>(v));
}

// Predicts each block's output by evaluating its FG and BG curves at the block's own levels and
// blending them, then forms weighted frame means of input and output. The curves come from the
// state, so the chip body must have filled them for this frame. If either statistics record is
// missing, the precheck record keeps its previous contents.
void kvllite_kvl_bplu_precheck(const kvllite_cmn_t* cmn, kvllite_kvl_fill_state_t* state,
                               kvllite_kvl_bplu_precheck_t* precheck, const kvllite_kvl_fill_in_t* in) {
  if (in->in_stat == nullptr || in->in_local_stat == nullptr) {
    KVL_LOGC(cmn, "BPLU precheck skipped: in_stat %p in_local_stat %p\n", static_cast<const void*>(in->in_stat),
             static_cast<const void*>(in->in_local_stat));
    return;
  }
  const int32_t* st = kvllite_rec_words(in->in_stat);
  const int32_t* ls = kvllite_rec_words(in->in_local_stat);
  const float* wf = kvllite_rec_floats(in->in_local_stat) + kLsBlkWeight;
  int32_t n = st[kStatBins];
  // A block holds 18 slots: a larger count would read into the next block.
  if (n > KVLLITE_KVL_SLOTS18) n = KVLLITE_KVL_SLOTS18;
  const int32_t* axis = st + kStatAxis;
  for (int r = 0; r < KVLLITE_KVL_BLK_ROWS; ++r) {
    for (int c = 0; c < KVLLITE_KVL_BLK_COLS; ++c) {
      // Row-major index into the flat block tables: row 2, column 3 is 27.
      const int i = 12 * r + c;
      const blend_acc_t fg = lut_interp_int(axis, state->fg_curve[r][c], ls[kLsFgApl + i], n);
      const blend_acc_t bg = lut_interp_int(axis, state->bg_curve[r][c], ls[kLsBgApl + i], n);
      const blend_acc_t w = ls[kLsBgWeight + i];
      // w is the Q10 share of the background: w 256, bg 800 and fg 400 give 256 * 800 + 768 * 400
      // = 512000, which the shift below turns into 500.
      const blend_acc_t v = w * bg + (KVLLITE_Q10_ONE - w) * fg;
      // Both limits are tested on the wide value before it is narrowed, so q stays a valid table
      // index even when w lies outside 0..1024 and the blend turns negative or huge.
      const int32_t q = v < KVLLITE_Q10_ONE ? 0
                        : (v >= blend_acc_t{KVLLITE_CODE_MAX} * KVLLITE_Q10_ONE ? KVLLITE_CODE_MAX
                                                                               : static_cast<int32_t>(v >> 10));
      state->lcl_output[i] = degamma22_lut[q];
      // The level is scaled by 16 in 64 bits, 100 becoming 1600, and saturated before the 12-bit
      // conversion, so a large record word cannot wrap into a plausible index.
      const int32_t a = kvllite_code12(kvllite_sat_i32(int64_t{st[kStatBceApl + i]} * 16));
      state->lcl_input[i] = degamma22_lut[a];
    }
  }
  float sum_w = 0.0f, sum_in = 0.0f, sum_out = 0.0f;
  for (int i = 0; i < KVLLITE_KVL_BLKS; ++i) {
    const float pin = static_cast<float>(state->lcl_input[i]) * wf[i];
    const float pout = static_cast<float>(state->lcl_output[i]) * wf[i];
    sum_in += pin;
    sum_out += pout;
    sum_w += wf[i];
  }
  // A zero weight sum yields 0 rather than a division by zero. Inputs 100 and 300 with weights 1
  // and 3, the rest 0, give (100 + 900) / 4 = 250.
  state->glb_input = sum_w == 0.0f ? 0 : kvllite_sat_f2i(sum_in / sum_w);
  state->glb_output = sum_w == 0.0f ? 0 : kvllite_sat_f2i(sum_out / sum_w);
  const unsigned cam = static_cast<unsigned>(cmn->cam_id);
  const unsigned long user = static_cast<unsigned long>(cmn->user_id);
  const unsigned long req = static_cast<unsigned long>(cmn->mw_req_num);
  KVL_PRINT_SLOT0("[BPLU_precheck][KVL][%u][%lu][%lu] glb_input: %d\n", cam, user, req, state->glb_input);
  KVL_PRINT_SLOT0("[BPLU_precheck][KVL][%u][%lu][%lu] glb_output: %d\n", cam, user, req, state->glb_output);
  print_bplu_values(cmn, "lcl_input", state->lcl_input);
  print_bplu_values(cmn, "lcl_output", state->lcl_output);
  // The results live twice: in the fill state and in the separate precheck record, whose reserved
  // word 0 is not written here.
  for (int i = 0; i < KVLLITE_KVL_BLKS; ++i) {
    precheck->lcl_input[i] = state->lcl_input[i];
    precheck->lcl_output[i] = state->lcl_output[i];
  }
  precheck->glb_input = state->glb_input;
  precheck->glb_output = state->glb_output;
}

// Entry point of the fill. A missing descriptor suppresses the image but not the gain outputs, and
// each output is tested for null before its step runs.
void kvllite_if4_kvl_calc(const kvllite_cmn_t* cmn, kvllite_kvl_fill_state_t* state,
                          kvllite_kvl_bplu_precheck_t* precheck, const kvllite_kvl_fill_in_t* in,
                          kvllite_kvl_fill_out_t* out, const kvllite_flow_info_t* flow) {
  const int32_t s = flow->scale_index;
  const kvllite_kvl_chip_e chip = kvllite_kvl_chip_row(cmn->m_chip_id).chip;
  const bool full = s <= 1;
  // Without a descriptor there is neither a mux word nor an image; the gain
  // outputs still follow.
  if (out->reg_out == nullptr) {
    KVL_LOGC(cmn, "reg_out is NULL, no KVL image\n");
  } else {
    out->reg_out->mux = 1u;
  }
  // 0xFF stands for no chip and leads to the default branch, so no body is entered with a null
  // descriptor. A chip without a case here is likewise left without image words.
  switch (out->reg_out == nullptr ? static_cast<kvllite_kvl_chip_e>(0xFF) : chip) {
    case KVLLITE_KVL_CHIP_KESTREL:
      // Called for small layers as well; the other chips listed here have a separate small-layer
      // body.
      kvllite_if4_kvl_calc_kestrel(cmn, state, in, out, flow);
      break;
    case KVLLITE_KVL_CHIP_HARRIER:
      if (full) kvllite_if4_kvl_calc_harrier(cmn, state, in, out, flow);
      else kvllite_if4_kvl_calc_harrier_small(cmn, in, out, flow);
      break;
    case KVLLITE_KVL_CHIP_MERLIN:
      if (full) kvllite_if4_kvl_calc_merlin(cmn, state, in, out, flow);
      else kvllite_if4_kvl_calc_merlin_small(cmn, in, out, flow);
      break;
    case KVLLITE_KVL_CHIP_OSPREY:
      if (full) kvllite_if4_kvl_calc_osprey(cmn, state, in, out, flow);
      else kvllite_kvl_osprey_small(cmn, out, flow);
      break;
    default:
      break;
  }
  // Small layers leave here, so the gain pair, kvl_gain and the precheck are untouched by them.
  if (!full) {
    if (out->ctrl_gain != nullptr)
      for (int32_t& p : out->ctrl_gain->output_curve) p = 0;
    return;
  }
  if (in->in_cae != nullptr) {
    if (in->in_stat != nullptr && in->in_pipe != nullptr && out->ctrl_gain != nullptr)
      fill_out_gain0(cmn, in, out, flow);
    // in_pipe is required even though the anchor mode of this step does not read it.
    if (in->in_local_stat != nullptr && in->in_pipe != nullptr && out->cust_gain != nullptr)
      fill_out_gain1(cmn, in, out, flow);
  }
  if (in->in_local_normal[0] != nullptr && out->kvl_gain != nullptr) fill_out_gain2(cmn, in, out, flow);
  // The property record is consulted only when the load type is not the main one, because the
  // first test short-circuits. The call stays last, as it evaluates the curves the chip body left
  // in the state.
  if (s == 0 && (cmn->m_load_type == kLoadTypeMain ||
                 cmn->m_kvllite_prop_info->camera_log_level == kCameraLogLevelPrecheck)) {
    kvllite_kvl_bplu_precheck(cmn, state, precheck, in);
  }
}
