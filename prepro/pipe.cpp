/*
 * Fills the preprocessor's pipe record from the host's exposure-stage and LTM structures, for a
 * newer and an older family of hosts. Each family's entry bounds what it reads by the size the
 * host declares, moves the record's current axis and switches into its history, and then runs the
 * same shared steps. Those steps work by overwriting: plain words first, then the bypass values,
 * then the tone-curve anchors, and for the newer family the custom anchors last, so a later step
 * wins. The record lives from frame to frame, and words that a frame does not supply keep their
 * earlier values.
 */
#include "prepro/pipe.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "kvl_lite_if3.h"
#include "kvllite_if4.h"
#include "platform/fixed_point.h"
#include "platform/gamma.h"
#include "platform/log.h"
#include "prepro/log_values.h"

// The older family copies only the first bytes of each structure. These checks tie the byte counts
// to the first field left out, so a field added or moved before it stops the build instead of
// shifting the cut.
static_assert(offsetof(kvllite_ae_pipe_t, ae_face_stat) == KVLLITE_AE_PIPE_COPY_BYTES);
static_assert(offsetof(kvllite_ltm_pipe_t, cae_curve_6p_en) == KVLLITE_LTM_PIPE_COPY_BYTES);

namespace {

// Every line of the pipe steps carries the name of the entry that runs them
// (the newer or the older family's), whichever helper prints it.
const char* entry_name(bool older) { return older ? "adaptor_pipe_action_normal" : "kvllite_if4_pipe_calc"; }

// Output levels whose crossings give the anchors of a curve without anchor
// indices: 10 %, 45 % and 75 % of the 12-bit range.
constexpr int32_t kInverseLevels[3] = {409, 1842, 3071};

// Anchors of an invalid pipe.
constexpr int32_t kDefaultDark = 1000;
constexpr int32_t kDefaultMid = 2000;
constexpr int32_t kDefaultBright = 3000;
// Highest index into the 257-point tone curve arrays.
constexpr int32_t kAnchorIdxMax = KVLLITE_PIPE_TONE_POINTS - 1;
constexpr int32_t kFullScale = 4095;
// An LTM axis given in 8-bit units is scaled to 12 bits.
constexpr uint32_t kAxisBase8 = 256u;
constexpr int32_t kAxis8To12 = 16;
// Value of the exposure stage's ctrl_enable that makes its tone curve replace the anchors.
constexpr int32_t kCtrlCaeCurve = 2;

// Gamma of a 12-bit code on the 4095 scale (the y of a CAE curve, and its x
// when the curve ends at 4095), remembered per code: the exposure stage's
// curve keeps its codes from frame to frame, so the 257-point conversion is
// a lookup instead of two powers per point. Each entry holds the converter's
// own result plus one (0 = not yet known) and is filled on first use; every
// thread stores the same value, and relaxed atomics keep that race-free.
std::atomic<int32_t> g_gamma_code_memo[kFullScale + 1];

int32_t gamma_code_4095(int32_t v) {
  // Codes outside the table have no slot and go to the converter each time. Inside it, a gamma of
  // 0 is stored as 1, so it is still told apart from an empty slot.
  if (v < 0 || v > kFullScale) return kvllite_gamma_gy(v);
  std::atomic<int32_t>& e = g_gamma_code_memo[v];
  const int32_t known = e.load(std::memory_order_relaxed);
  if (known != 0) return known - 1;
  const int32_t g = kvllite_gamma_gy(v);
  e.store(g + 1, std::memory_order_relaxed);
  return g;
}

// The gx conversion: on a curve ending at 4095 (or with no end of its own)
// it divides by 4095 exactly as gy does.
int32_t gamma_curve_x(int32_t v, int32_t max_x) {
  return (max_x == kFullScale || max_x <= 0) ? gamma_code_4095(v) : kvllite_gamma_gx(v, max_x);
}

// A host pipe structure as the preprocessor reads it: a declared size from 1
// to below the structure is read through a zero-filled copy of that many
// bytes, so nothing past the host's buffer is touched; 0 or less (hosts may
// leave it 0) reads the whole structure.
template <typename T>
const T* read_pipe(const void* src, int32_t size, T* local) {
  if (src == nullptr) return nullptr;
  // A declared size of 100 gives 100 bytes from the host and zeros after them, so fields past the
  // host's version read 0.
  if (size > 0 && static_cast<std::size_t>(size) < sizeof(T)) {
    std::memset(local, 0, sizeof(T));
    std::memcpy(local, src, static_cast<std::size_t>(size));
    // The result points into the caller's local, which must live as long as the result is used.
    return local;
  }
  // Sizes at or above the full structure also end here. The host's memory is then read in place,
  // so it has to stay valid until the pipe steps are done.
  return static_cast<const T*>(src);
}

// The arrays hold the anchors in the order dark, mid, bright: x goes to the tone fields and y to
// the matching _th fields. The other three setters use the same order.
void set_anchors_gamma(kvllite_prepro_pipe_t* p, const int32_t x[3], const int32_t y[3]) {
  p->dark_tone = x[0];
  p->mid_tone = x[1];
  p->bright_tone = x[2];
  p->dark_tone_th = y[0];
  p->mid_tone_th = y[1];
  p->bright_tone_th = y[2];
}

void set_bg_gamma(kvllite_prepro_pipe_t* p, const int32_t x[3], const int32_t y[3]) {
  p->dark_tone_bg = x[0];
  p->mid_tone_bg = x[1];
  p->bright_tone_bg = x[2];
  p->dark_tone_th_bg = y[0];
  p->mid_tone_th_bg = y[1];
  p->bright_tone_th_bg = y[2];
}

void set_anchors_linear(kvllite_prepro_pipe_t* p, const int32_t x[3], const int32_t y[3]) {
  p->dark_tone_lnr = x[0];
  p->mid_tone_lnr = x[1];
  p->bright_tone_lnr = x[2];
  p->dark_tone_th_lnr = y[0];
  p->mid_tone_th_lnr = y[1];
  p->bright_tone_th_lnr = y[2];
}

// The linear background anchors are stored as arrays, with index 0 for dark, 1 for mid and 2 for
// bright, while the other sets have a named field for each.
void set_bg_linear(kvllite_prepro_pipe_t* p, const int32_t x[3], const int32_t y[3]) {
  for (int32_t k = 0; k < 3; ++k) {
    p->tone_bg_lnr[k] = x[k];
    p->tone_th_bg_lnr[k] = y[k];
  }
}

// Every anchor gets the same x and y (1000, 2000, 3000), so the pipe asks for no tone change.
// History, max_x, ltm_curve and evc_curve_enable are left as they were.
void write_invalid_defaults(kvllite_prepro_pipe_t* p) {
  std::memcpy(p->ltm_x_axis, KVLLITE_DEFAULT_LTM_X_AXIS, sizeof(p->ltm_x_axis));
  const int32_t a[3] = {kDefaultDark, kDefaultMid, kDefaultBright};
  set_anchors_gamma(p, a, a);
  set_anchors_linear(p, a, a);
  set_bg_gamma(p, a, a);
  set_bg_linear(p, a, a);
  p->ctrl_enable = 1;
  p->is_face = 0;
}

void log_axis(const char* fn, const kvllite_cmn_t* cmn, const char* name, const int32_t* v, int32_t n) {
  // Checked before formatting, so the text buffer is not filled when logging is off.
  if (!kvllite_log_gate_open()) return;
  kvllite_values_text_t t;
  KVL_LOGCN(cmn, fn, "%s: %s\n", name, kvllite_fmt_i32(&t, v, n));
}

void copy_ae_words(const char* fn, const kvllite_cmn_t* cmn, const kvllite_ae_pipe_t* ae, kvllite_prepro_pipe_t* p) {
  KVL_LOGCN(cmn, fn, "AE_pipe available.\n");
  p->tone_mode = static_cast<int32_t>(ae->tone_mode);
  p->cust_enable = static_cast<int32_t>(ae->cust_enable);
  p->version = static_cast<int32_t>(ae->version);
  p->ae_face_cust = ae->ae_face_cust;
  p->is_face = static_cast<int32_t>(ae->is_face);
  p->is_person = static_cast<int32_t>(ae->is_person);
  p->pipe_face_word = ae->pipe_face_word;
  for (int32_t k = 0; k < 3; ++k) {
    p->face_v_wt[k] = ae->face_v_wt[k];
    p->ae_face_h_v[k] = ae->ae_face_h_v[k];
    p->ae_face_l_v[k] = ae->ae_face_l_v[k];
    p->ae_face_v[k] = ae->ae_face_v[k];
  }
  set_anchors_linear(p, ae->tone_lnr, ae->tone_th_lnr);
  p->ae_aux_word = ae->ae_aux_word;
  p->ctrl_enable = static_cast<int32_t>(ae->ctrl_enable);
  p->anchor_mid_linear = ae->anchor_mid_linear;
  // A background word of 0 means not given and takes the foreground word, element by element.
  // Background 0, 500, 0 with foreground 100, 400, 900 is stored as 100, 500, 900.
  for (int32_t k = 0; k < 3; ++k) {
    p->tone_bg_lnr[k] = ae->tone_bg_lnr[k] != 0 ? ae->tone_bg_lnr[k] : ae->tone_lnr[k];
    p->tone_th_bg_lnr[k] = ae->tone_th_bg_lnr[k] != 0 ? ae->tone_th_bg_lnr[k] : ae->tone_th_lnr[k];
  }
  KVL_LOGCN(cmn, fn, "tone_lnr:%d %d %d\n", ae->tone_lnr[0], ae->tone_lnr[1], ae->tone_lnr[2]);
  KVL_LOGCN(cmn, fn, "tone_th_lnr: %d %d %d\n", ae->tone_th_lnr[0], ae->tone_th_lnr[1], ae->tone_th_lnr[2]);
  KVL_LOGCN(cmn, fn, "tone_bg_lnr:%d %d %d\n", p->tone_bg_lnr[0], p->tone_bg_lnr[1], p->tone_bg_lnr[2]);
  KVL_LOGCN(cmn, fn, "tone_th_bg_lnr: %d %d %d\n", p->tone_th_bg_lnr[0], p->tone_th_bg_lnr[1], p->tone_th_bg_lnr[2]);
  KVL_LOGCN(cmn, fn, "cust_enable:%d\n", p->cust_enable);
  log_axis(fn, cmn, "cust_curve", p->cust_curve, KVLLITE_PIPE_CURVE17);
  log_axis(fn, cmn, "cust_curve_bg", p->cust_curve_bg, KVLLITE_PIPE_CURVE17);
  KVL_LOGCN(cmn, fn, "pipe_size:%d\n", p->pipe_size);
  p->ae_dr = ae->ae_dr;
}

// Copies the LTM stage's words over the record. The gamma anchors set here are provisional, since
// the bypass, curve and custom steps may replace them later in the same frame.
void copy_ltm_words(const kvllite_cmn_t* cmn, const kvllite_ltm_pipe_t* ltm, kvllite_prepro_pipe_t* p, bool older) {
  const char* fn = entry_name(older);
  KVL_LOGCN(cmn, fn, "LTM_pipe available.\n");
  KVL_LOGCN(cmn, fn, "anchor_tone: %d %d %d\n", ltm->anchor_tone[0], ltm->anchor_tone[1], ltm->anchor_tone[2]);
  KVL_LOGCN(cmn, fn, "anchor_tone_th: %d %d %d\n", ltm->anchor_tone_th[0], ltm->anchor_tone_th[1],
           ltm->anchor_tone_th[2]);
  set_anchors_gamma(p, ltm->anchor_tone, ltm->anchor_tone_th);
  int32_t bx[3];
  int32_t by[3];
  // anchor_tone_bg packs both halves: entries 0 to 2 are the x values and 3 to 5 the y values. As
  // with the linear anchors, a 0 falls back to the foreground word of the same tone.
  for (int32_t k = 0; k < 3; ++k) {
    bx[k] = ltm->anchor_tone_bg[k] != 0 ? ltm->anchor_tone_bg[k] : ltm->anchor_tone[k];
    by[k] = ltm->anchor_tone_bg[k + 3] != 0 ? ltm->anchor_tone_bg[k + 3] : ltm->anchor_tone_th[k];
  }
  set_bg_gamma(p, bx, by);
  std::memcpy(p->ltm_curve, ltm->ltm_curve, sizeof(p->ltm_curve));
  p->anchor_mid = ltm->anchor_mid;
  p->max_x = ltm->max_x;
  // The older family's copy ends before cae_curve_6p_en, so for those hosts the record keeps what
  // it held in both words.
  if (!older) {
    p->real_gct_gma = ltm->real_gct_gma;
    p->cae_curve_6p_en = static_cast<int32_t>(ltm->cae_curve_6p_en);
    KVL_LOGCN(cmn, fn, "cae_curve_6p_en: %d real_gct_gma: %d\n", p->cae_curve_6p_en, p->real_gct_gma);
  }
  // Only a base of exactly 256 marks an 8-bit axis. A point of 200 becomes 3200, and 255 becomes
  // 4080, not 4095. Any other base leaves the points unscaled.
  const int32_t scale = ltm->ltm_x_axis_base == kAxisBase8 ? kAxis8To12 : 1;
  // Words outside the 8-bit units saturate instead of wrapping.
  for (int32_t i = 0; i < KVLLITE_LTM_AXIS_POINTS; ++i)
    p->ltm_x_axis[i] = kvllite_sat_i32(int64_t{ltm->ltm_x_axis[i]} * scale);
  p->evc_curve_enable = ltm->evc_curve_enable;
  KVL_LOGCN(cmn, fn, "evc_curve_enable:%d\n", p->evc_curve_enable);
  KVL_LOGCN(cmn, fn, "ltmpipe->ltm_x_axis_base:%d\n", ltm->ltm_x_axis_base);
  p->ltm_aux_word = ltm->ltm_aux_word;
  // The record has a typed window structure where the host has raw storage, so the byte copy is
  // right only while the two sizes agree.
  static_assert(sizeof(p->rt_fov_algin) == sizeof(ltm->rt_fov_algin));
  std::memcpy(&p->rt_fov_algin, ltm->rt_fov_algin, sizeof(p->rt_fov_algin));
  const kvllite_pipe_fov_align_t& f = p->rt_fov_algin;
  KVL_LOGCN(cmn, fn, "rt_fov_algin.is_sync_happend: %d\n", f.is_sync_happend);
  KVL_LOGCN(cmn, fn, "master_fov_win: cam_id %d left %d right %d bottom %d top %d full_width %d full_height %d\n",
           f.master_fov_win.cam_id, f.master_fov_win.left, f.master_fov_win.right, f.master_fov_win.bottom,
           f.master_fov_win.top, f.master_fov_win.full_width, f.master_fov_win.full_height);
  KVL_LOGCN(cmn, fn, "slave_fov_win: cam_id %d left %d right %d bottom %d top %d full_width %d full_height %d\n",
           f.slave_fov_win.cam_id, f.slave_fov_win.left, f.slave_fov_win.right, f.slave_fov_win.bottom,
           f.slave_fov_win.top, f.slave_fov_win.full_width, f.slave_fov_win.full_height);
  p->ltm_aux_head = ltm->ltm_aux_head;
  std::memcpy(p->ltm_aux_a, ltm->ltm_aux_a, sizeof(p->ltm_aux_a));
  std::memcpy(p->ltm_aux_b, ltm->ltm_aux_b, sizeof(p->ltm_aux_b));
  p->ltm_aux_tail = ltm->ltm_aux_tail;
  p->gen_curve_mode = static_cast<int32_t>(ltm->gen_curve_mode);
  KVL_LOGCN(cmn, fn, "ltmpipe: gen_curve_mode=%d\n", p->gen_curve_mode);
}

// The bypass-LTM overwrite: the exposure stage's linear anchors on a linear
// LTM axis, as if no LTM curve were applied.
void overwrite_bypass_ltm(const kvllite_ae_pipe_t* ae, kvllite_prepro_pipe_t* p) {
  // The curve switch is turned on together with the linear axis, so the metering can still map
  // through ltm_x_axis. Next frame's history shift then passes this linear axis on as the previous
  // one.
  p->evc_curve_enable = 1;
  std::memcpy(p->ltm_x_axis, KVLLITE_LINEAR_LTM_X_AXIS, sizeof(p->ltm_x_axis));
  p->max_x = kFullScale;
  int32_t x[3];
  int32_t y[3];
  int32_t bx[3];
  int32_t by[3];
  for (int32_t k = 0; k < 3; ++k) {
    x[k] = kvllite_gamma_g4096(ae->tone_lnr[k]);
    y[k] = kvllite_gamma_g4096(ae->tone_th_lnr[k]);
    bx[k] = kvllite_gamma_g4096(ae->tone_bg_lnr[k]);
    by[k] = kvllite_gamma_g4096(ae->tone_th_bg_lnr[k]);
  }
  set_anchors_gamma(p, x, y);
  set_bg_gamma(p, bx, by);
}

// Index 0 exists in the arrays but is taken as not set, so it is refused along with negative
// values and those past 256.
bool anchor_index_usable(int32_t idx) { return idx >= 1 && idx <= kAnchorIdxMax; }

// The CAE curve mode: the exposure stage's tone curve replaces the anchors.
void cae_curve_mode(const char* fn, const kvllite_cmn_t* cmn, const kvllite_ae_pipe_t* ae,
                    const kvllite_ltm_pipe_t* ltm, kvllite_prepro_pipe_t* p) {
  const uint32_t host_n = ae->tone_curve_point_num;
  // Held to 1..257, so n - 1 is a valid index and the loop below stays inside the arrays. The
  // clamped count is the one stored in the record.
  const int32_t n = host_n < 1u ? 1 : (host_n > 257u ? KVLLITE_PIPE_TONE_POINTS : static_cast<int32_t>(host_n));
  p->tone_curve_point_num = n;
  p->tone_curve_dt_idx = ae->tone_curve_dt_idx;
  p->tone_curve_mt_idx = ae->tone_curve_mt_idx;
  p->tone_curve_bt_idx = ae->tone_curve_bt_idx;

  const bool endpoint = ltm != nullptr && ltm->ltm_endpoint_en == 1u;
  // max_x has to be final before the loop, because the gamma x of each point is computed relative
  // to it. It is the curve's own last x unless the LTM stage sets its endpoint switch, and it
  // replaces a max_x written by the bypass step.
  p->max_x = ae->tone_curve_x[n - 1];
  if (endpoint) {
    KVL_LOGCN(cmn, fn, "ltm_endpoint_en.\n");
    p->max_x = ltm->max_x;
  }
  const int32_t max_x = p->max_x;
  for (int32_t i = 0; i < n; ++i) {
    p->tone_curve_lnr_x[i] = ae->tone_curve_x[i];
    p->tone_curve_lnr_y[i] = ae->tone_curve_y[i];
    // Only x depends on max_x; y is converted on the fixed 4095 scale.
    p->tone_curve_gma_x[i] = gamma_curve_x(ae->tone_curve_x[i], max_x);
    p->tone_curve_gma_y[i] = gamma_code_4095(ae->tone_curve_y[i]);
  }
  // Moves the last point onto the LTM end. It runs after the loop, which would otherwise write the
  // curve's own last x over it.
  if (endpoint) {
    p->tone_curve_lnr_x[n - 1] = ltm->max_x;
    p->tone_curve_gma_x[n - 1] = kvllite_gamma_gx(ltm->max_x, p->max_x);
  }

  const int32_t d = p->tone_curve_dt_idx;
  const int32_t m = p->tone_curve_mt_idx;
  const int32_t b = p->tone_curve_bt_idx;
  int32_t gx[3];
  int32_t gy[3];
  int32_t lx[3];
  int32_t ly[3];
  // An index outside the curve (0, negative or past its 257 points) cannot
  // select an anchor: the anchors then come from the curve's level crossings.
  if (!anchor_index_usable(d) || !anchor_index_usable(m) || !anchor_index_usable(b)) {
    KVL_LOGCN(cmn, fn, "cae curve mode warrning! tone curve idx is 0, please check tone curve idx.\n");
    // Unlike n, a count of 0 stays 0 here. The search then finds no crossing and returns the
    // levels 409, 1842 and 3071 themselves as anchors.
    const int32_t host_points = host_n > 257u ? KVLLITE_PIPE_TONE_POINTS : static_cast<int32_t>(host_n);
    curve_inverse_at_levels(ae->tone_curve_x, ae->tone_curve_y, host_points, lx, ly);
    for (int32_t k = 0; k < 3; ++k) {
      gx[k] = kvllite_gamma_gx(lx[k], p->max_x);
      gy[k] = kvllite_gamma_gy(ly[k]);
    }
  } else {
    // The gamma and linear anchors are taken from the same curve points, so the two sets describe
    // the same three places on the curve.
    const int32_t idx[3] = {d, m, b};
    for (int32_t k = 0; k < 3; ++k) {
      gx[k] = p->tone_curve_gma_x[idx[k]];
      gy[k] = p->tone_curve_gma_y[idx[k]];
      lx[k] = p->tone_curve_lnr_x[idx[k]];
      ly[k] = p->tone_curve_lnr_y[idx[k]];
    }
  }
  // The curve supplies one set of anchors, so background and foreground get the same values, and
  // whatever the earlier steps wrote to them is replaced.
  set_anchors_gamma(p, gx, gy);
  set_bg_gamma(p, gx, gy);
  set_anchors_linear(p, lx, ly);
  set_bg_linear(p, lx, ly);

  if (kvllite_log_gate_open()) {
    KVL_LOGCN(cmn, fn, "cae curve mode aepipe_in. tone_curve_point_num: %u, dt_idx: %d, mt_idx: %d, bt_idx: %d\n", host_n,
             ae->tone_curve_dt_idx, ae->tone_curve_mt_idx, ae->tone_curve_bt_idx);
    KVL_LOGCN(cmn, fn,
             "[precheck_preprocess_pipe] cae curve mode out_pipe. tone_curve_point_num: %d, dt_idx: %d, mt_idx: %d, "
             "bt_idx: %d, max_x: %d\n",
             p->tone_curve_point_num, d, m, b, p->max_x);
    kvllite_values_text_t t;
    // Prints at most the first seven points, fewer if the curve is shorter.
    const int32_t first = n < 7 ? n : 7;
    KVL_LOGCN(cmn, fn, "cae curve mode aepipe_in. tone_curve_x: %s\n", kvllite_fmt_i32(&t, ae->tone_curve_x, first));
    KVL_LOGCN(cmn, fn, "cae curve mode aepipe_in. tone_curve_y: %s\n", kvllite_fmt_i32(&t, ae->tone_curve_y, first));
    KVL_LOGCN(cmn, fn, "cae curve mode out_pipe. tone_curve_lnr_x: %s\n", kvllite_fmt_i32(&t, p->tone_curve_lnr_x, first));
    KVL_LOGCN(cmn, fn, "cae curve mode out_pipe. tone_curve_lnr_y: %s\n", kvllite_fmt_i32(&t, p->tone_curve_lnr_y, first));
    KVL_LOGCN(cmn, fn, "cae curve mode out_pipe. tone_curve_gma_x: %s\n", kvllite_fmt_i32(&t, p->tone_curve_gma_x, first));
    KVL_LOGCN(cmn, fn, "cae curve mode out_pipe. tone_curve_gma_y: %s\n", kvllite_fmt_i32(&t, p->tone_curve_gma_y, first));
    KVL_LOGCN(cmn, fn,
             "cae curve mode out_pipe. dark_tone_lnr: %d, mid_tone_lnr: %d, bright_tone_lnr: %d, dark_tone_th_lnr: %d, "
             "mid_tone_th_lnr: %d, bright_tone_th_lnr: %d\n",
             p->dark_tone_lnr, p->mid_tone_lnr, p->bright_tone_lnr, p->dark_tone_th_lnr, p->mid_tone_th_lnr,
             p->bright_tone_th_lnr);
    KVL_LOGCN(cmn, fn,
             "cae curve mode out_pipe. dark_tone: %d, mid_tone: %d, bright_tone: %d, dark_tone_th: %d, mid_tone_th: "
             "%d, bright_tone_th: %d\n",
             p->dark_tone, p->mid_tone, p->bright_tone, p->dark_tone_th, p->mid_tone_th, p->bright_tone_th);
  }
}

// Replaces the gamma anchors by the host's own. With evc_curve_enable at 0 the metering scales bin
// positions directly instead of going through the axes. Setting ctrl_enable to 1 also takes the
// record out of the curve mode that an earlier step may have chosen. The linear anchors are not
// changed.
void overwrite_custom(const kvllite_if4_custom_t* cu, kvllite_prepro_pipe_t* p) {
  p->evc_curve_enable = 0;
  std::memcpy(p->ltm_x_axis, KVLLITE_LINEAR_LTM_X_AXIS, sizeof(p->ltm_x_axis));
  p->ctrl_enable = 1;
  p->max_x = kFullScale;
  int32_t x[3];
  int32_t y[3];
  for (int32_t k = 0; k < 3; ++k) {
    x[k] = kvllite_gamma_g4096(cu->custom_anchor_x[k]);
    y[k] = kvllite_gamma_g4096(cu->custom_anchor_y[k]);
  }
  set_anchors_gamma(p, x, y);
  set_bg_gamma(p, x, y);
}

void log_summary(const kvllite_cmn_t* cmn, const kvllite_prepro_pipe_t* p) {
  // The name is fixed to the newer entry, since only kvllite_if4_pipe_calc prints this summary. It
  // does so after the last overwrite, so the lines show the final values.
  const char* fn = entry_name(false);
  KVL_LOGCN(cmn, fn,
           "[lnr][precheck_preprocess_pipe] tone_lnr: %d %d %d, tone_th_lnr: %d %d %d, tone_bg_lnr: %d %d %d, "
           "tone_th_bg_lnr: %d %d %d\n",
           p->dark_tone_lnr, p->mid_tone_lnr, p->bright_tone_lnr, p->dark_tone_th_lnr, p->mid_tone_th_lnr,
           p->bright_tone_th_lnr, p->tone_bg_lnr[0], p->tone_bg_lnr[1], p->tone_bg_lnr[2], p->tone_th_bg_lnr[0],
           p->tone_th_bg_lnr[1], p->tone_th_bg_lnr[2]);
  KVL_LOGCN(cmn, fn,
           "[gma][precheck_preprocess_pipe] tone: %d %d %d, tone_th: %d %d %d, tone_bg: %d %d %d, tone_th_bg: %d %d "
           "%d, max_x: %d, ctrl_enable: %d, evc_curve_enable: %d\n",
           p->dark_tone, p->mid_tone, p->bright_tone, p->dark_tone_th, p->mid_tone_th, p->bright_tone_th,
           p->dark_tone_bg, p->mid_tone_bg, p->bright_tone_bg, p->dark_tone_th_bg, p->mid_tone_th_bg,
           p->bright_tone_th_bg, p->max_x, p->ctrl_enable, p->evc_curve_enable);
}

// Steps shared by both families after the history shift. older: the older
// family's differences (no real_gct_gma/cae_curve_6p_en, bypass by the flow
// word only).
void pipe_steps(const kvllite_cmn_t* cmn, const kvllite_ae_pipe_t* ae, const kvllite_ltm_pipe_t* ltm,
                kvllite_prepro_pipe_t* p, const kvllite_flow_info_t* flow, bool older) {
  const char* fn = entry_name(older);
  if (ae != nullptr) copy_ae_words(fn, cmn, ae, p);
  KVL_LOGCN(cmn, fn, "pre_evc_curve_enable:%d\n", p->pre_evc_curve_enable);
  log_axis(fn, cmn, "pre_ltm_x_axis", p->pre_ltm_x_axis, KVLLITE_LTM_AXIS_POINTS);

  // With an exposure pipe but no LTM pipe there is no new axis, so the curve switch is cleared.
  // With neither pipe, the switch and the axis keep last frame's values.
  if (ltm == nullptr) {
    if (ae != nullptr) {
      p->evc_curve_enable = 0;
      KVL_LOGCN(cmn, fn, "evc_curve_enable:%d\n", p->evc_curve_enable);
    } else if (older) {
      KVL_LOGCN(cmn, fn, "Warning: both aepipe and ltmpipe are null\n");
    }
  } else {
    copy_ltm_words(cmn, ltm, p, older);
  }

  KVL_LOGCN(cmn, fn, "max_x:%d\n", p->max_x);
  KVL_LOGCN(cmn, fn, "ctrl_enable:%d, anchor_mid:%d, anchor_mid_linear:%d\n", p->ctrl_enable, p->anchor_mid,
           p->anchor_mid_linear);
  log_axis(fn, cmn, "ltm_curve", p->ltm_curve, KVLLITE_PIPE_CURVE17);
  log_axis(fn, cmn, "ltm_x_axis", p->ltm_x_axis, KVLLITE_LTM_AXIS_POINTS);

  // What follows needs the exposure pipe, so an LTM pipe alone ends here with its words copied and
  // no overwrite applied.
  if (ae == nullptr) return;

  // The simulation hint can force the bypass for the newer family only; the older one follows the
  // flow word alone.
  const uint32_t force = older ? 0u : cmn->sim_use_hint[KVLLITE_SIM_FORCE_BYPASS_LTM];
  if (flow->is_bypass_ltm == 1u || force == 1u) {
    if (older) {
      KVL_LOGCN(cmn, fn, "is_bypass_ltm mode, overwriting ltm pipe info to linear.\n");
    } else {
      KVL_LOGCN(cmn, fn, "overwrite mode 1: is_bypass_ltm mode %d %d, overwriting ltm pipe info to linear.\n",
               flow->is_bypass_ltm, force);
    }
    overwrite_bypass_ltm(ae, p);
    KVL_LOGCN(cmn, fn, "max_x:%d\n", p->max_x);
    KVL_LOGCN(cmn, fn, "linear ltm evc_curve_enable: %d is_bypass_ltm\n", p->evc_curve_enable);
    log_axis(fn, cmn, "ltm_x_axis", p->ltm_x_axis, KVLLITE_LTM_AXIS_POINTS);
  }

  // Placed after the bypass so that, when both apply, the anchors and max_x come from the tone
  // curve while the linear axis of the bypass stays.
  if (ae->ctrl_enable == static_cast<uint32_t>(kCtrlCaeCurve)) cae_curve_mode(fn, cmn, ae, ltm, p);

  KVL_LOGCN(cmn, fn, "AE pipe available. %d/%d,%d,%d\n", p->ctrl_enable, p->tone_curve_dt_idx, p->tone_curve_mt_idx,
           p->tone_curve_bt_idx);
  // For the older family this reads 0, because the copied bytes stop just before ae_face_stat and
  // the local structure was zero-filled.
  p->ae_face_stat = ae->ae_face_stat;
  for (int32_t k = 0; k < 3; ++k) {
    p->ae_face_r[k] = ae->ae_face_r[k];
    p->ae_face_g[k] = ae->ae_face_g[k];
    p->ae_face_b[k] = ae->ae_face_b[k];
  }
  KVL_LOGCN(cmn, fn, "[precheck_preprocess_pipe] ctrl_en:%d FaceStat: %u, R: %d %d %d, G: %d %d %d, B: %d %d %d\n",
           p->ctrl_enable, p->ae_face_stat, p->ae_face_r[0], p->ae_face_r[1], p->ae_face_r[2], p->ae_face_g[0],
           p->ae_face_g[1], p->ae_face_g[2], p->ae_face_b[0], p->ae_face_b[1], p->ae_face_b[2]);
}

// Must run once per frame and before any new word is written, or the history would receive this
// frame's values. The metering compares these pre_ fields with the current ones.
void shift_history(kvllite_prepro_pipe_t* p, bool older) {
  // The oldest slot is filled first, since the next copy overwrites its source. With frame 1's
  // axis in pre and frame 2's as current, the shift before frame 3 leaves frame 1 in prepre and
  // frame 2 in pre.
  std::memcpy(p->prepre_ltm_x_axis, p->pre_ltm_x_axis, sizeof(p->prepre_ltm_x_axis));
  std::memcpy(p->pre_ltm_x_axis, p->ltm_x_axis, sizeof(p->pre_ltm_x_axis));
  if (older) p->prepre_evc_curve_enable = p->pre_evc_curve_enable;
  p->pre_evc_curve_enable = p->evc_curve_enable;
  p->pre_tone_mode = p->tone_mode;
}

}  // namespace

