/*
 * Estimates mean brightness in linear light before and after the tone curves, for a grid of blocks
 * and for the whole picture. Each block's histogram passes bin by bin through two curve gains, is
 * raised to the display gamma and averaged by pixel weight. The before pass feeds identity curves
 * through the same path, so both results carry the same kind of rounding. The entry point taking
 * the handle runs only while its log switch is on and prints its results; the others write them to
 * the caller's record. A flag carried down to the bin arithmetic selects the variant.
 */
#include "dump/apl_estimate.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "dump/if4_places.h"
#include "platform/fixed_point.h"
#include "platform/histogram.h"
#include "platform/interp.h"
#include "platform/log.h"

namespace {

constexpr int kAxisPoints = 129;
constexpr int kBinsMax = 33;         // capacity of the statistics record's bin arrays
constexpr int kHwKnotsMax = 33;      // capacity of the hardware axis and of a block curve
constexpr int32_t kCodeMax = 4095;   // largest 12-bit code
// Gains are fixed point with 10 fraction bits, so 1024 means a gain of 1.
constexpr int32_t kQ10 = 1024;
constexpr double kGamma = 2.2;       // display gamma the statistics are coded in
// Held as int64_t so that the rounding and division of the block sums stay in 64 bits.
constexpr int64_t kBlocks = KVLLITE_APL_BLK_ROWS * KVLLITE_APL_BLK_COLS;
// A word index into the common tuning block, not a byte offset.
constexpr uint32_t kSmoothSpeedWord = 7291u;  // TemporalSmoothSpeed of the common tuning block
constexpr int32_t kAlgoVerSerial = 3000006;
constexpr int32_t kAlgoVerParallel = 4027016;
constexpr const char* kName = "est_kvl_bplu_apl_lnr";

// The 129-point axis: step 32, last point 4095.
struct Axis129 {
  int32_t v[kAxisPoints];
  // The loop stops at 4064 (32 * 127); the last knot is set apart because 32 * 128 would be 4096,
  // one past the largest code. The last segment is therefore 31 wide.
  Axis129() {
    for (int i = 0; i < kAxisPoints - 1; ++i) v[i] = 32 * i;
    v[kAxisPoints - 1] = kCodeMax;
  }
};

// Needs count of at least 1, which bin_sum checks. Clamping idx to 0 below and catching count - 1
// above keeps idx + 1 inside both arrays; a curve with a single knot is constant.
int32_t curve_at(const int32_t* xs, const int32_t* ys, int32_t count, int32_t idx, int32_t x) {
  // A level past the last knot takes the last knot's value.
  if (idx < 0) idx = 0;
  if (idx >= count - 1) return ys[count - 1];
  return interp_int(xs[idx], xs[idx + 1], ys[idx], ys[idx + 1], x);
}

// One bin's gamma-coded level after both gains; nullopt-like flag for a bin
// that is skipped (level 0).
int64_t gained_level(const kvllite_apl_bin_sum_in_t* in, int k, int32_t x, bool v3) {
  // The indices were found on the same x axes beforehand, so each bin costs two interpolations and
  // no search.
  const int32_t a = curve_at(in->curve_a_x, in->curve_a_y, in->curve_a_count, in->curve_a_idx[k], x);
  const int32_t b = curve_at(in->curve_b_x, in->curve_b_y, in->curve_b_count, in->curve_b_idx[k], x);
  // x is a divisor here, so callers must drop bins of level 0 first. Example with x = 1000, a =
  // 1200, b = 900: ga = 1228 and gb = 921, then 921000 / 1024 = 899 and 899 * 1228 / 1024 = 1078,
  // slightly under the exact 1080 because every step truncates.
  const int64_t ga = kvllite_mul_sat64(a, kQ10) / x;
  const int64_t gb = kvllite_mul_sat64(b, kQ10) / x;
  // The two forms differ only for negative products: division truncates toward zero, while the
  // shift rounds down, so -1 gives 0 here and -1 below.
  if (v3) return kvllite_mul_sat64(kvllite_mul_sat64(gb, x) / kQ10, ga) / kQ10;
  return kvllite_mul_sat64(kvllite_mul_sat64(gb, x) >> 10, ga) >> 10;
}

// A double that would not fit the 64-bit sum holds it at its bound.
int64_t to_i64(double v) {
  // Just under 2^63; converting a double beyond the int64_t range is undefined, so the bounds are
  // tested before the cast.
  constexpr double kLimit = 9.2e18;
  // Only NaN differs from itself, and it counts as no light.
  if (!(v == v)) return 0;
  if (v >= kLimit) return static_cast<int64_t>(kLimit);
  if (v <= -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(v);
}

// Weighted mean of the linear level, rounded to nearest. Example: weight 3 at output level 4095
// and weight 1 at black give s = 12285 and w_sum = 4, so (12285 + 2) / 4 = 3071.
int32_t bin_sum(const kvllite_apl_bin_sum_in_t* in, bool v3) {
  // Empty input yields 0, and a curve without knots is refused because curve_at reads its last
  // one.
  if (in == nullptr || in->bin_count < 1 || in->curve_a_count < 1 || in->curve_b_count < 1) return 0;
  int64_t s = 0;
  int64_t w_sum = 0;
  for (int k = 0; k < in->bin_count; ++k) {
    const int32_t x = in->bin_level[k];
    const int32_t w = in->bin_weight[k];
    // Such a bin leaves the mean entirely, its weight included, unlike a bin that the curves bring
    // down to black.
    if (x == 0) continue;
    const int64_t y = gained_level(in, k, x, v3);
    // Added before the black test so that darkened pixels still pull the mean down.
    w_sum += w;
    // A level at or below black adds no light but keeps its pixels' weight.
    if (y <= 0) continue;
    double p = 0.0;
    if (v3) {
      // This variant divides in double and truncates each bin's share before adding it.
      p = std::pow(static_cast<double>(y) / 4095.0, kGamma);
      s += to_i64(p * 4095.0 * static_cast<double>(w));
    } else {
      // Here the quotient is rounded to float before the power, and the running sum is added in
      // double before truncation, so the last digit can differ from the other variant.
      const float f = static_cast<float>(y) / 4095.0f;
      p = std::pow(static_cast<double>(f), kGamma);
      s = to_i64(p * 4095.0 * static_cast<double>(w) + static_cast<double>(s));
    }
  }
  // Reached when every bin was skipped or carried no pixels; prevents a division by zero.
  if (w_sum == 0) return 0;
  const int64_t half = v3 ? w_sum / 2 : (w_sum >> 1);
  return kvllite_sat_i32((s + half) / w_sum);
}

// Appends at *len. snprintf returns the length it wanted to write, so *len can pass cap after a
// truncated value; the loop test then stops before cap - *len could wrap, and the caller must
// clamp *len before using it.
void print_values(char* buf, size_t cap, size_t* len, const int32_t* v, int n) {
  for (int i = 0; i < n && *len < cap; ++i) {
    const int r = std::snprintf(buf + *len, cap - *len, i == 0 ? "%4d" : ", %4d", v[i]);
    if (r < 0) return;
    *len += static_cast<size_t>(r);
  }
}

void debug_line(const kvllite_cmn_t* cmn, int line, const char* label, const int32_t* v, int n) {
  if (!kvllite_log_gate_open() || cmn == nullptr) return;
  char buf[2048];
  size_t len = 0;
  // Four bytes are held back, which leaves room for the terminator even when len is clamped to the
  // full capacity.
  print_values(buf, sizeof(buf) - 4, &len, v, n);
  if (len > sizeof(buf) - 4) len = sizeof(buf) - 4;
  buf[len] = '\0';
  KVL_PRINT_SLOT0("[%s][%u][%lu][%lu][%d] %s%s\n\n", kName, static_cast<unsigned>(cmn->cam_id),
                  static_cast<unsigned long>(cmn->user_id), static_cast<unsigned long>(cmn->mw_req_num), line, label,
                  buf);
}

// Steps shared by both families: indices once, then the before and after
// means of all 108 blocks.
void estimate(const kvllite_cmn_t* cmn, const kvllite_prepro_stat_t* stat, const uint32_t* kc129,
              const kvllite_bce_blk_curves_t* curves, kvllite_if3_apl_out_t* out, bool v3) {
  // Built once on the first call and only read afterwards.
  static const Axis129 kAxis;
  int32_t axis[kAxisPoints];
  std::memcpy(axis, kAxis.v, sizeof(axis));
  // Compared as unsigned before the cast, so a huge bin count becomes 33 and not a negative
  // number.
  const int32_t bins = static_cast<int32_t>(stat->fwbce_curve_bin_num < static_cast<uint32_t>(kBinsMax)
                                                ? stat->fwbce_curve_bin_num
                                                : static_cast<uint32_t>(kBinsMax));
  // Clamped at both ends, since the cast may turn a large count negative; 0 makes every block
  // result 0 further down.
  int32_t hw_n = static_cast<int32_t>(cmn->m_hw_related.knot_count);
  if (hw_n > kHwKnotsMax) hw_n = kHwKnotsMax;
  if (hw_n < 0) hw_n = 0;
  int32_t hw_x[kHwKnotsMax];
  // The hardware knots in 12-bit codes: 0, 256, ..., 4096 (platform 800: step 128).
  for (int i = 0; i < kHwKnotsMax; ++i) hw_x[i] = static_cast<int32_t>(cmn->m_hw_related.y[i]);
  int32_t levels[kBinsMax] = {};
  for (int i = 0; i < bins; ++i) levels[i] = static_cast<int32_t>(stat->bce_coarse_hist_x[i]);
  int32_t idx_a[kBinsMax] = {};
  int32_t idx_b[kBinsMax] = {};
  // Levels and axes are common to all blocks and to both passes, so one search per axis serves
  // every block.
  find_bin_index_array(levels, bins, axis, kAxisPoints, idx_a);
  find_bin_index_array(levels, bins, hw_x, hw_n, idx_b);

  // This copy and the next exist for the debug lines only; the estimate itself reads the block
  // histograms.
  int32_t glb[kAxisPoints];
  for (int i = 0; i < kAxisPoints; ++i) glb[i] = static_cast<int32_t>(stat->gtm_luma_hist_1[i]);
  debug_line(cmn, __LINE__, "GLB HIST: ", glb, kAxisPoints);
  int32_t loc[17];
  for (int i = 0; i < 17; ++i) loc[i] = static_cast<int32_t>(stat->bce_detail_hist[0][0][i]);
  debug_line(cmn, __LINE__, "LOC HIST[0,0] ", loc, 17);

  // ay is read on the 129-point axis and by on the hardware knots, so by must hold at least hw_n
  // values. The level and index arrays are shared by reference; only the weights are refilled per
  // block.
  auto block = [&](int r, int c, const int32_t* ay, const int32_t* by) {
    int32_t weight[kBinsMax] = {};
    for (int i = 0; i < bins; ++i) weight[i] = static_cast<int32_t>(stat->bce_detail_hist[r][c][i]);
    const kvllite_apl_bin_sum_in_t b{levels, weight, bins, axis, ay, kAxisPoints, idx_a, hw_x, by, hw_n, idx_b};
    return v3 ? est_kvl_bplu_apl_bin_sum_v3(&b) : est_kvl_bplu_apl_bin_sum(&b);
  };
  int64_t sum = 0;
  for (int r = 0; r < KVLLITE_APL_BLK_ROWS; ++r) {
    for (int c = 0; c < KVLLITE_APL_BLK_COLS; ++c) {
      // Each axis serves as its own curve, so both gains are about 1 and the result is the
      // brightness before tone mapping.
      out->before_block_apl[r][c] = hw_n > 0 ? block(r, c, axis, hw_x) : 0;
      sum += out->before_block_apl[r][c];
    }
  }
  // Adding half the divisor rounds to nearest: with 108 blocks a sum of 10000 gives 10054 / 108 =
  // 93.
  out->before_apl = kvllite_sat_i32((sum + kBlocks / 2) / kBlocks);

  int32_t kc[kAxisPoints];
  for (int i = 0; i < kAxisPoints; ++i) kc[i] = static_cast<int32_t>(kc129[i]);
  debug_line(cmn, __LINE__, "KC: ", kc, kAxisPoints);
  debug_line(cmn, __LINE__, "BCE[0,0] ", curves->curve[0][0], 17);
  sum = 0;
  for (int r = 0; r < KVLLITE_APL_BLK_ROWS; ++r) {
    for (int c = 0; c < KVLLITE_APL_BLK_COLS; ++c) {
      // The same bins again, now with the one KC curve shared by all blocks and the block's own
      // curve.
      out->after_block_apl[r][c] = hw_n > 0 ? block(r, c, kc, curves->curve[r][c]) : 0;
      sum += out->after_block_apl[r][c];
    }
  }
  out->after_apl = kvllite_sat_i32((sum + kBlocks / 2) / kBlocks);
}

// The switch is tested per line, so turning it off midway silences the rest. __VA_OPT__ drops the
// comma for a line without arguments.
#define PLU_LINE(fmt, ...)                                           \
  do {                                                               \
    if (kvllite_g_log_plu.load(std::memory_order_relaxed) != 0u)     \
      KVL_PRINT_SLOT0(fmt __VA_OPT__(, ) __VA_ARGS__);               \
  } while (0)

// A template so that one body serves both controller blocks; Ctrl must provide stat, kc_tpf, tpf,
// pipe and fd.
template <typename Ctrl>
void estimate_and_print(kvllite_if4_places_t* h, Ctrl* c) {
  kvllite_if3_apl_out_t apl;
  std::memset(&apl, 0, sizeof(apl));
  estimate(&h->cmn, &c->stat, c->kc_tpf.kc, &c->tpf[0], &apl, false);
  const int cam = static_cast<int>(h->cmn.cam_id);
  const kvllite_if4_calc_flow_t& fl = h->calcdip_in_flow;
  const kvllite_if4_ae_t& ae = h->calcdip_in_ae;
  const kvllite_if4_crop_t& crop = h->calcdip_in_crop;
  const unsigned long req = static_cast<unsigned long>(fl.mw_req_num);
  PLU_LINE("[PLU][Tone] sensor_index:%d KvlAplReqNum(mw):%lu KvlAplReqNum(ae):%d KvlAplMagNum(ae):%d "
           "BeforeKvlApl:%d KvlApl:%d\n",
           cam, req, static_cast<int>(ae.req_num), static_cast<int>(ae.mag_num), apl.before_apl, apl.after_apl);
  const kvllite_prop_info_t* info = h->cmn.m_kvllite_prop_info;
  // A nonzero autover_luma keeps only the summary line above; without a configuration record
  // everything is printed.
  if (info != nullptr && info->autover_luma != 0) return;
  const kvllite_prepro_pipe_t& p = c->pipe;
  PLU_LINE("[PLU][AE] sensor_index:%d cen_ae_tone_req_kvl:%d cen_ae_tone_enable_kvl:%d anchor_tone_kvl_0:%d "
           "anchor_tone_kvl_1:%d anchor_tone_kvl_2:%d anchor_kvl_th_0:%d anchor_kvl_th_1:%d anchor_kvl_th_2:%d "
           "mid_kvl:%d\n",
           cam, static_cast<int>(ae.req_num), p.ctrl_enable, p.dark_tone, p.mid_tone, p.bright_tone, p.dark_tone_th,
           p.mid_tone_th, p.bright_tone_th, p.anchor_mid);
  PLU_LINE("[PLU][Tone] sensor_index:%d kvl_additional_para_check:%d\n", cam, 0);
  // A missing common block prints as speed 0.
  const int32_t speed = h->cmn.p_common_param != nullptr ? h->cmn.p_common_param->w[kSmoothSpeedWord] : 0;
  const kvllite_fd_area_t& box = c->fd.fd_area_bak[0];
  PLU_LINE("[PLU][Tone] sensor_index:%d KvlIspRequestNum:%lu KvlAeBufMagicNum:%d KvlsIspRequestNum:%lu "
           "KvlAlgoPatchVersion:%d kvl_width:%d kvl_height:%d xStart:%d yStart:%d xWidth:%d yHeight:%d "
           "TemporalSmoothSpeed:%d kvlAlgoVerSerial:%d paramCheckPassSerial:%d kvlAlgoVerParallel:%d "
           "paramCheckPassParallel:%d isKvlCap:%d FDl:%d FDr:%d FDt:%d FDb:%d FaceNum:%u\n",
           cam, req, static_cast<int>(ae.mag_num), req, 0, crop.kvl_width, crop.kvl_height, crop.crop_x_start,
           crop.crop_y_start, crop.crop_x_width, crop.crop_y_height, speed, kAlgoVerSerial, 1, kAlgoVerParallel, 1,
           static_cast<int>(fl.is_capture), box.left, box.right, box.top, box.bottom,
           static_cast<unsigned>(h->calcdip_in_fd.face_num));
  // The format spells out 12 values per row, so it must change together with the column count.
  for (int r = 0; r < KVLLITE_APL_BLK_ROWS; ++r) {
    const int32_t* v = apl.before_block_apl[r];
    PLU_LINE("[PLU][Tone] sensor_index:%d BeforeKvlApl[%3d] %6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d\n", cam,
             r, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
  }
  for (int r = 0; r < KVLLITE_APL_BLK_ROWS; ++r) {
    const int32_t* v = apl.after_block_apl[r];
    PLU_LINE("[PLU][Tone] sensor_index:%d After KvlApl[%3d] %6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d\n", cam,
             r, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
  }
}

#undef PLU_LINE

}  // namespace

int32_t est_kvl_bplu_apl_bin_sum(const kvllite_apl_bin_sum_in_t* in) { return bin_sum(in, false); }
int32_t est_kvl_bplu_apl_bin_sum_v3(const kvllite_apl_bin_sum_in_t* in) { return bin_sum(in, true); }

void est_kvl_bplu_apl_lnr(kvllite_if4_places_t* handle) {
  // Tested first, so that with the switch off a call costs one atomic load.
  if (kvllite_g_log_plu.load(std::memory_order_relaxed) == 0u) return;
  if (handle == nullptr) return;
  // Mode 0 reads the dip0 block and any other value the dip3 block; a missing block is logged and
  // ends the call.
  if (handle->cmn.m_dip_flow_mode == 0u) {
    if (handle->p_dip0_ctrl == nullptr) {
      KVL_LOGC(&handle->cmn, "dip0 controller block missing, no APL estimate\n\n");
      return;
    }
    estimate_and_print(handle, handle->p_dip0_ctrl);
  } else {
    if (handle->p_dip3_ctrl == nullptr) {
      KVL_LOGC(&handle->cmn, "dip3 controller block missing, no APL estimate\n\n");
      return;
    }
    estimate_and_print(handle, handle->p_dip3_ctrl);
  }
}

void est_kvl_bplu_apl_lnr_v3(kvllite_cmn_t* cmn, const kvllite_prepro_stat_t* stat, const uint32_t* kc129,
                             const kvllite_bce_blk_curves_t* curves, kvllite_if3_apl_out_t* out) {
  // On a null argument out stays untouched, so a caller that may pass one should clear it
  // beforehand.
  if (cmn == nullptr || stat == nullptr || kc129 == nullptr || curves == nullptr || out == nullptr) return;
  estimate(cmn, stat, kc129, curves, out, true);
}

int32_t est_kvl_bplu_apl_lnr(kvllite_cmn_t* cmn, const kvllite_prepro_stat_t* stat,
                             const kvllite_kc_tpf_out_t* kc_tpf, const kvllite_bce_blk_curves_t* tpf,
                             kvllite_if3_apl_out_t* out) {
  // Only kc_tpf is checked here because its kc member is named in the call; the callee checks the
  // rest. The return value is 0 on every path and does not tell whether out was filled.
  if (kc_tpf == nullptr) return 0;
  est_kvl_bplu_apl_lnr_v3(cmn, stat, kc_tpf->kc, tpf, out);
  return 0;
}