// Finds the x at which a curve passes each of three rising levels. The position i is kept from one
// level to the next, so the search goes forward only, and one steep segment can serve several
// levels.
void curve_inverse_at_levels(const int32_t* x, const int32_t* y, int32_t n, int32_t out_x[3], int32_t out_level[3]) {
  // A crossing needs two points, so a count of 1 or less gives the levels themselves as x.
  const int32_t pts = n > KVLLITE_PIPE_TONE_POINTS ? KVLLITE_PIPE_TONE_POINTS : n;
  int32_t i = 0;
  bool lost = false;
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t level = kInverseLevels[k];
    out_level[k] = level;
    out_x[k] = level;
    if (lost) continue;
    bool found = false;
    for (; i + 1 < pts; ++i) {
      // Only a rising or flat segment matches; one where the curve falls through the level is
      // passed over.
      if (y[i] <= level && level <= y[i + 1]) {
        found = true;
        break;
      }
    }
    if (!found) {
      // A curve that never reaches this level leaves it and every later one
      // at the level itself.
      lost = true;
      continue;
    }
    // A flat segment lying on the level would divide by zero below, so its left end is taken.
    if (y[i + 1] == y[i]) {
      out_x[k] = x[i];
    } else {
      // Unsigned 64-bit, half-divisor rounding, as the anchors were tuned.
      // The differences are taken on the unsigned words, so host points that
      // span more than the 32-bit range wrap instead of overflowing.
      const auto udiff = [](int32_t a, int32_t b) {
        return static_cast<uint64_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
      };
      const uint64_t dx = udiff(x[i + 1], x[i]);
      const uint64_t dl = udiff(level, y[i]);
      const uint64_t dy = udiff(y[i + 1], y[i]);
      // With x from 1000 to 1200, y from 1800 to 1900 and the level 1842, dx is 200, dl 42 and dy
      // 100. That gives (8400 + 50) / 100 = 84, and so x = 1084.
      out_x[k] = static_cast<int32_t>(static_cast<uint32_t>(x[i]) + static_cast<uint32_t>((dx * dl + dy / 2) / dy));
    }
  }
}

// Nothing to prepare: the history is kept in the output record, and the calc entry does not use
// its state.
void kvllite_if4_pipe_init(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/,
                           kvllite_flow_info_t* /*flow*/) {}

void kvllite_if4_pipe_calc(kvllite_cmn_t* cmn, void* /*state*/, void** in, void** out, kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  kvllite_prepro_pipe_t* p = out != nullptr ? static_cast<kvllite_prepro_pipe_t*>(out[0]) : nullptr;
  if (p == nullptr || flow == nullptr) {
    KVL_LOGC(cmn, "missing pipe record or flow information, pipe unchanged\n");
    return;
  }
  // No history shift happens on this path, so the previous-frame fields stay as they are. The
  // default axis written here becomes the previous axis at the next valid frame.
  if (flow->flow_enum == KVLLITE_FLOW_BYPASS || flow->is_pipe_invalid != 0) {
    KVL_LOGC(cmn, "is_pipe_invalid: 1, flow off, but also set prepro pipe out as default value.\n");
    write_invalid_defaults(p);
    return;
  }
  // Slot 0 is the exposure pipe, slot 1 the LTM pipe and slot 2 the custom anchors. The array and
  // each slot may be null on their own, and a null one counts as not supplied.
  const auto* ae_item = in != nullptr ? static_cast<const kvllite_if4_aepipe_item_t*>(in[0]) : nullptr;
  const auto* ltm_item = in != nullptr ? static_cast<const kvllite_if4_ltmpipe_item_t*>(in[1]) : nullptr;
  const auto* custom = in != nullptr ? static_cast<const kvllite_if4_custom_t*>(in[2]) : nullptr;
  // Left uninitialised because read_pipe zero-fills them when it needs them. They stay in this
  // scope because ae and ltm may point into them until the end of the call.
  kvllite_ae_pipe_t ae_local;
  kvllite_ltm_pipe_t ltm_local;
  const kvllite_ae_pipe_t* ae = ae_item != nullptr ? read_pipe(ae_item->pipe, ae_item->size, &ae_local) : nullptr;
  const kvllite_ltm_pipe_t* ltm =
      ltm_item != nullptr ? read_pipe(ltm_item->pipe, ltm_item->size, &ltm_local) : nullptr;

  KVL_LOGC(cmn, "aepipe: %p ltmpipe: %p\n", static_cast<const void*>(ae), static_cast<const void*>(ltm));
  shift_history(p, false);
  KVL_LOGC(cmn, "pre_evc_curve_enable:%d\n", p->pre_evc_curve_enable);
  log_axis(__func__, cmn, "pre_ltm_x_axis", p->pre_ltm_x_axis, KVLLITE_LTM_AXIS_POINTS);

  pipe_steps(cmn, ae, ltm, p, flow, false);

  // Runs after the shared steps so that the custom anchors win over the bypass and curve results.
  // Both the structure and the flow flag are required.
  if (custom != nullptr && flow->is_p2only_and_globalonly == 1u) {
    KVL_LOGC(cmn,
             "overwrite mode 2: is_custom_anchor_point mode, overwriting prepro pipe output info to custom anchor and "
             "do global only.\n");
    overwrite_custom(custom, p);
  }
  log_summary(cmn, p);
  KVL_BANNER_END();
}

void adaptor_pipe_init(kvllite_cmn_t* /*cmn*/, void* state, void** /*in*/, void** /*out*/,
                       kvllite_flow_info_t* /*flow*/) {
  // Clears two 32-bit words, so a non-null state must have at least 8 bytes.
  if (state != nullptr) std::memset(state, 0, 2 * sizeof(uint32_t));
}

void adaptor_pipe_calc(kvllite_cmn_t* cmn, void* /*state*/, void** in, void** out, kvllite_flow_info_t* flow) {
  // On a bypass flow the record stays as it was, history included, whereas the newer entry writes
  // its defaults.
  if (flow == nullptr || flow->flow_enum == KVLLITE_FLOW_BYPASS) return;
  kvllite_prepro_pipe_t* p = out != nullptr ? static_cast<kvllite_prepro_pipe_t*>(out[0]) : nullptr;
  if (p == nullptr) {
    KVL_LOGC(cmn, "missing pipe record, pipe unchanged\n");
    return;
  }
  adaptor_pipe_action_normal(cmn, in != nullptr ? in[0] : nullptr, in != nullptr ? in[1] : nullptr, p, flow);
}

// p is used without a check, so it must not be null; adaptor_pipe_calc tests it before calling.
// flow is read as soon as there is an exposure pipe.
void adaptor_pipe_action_normal(kvllite_cmn_t* cmn, const void* ae_pair, const void* ltm_pair,
                                kvllite_prepro_pipe_t* p, const kvllite_flow_info_t* flow) {
  const auto* aep = static_cast<const kvllite_if3_pipe_in_t*>(ae_pair);
  const auto* ltp = static_cast<const kvllite_if3_pipe_in_t*>(ltm_pair);
  // Zero-filled local structures of the full sizes: the words the older
  // hosts do not know read 0.
  kvllite_ae_pipe_t ae_local{};
  kvllite_ltm_pipe_t ltm_local{};
  const kvllite_ae_pipe_t* ae = nullptr;
  const kvllite_ltm_pipe_t* ltm = nullptr;
  if (aep == nullptr || aep->pipe == nullptr) {
    KVL_LOGC(cmn, "aepipe null\n");
  } else {
    // A positive size below the limit copies just that many bytes, and the rest of the zero-filled
    // local stays 0. A size of 0 or less, or one at the limit or above, copies up to the limit and
    // no further.
    if (aep->size > 0 && static_cast<std::size_t>(aep->size) < KVLLITE_AE_PIPE_COPY_BYTES) {
      std::memcpy(&ae_local, aep->pipe, static_cast<std::size_t>(aep->size));
    } else {
      copy_ae_pipe(&ae_local, static_cast<const kvllite_ae_pipe_t*>(aep->pipe));
    }
    ae = &ae_local;
  }
  if (ltp == nullptr || ltp->pipe == nullptr) {
    KVL_LOGC(cmn, "ltmpipe null\n");
  } else {
    if (ltp->size > 0 && static_cast<std::size_t>(ltp->size) < KVLLITE_LTM_PIPE_COPY_BYTES) {
      std::memcpy(&ltm_local, ltp->pipe, static_cast<std::size_t>(ltp->size));
    } else {
      copy_ltm_pipe(&ltm_local, static_cast<const kvllite_ltm_pipe_t*>(ltp->pipe));
    }
    ltm = &ltm_local;
  }
  KVL_LOGC(cmn, "pipe:%p\n", aep != nullptr ? aep->pipe : nullptr);
  shift_history(p, true);
  KVL_LOGC(cmn, "pre_evc_curve_enable:%d\n", p->pre_evc_curve_enable);
  log_axis(__func__, cmn, "pre_ltm_x_axis", p->pre_ltm_x_axis, KVLLITE_LTM_AXIS_POINTS);
  // Set before the shared steps because copy_ae_words prints pipe_size. Without an exposure pipe
  // these words keep last frame's values. aep is known to be non-null whenever ae is set.
  if (ae != nullptr) {
    p->pipe_size = aep->size;
    p->pipe_face_word_v3 = ae->pipe_face_word;
    p->ai_tone_en = static_cast<int32_t>(ae->ai_tone_en);
  }
  pipe_steps(cmn, ae, ltm, p, flow, true);
  log_axis(__func__, cmn, "[precheck_preprocess_pipe] ltm_curve", p->ltm_curve, KVLLITE_PIPE_CURVE17);
}

// The older family's hosts know the pipe structures only up to these words;
// the words behind them (face colour statistics, the LTM endpoint switches)
// stay as the destination holds them.
void copy_ae_pipe(kvllite_ae_pipe_t* dst, const kvllite_ae_pipe_t* src) {
  if (dst == nullptr || src == nullptr) return;
  std::memcpy(dst, src, KVLLITE_AE_PIPE_COPY_BYTES);
}

// Stops just before cae_curve_6p_en, which is why copy_ltm_words leaves that word alone for the
// older family.
void copy_ltm_pipe(kvllite_ltm_pipe_t* dst, const kvllite_ltm_pipe_t* src) {
  if (dst == nullptr || src == nullptr) return;
  std::memcpy(dst, src, KVLLITE_LTM_PIPE_COPY_BYTES);
}
