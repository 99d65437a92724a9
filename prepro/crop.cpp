/*
 * Turns the host's crop chain (sensor crops, p1 crop, p2 window) into the window that the KVL
 * input covers on the full sensor, and keeps the preceding window beside it for comparison. Two
 * entry points share the word indices, the geometry check and fov_window. The if4 one carries the
 * last frame's windows in its state block, adds zoom ratios, camera-switch rescaling and a
 * large-change flag, and saves the state at its end. The adaptor one uses the record itself as
 * memory, so the same record must come back on the next call.
 */
#include "prepro/crop.h"

#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "core/tuning_views.h"
#include "kvl_lite_if3.h"
#include "kvllite_if4.h"
#include "platform/fixed_point.h"
#include "platform/log.h"
#include "prepro/log_values.h"

namespace {

// The crop chain as both families give it (words 0..29 have one layout).
struct crop_chain_t {
  // Holds a copy of the host words, so that an if4 item can be read by the same indices as the if3
  // word array.
  int32_t w[KVLLITE_IF3_CROP_WORDS];
};
// Indices count 32-bit words, not bytes; both host layouts must agree on them, because the helpers
// below take a bare word pointer.
enum : int32_t {
  kKvlWidth = 0, kKvlHeight = 1, kCropW = 2, kCropH = 3, kCropX = 4, kCropY = 5,
  kFullW = 12, kFullH = 13, kC1X = 14, kC1Y = 15, kC1W = 16, kC1H = 17, kRatioW = 18, kRatioH = 19,
  kC2X = 20, kC2Y = 21, kC2W = 22, kC2H = 23, kP1X = 24, kP1Y = 25, kP1W = 26, kP1H = 27,
  kP1ResizeW = 28, kTotalUserRatio = 30,
};
// Word 12 is byte 48 and word 27 is byte 108. Pinning both ends stops the build if the if4 item
// shifts or changes size between them.
static_assert(offsetof(kvllite_if4_crop_t, sensor_full_width) == kFullW * 4);
static_assert(offsetof(kvllite_if4_crop_t, p1_crop_y_height) == kP1H * 4);

// The subtraction is done in 64 bits because two 32-bit values can differ by more than 32 bits
// hold: 2147483647 and -1 differ by 2147483648, which is held at 2147483647.
int32_t abs_diff(int32_t a, int32_t b) {
  const int64_t d = static_cast<int64_t>(a) - static_cast<int64_t>(b);
  return kvllite_sat_i32(d < 0 ? -d : d);
}

// Covers the divisors of fov_window and the sensor divisors of zoom_ratios, so both may run only
// after this returns true. The p1 crop size is not checked here; zoom_ratios handles a missing p1
// width itself.
bool sensor_geometry_valid(const int32_t* w) {
  return w[kFullW] >= 1 && w[kRatioW] >= 1 && w[kFullH] >= 1 && w[kRatioH] >= 1 && w[kC1W] >= 1 && w[kC2W] >= 1 &&
         w[kC1H] >= 1 && w[kC2H] >= 1;
}

// The KVL input window on the full sensor in 1/4096 units. Single precision
// from the first product on: for sizes below 2^24 this is the rounded exact
// product, where an integer product would pass 2^31 for large sensors.
void fov_window(const int32_t* w, kvllite_prepro_crop_t* rec) {
  // With full and crop1 width 4000, ratio width 2000, p1 width 1000 at 500 and the other offsets
  // 0, the width is 1000 * 4000 / 4000 * 4096 / 2000 = 2048 and the start (500 * 4000 / 2000) *
  // 4096 / 4000 = 1024: half the sensor, beginning at a quarter.
  const float unit = static_cast<float>(KVLLITE_FOV_UNIT);
  const float fw = static_cast<float>(w[kFullW]);
  const float fh = static_cast<float>(w[kFullH]);
  const float rw = static_cast<float>(w[kRatioW]);
  const float rh = static_cast<float>(w[kRatioH]);
  const float c1w = static_cast<float>(w[kC1W]);
  const float c1h = static_cast<float>(w[kC1H]);
  const float wid = static_cast<float>(w[kP1W]) * c1w / fw * unit / rw;
  const float hei = static_cast<float>(w[kP1H]) * c1h / fh * unit / rh;
  // The p1 and crop2 offsets are both in pixels after the sensor's scaling, so they add directly;
  // the 64-bit sum cannot overflow.
  const float xs = static_cast<float>(static_cast<int64_t>(w[kP1X]) + w[kC2X]);
  const float ys = static_cast<float>(static_cast<int64_t>(w[kP1Y]) + w[kC2Y]);
  // The crop1 offset is in full-sensor pixels, so it joins only after the inner offset has been
  // scaled by crop1 / ratio.
  const float x = (xs * c1w / rw + static_cast<float>(w[kC1X])) * unit / fw;
  const float y = (ys * c1h / rh + static_cast<float>(w[kC1Y])) * unit / fh;
  rec->fov_width = kvllite_sat_f2i(static_cast<double>(wid));
  rec->fov_height = kvllite_sat_f2i(static_cast<double>(hei));
  rec->fov_x_start = kvllite_sat_f2i(static_cast<double>(x));
  rec->fov_y_start = kvllite_sat_f2i(static_cast<double>(y));
}

void zero_fov(kvllite_prepro_crop_t* rec) {
  rec->fov_x_start = 0;
  rec->fov_y_start = 0;
  rec->fov_width = 0;
  rec->fov_height = 0;
}

// Uses widths only. It reads the record's kvl_width and crop_x_width, so those must be filled in
// first. Full and crop1 width 4000, ratio and crop2 width 2000, p1 width 1000, KVL width 1920 and
// p2 width 1280 give 1.0, 2.0 and 1.5, in total 3.0.
void zoom_ratios(const int32_t* w, kvllite_prepro_crop_t* rec) {
  rec->sensor_ratio = (static_cast<double>(w[kFullW]) / w[kC1W]) * (static_cast<double>(w[kRatioW]) / w[kC2W]);
  // No p1 crop width: the p1 stage does not zoom.
  rec->p1_ratio = w[kP1W] >= 1 ? static_cast<double>(w[kC2W]) / w[kP1W] : 1.0;
  rec->p2_ratio = rec->crop_x_width != 0 ? static_cast<double>(rec->kvl_width) / rec->crop_x_width : 1.0;
  rec->total_ratio = (rec->p1_ratio * rec->sensor_ratio) * rec->p2_ratio;
}

// t * a / b in 64 bits, 0 for a zero divisor.
int64_t mul_div0(int64_t t, int64_t a, int64_t b) { return kvllite_div0_64(kvllite_mul_sat64(t, a), b); }

// First frame after a camera switch: the previous camera's window is taken to
// show what the new camera's p2 window shows, and is re-expressed in the new
// camera's sensor coordinates.
void rescale_previous_window(const kvllite_cmn_t* cmn, kvllite_prepro_crop_t* rec) {
  // The old values are kept only for the log line, since the fields are overwritten below.
  const int32_t old_w = rec->pre_fov_width;
  const int32_t old_h = rec->pre_fov_height;
  const int32_t old_x = rec->pre_fov_x_start;
  const int32_t old_y = rec->pre_fov_y_start;
  // Size of the new p2 window in sensor units. A KVL width of 2000 with a p2 width of 1000 and a
  // fov width of 2048 gives 1024.
  const int64_t cw = mul_div0(rec->crop_x_width, rec->fov_width, rec->kvl_width);
  const int64_t ch = mul_div0(rec->crop_y_height, rec->fov_height, rec->kvl_height);
  // Scales that size up from the previous p2 window to the whole previous input: 2000 * 1024 / 500
  // = 4096 for a previous p2 width of 500. A zero previous crop gives 0.
  rec->pre_fov_width = kvllite_sat_i32(mul_div0(rec->pre_kvl_width, cw, rec->pre_crop_x_width));
  rec->pre_fov_height = kvllite_sat_i32(mul_div0(rec->pre_kvl_height, ch, rec->pre_crop_y_height));
  // Each term is a 32-bit position: held there before the sum, so that the
  // sum of two far terms cannot pass 64 bits.
  const auto term = [](int64_t t, int64_t a, int64_t b) { return int64_t{kvllite_sat_i32(mul_div0(t, a, b))}; };
  // Needs the pre_fov_width just rewritten. Both p2 windows must begin at the same sensor
  // position: with the new crop at 500, the new fov at 1024 and the previous crop at 750, 512 +
  // 1024 - 1536 = 0, and both begin at 1536.
  rec->pre_fov_x_start = kvllite_sat_i32(term(rec->crop_x_start, rec->fov_width, rec->kvl_width) + rec->fov_x_start -
                                         term(rec->pre_crop_x_start, rec->pre_fov_width, rec->pre_kvl_width));
  rec->pre_fov_y_start = kvllite_sat_i32(term(rec->crop_y_start, rec->fov_height, rec->kvl_height) +
                                         rec->fov_y_start -
                                         term(rec->pre_crop_y_start, rec->pre_fov_height, rec->pre_kvl_height));
  KVL_LOGCN(cmn, "kvllite_if4_crop_calc",
           "[is_sat_1st_frame] zoom sync local calc pre_in_crop info with the assumption of identical FOV after p2 "
           "crop\n\n");
  KVL_LOGCN(cmn, "kvllite_if4_crop_calc", "[is_sat_1st_frame] pre->cur (width,height,x_start,y_start) (%d,%d,%d,%d) -> (%d,%d,%d,%d)\n\n",
           old_w, old_h, old_x, old_y, rec->pre_fov_width, rec->pre_fov_height, rec->pre_fov_x_start,
           rec->pre_fov_y_start);
}

}  // namespace

// Leaves the state untouched, so the first calc takes as its previous frame whatever the caller
// put there.
void kvllite_if4_crop_init(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/,
                           kvllite_flow_info_t* /*flow*/) {}

// Loads the previous windows from the state, fills the record from the host item, compares the two
// and stores the current values for the next call. If an input is missing it returns before either
// record or state changes.
void kvllite_if4_crop_calc(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  const auto* host = in != nullptr ? static_cast<const kvllite_if4_crop_t*>(in[0]) : nullptr;
  auto* rec = out != nullptr ? static_cast<kvllite_prepro_crop_t*>(out[0]) : nullptr;
  auto* st = static_cast<kvllite_prepro_crop_state_t*>(state);
  if (host == nullptr || rec == nullptr || st == nullptr) {
    KVL_LOGC(cmn, "missing crop item, record or state, crop unchanged\n");
    return;
  }
  crop_chain_t chain;
  // Guarantees that the copy does not read past the end of the host item.
  static_assert(sizeof(chain.w) <= sizeof(kvllite_if4_crop_t));
  std::memcpy(chain.w, host, sizeof(chain.w));
  const int32_t* w = chain.w;

  rec->pre_fov_x_start = st->fov_x_start;
  rec->pre_fov_y_start = st->fov_y_start;
  rec->pre_fov_width = st->fov_width;
  rec->pre_fov_height = st->fov_height;
  rec->pre_crop_x_width = st->crop_x_width;
  rec->pre_crop_y_height = st->crop_y_height;
  rec->pre_crop_x_start = st->crop_x_start;
  rec->pre_crop_y_start = st->crop_y_start;
  rec->pre_kvl_width = st->kvl_width;
  rec->pre_kvl_height = st->kvl_height;

  KVL_LOGC(cmn,
           "[precheck_preprocess_crop] crop sensor sensor_full_width %d sensor_crop1_x_start %d sensor_crop1_x_width "
           "%d sensor_ratio_width %d sensor_crop2_x_start %d sensor_crop2_x_width %d p1_crop_x_start %d "
           "p1_crop_x_width %d p1_resize_width %d\n\n",
           w[kFullW], w[kC1X], w[kC1W], w[kRatioW], w[kC2X], w[kC2W], w[kP1X], w[kP1W], w[kP1ResizeW]);

  rec->kvl_width = host->kvl_width;
  rec->kvl_height = host->kvl_height;
  // One nonzero custom size is enough to take all four custom values; the two sources are not
  // mixed, so a custom width with a zero height yields a zero height.
  if (host->cstm_crop_x_width != 0 || host->cstm_crop_y_height != 0) {
    rec->crop_x_width = host->cstm_crop_x_width;
    rec->crop_y_height = host->cstm_crop_y_height;
    rec->crop_x_start = host->cstm_crop_x_start;
    rec->crop_y_start = host->cstm_crop_y_start;
  } else {
    rec->crop_x_width = host->crop_x_width;
    rec->crop_y_height = host->crop_y_height;
    rec->crop_x_start = host->crop_x_start;
    rec->crop_y_start = host->crop_y_start;
  }
  rec->total_user_ratio = host->total_user_ratio;
  rec->p1_crop_x_width = host->p1_crop_x_width;

  if (!sensor_geometry_valid(w)) {
    zero_fov(rec);
    KVL_LOGC(cmn, "crop info error\n\n");
  } else {
    fov_window(w, rec);
    zoom_ratios(w, rec);
    // Must run after fov_window and before the differences below, so that a camera switch is
    // measured in the new camera's coordinates.
    if (flow != nullptr && flow->is_sat_1st_frame == 1u) rescale_previous_window(cmn, rec);
  }

  // A threshold below 1 turns the check off, as does a request number below 2. The comparison is
  // strict: at 100, a width going from 2048 to 2148 does not raise the flag, while 2149 does.
  const int32_t t = local_rsv0(cmn, 3);
  const int32_t dw = abs_diff(rec->pre_fov_width, rec->fov_width);
  const int32_t dh = abs_diff(rec->pre_fov_height, rec->fov_height);
  const int32_t dx = abs_diff(rec->pre_fov_x_start, rec->fov_x_start);
  const int32_t dy = abs_diff(rec->pre_fov_y_start, rec->fov_y_start);
  if (t >= 1 && cmn->mw_req_num >= 2u && (dw > t || dh > t || dx > t || dy > t)) {
    rec->fov_change_dramatic = 1;
    KVL_LOGC(cmn, "fov_change_dramatic thd: %d\n", t);
    KVL_LOGC(cmn, "ISZ oneshot %.2f %.2f %.2f\n", rec->sensor_ratio, rec->p1_ratio, rec->p2_ratio);
  } else {
    rec->fov_change_dramatic = 0;
  }

  KVL_LOGC(cmn, "[P1] pre->cur (width,height,x_start,y_start): (%d,%d,%d,%d) -> (%d,%d,%d,%d)\n\n",
           rec->pre_fov_width, rec->pre_fov_height, rec->pre_fov_x_start, rec->pre_fov_y_start, rec->fov_width,
           rec->fov_height, rec->fov_x_start, rec->fov_y_start);
  KVL_LOGC(cmn, "[P1] diff (width,height,x_start,y_start): (%d,%d,%d,%d)\n", dw, dh, dx, dy);
  // This is twice the distance between the crop's centre and the input's centre, so up to 2 pixels
  // count as centred. For an input of 2000 and a crop of 1000, a start of 498 gives 4 and logs O,
  // while 497 gives 6 and logs X.
  const int64_t off_x = static_cast<int64_t>(rec->kvl_width) - rec->crop_x_width - 2 * int64_t{rec->crop_x_start};
  const int64_t off_y = static_cast<int64_t>(rec->kvl_height) - rec->crop_y_height - 2 * int64_t{rec->crop_y_start};
  const bool centred = (off_x < 0 ? -off_x : off_x) <= 4 && (off_y < 0 ? -off_y : off_y) <= 4;
  KVL_LOGC(cmn, "[P2] (width,height,x_start,y_start)/(kvl_width,kvl_height): (%d,%d,%d,%d)/(%d,%d)  [%c]\n\n",
           rec->crop_x_width, rec->crop_y_height, rec->crop_x_start, rec->crop_y_start, rec->kvl_width,
           rec->kvl_height, centred ? 'O' : 'X');
  KVL_LOGC(cmn,
           "[precheck_preprocess_crop] sensor/p1/p2/total/total_user ratio: %.1f / %.1f / %.1f / %.1f / %.1f, "
           "cam_id: %d\n",
           rec->sensor_ratio, rec->p1_ratio, rec->p2_ratio, rec->total_ratio, rec->total_user_ratio / 100.0,
           cmn->cam_id);

  // Saves this frame's own window, not the rescaled previous one. Zeros from invalid geometry are
  // saved too, and the next frame is then compared with them.
  st->fov_x_start = rec->fov_x_start;
  st->fov_y_start = rec->fov_y_start;
  st->fov_width = rec->fov_width;
  st->fov_height = rec->fov_height;
  st->crop_x_width = rec->crop_x_width;
  st->crop_y_height = rec->crop_y_height;
  st->crop_x_start = rec->crop_x_start;
  st->crop_y_start = rec->crop_y_start;
  st->kvl_width = rec->kvl_width;
  st->kvl_height = rec->kvl_height;
  KVL_BANNER_END();
}

void adaptor_crop_init(kvllite_cmn_t* /*cmn*/, void* state, void** /*in*/, void** /*out*/,
                       kvllite_flow_info_t* /*flow*/) {
  // Clears two 32-bit words, so a non-null state must have at least 8 bytes.
  if (state != nullptr) std::memset(state, 0, 2 * sizeof(uint32_t));
}

// Computes the window without ratios, rescaling or change flag. A null or bypass flow returns
// first, which leaves the record's last window in place for the next active frame.
void adaptor_crop_action_normal(kvllite_cmn_t* cmn, void* /*state*/, void** in, void** out,
                                kvllite_flow_info_t* flow) {
  if (flow == nullptr || flow->flow_enum == KVLLITE_FLOW_BYPASS) return;
  const auto* host = in != nullptr ? static_cast<const kvllite_if3_crop_in_t*>(in[0]) : nullptr;
  auto* rec = out != nullptr ? static_cast<kvllite_prepro_crop_t*>(out[0]) : nullptr;
  if (host == nullptr || rec == nullptr) {
    KVL_LOGC(cmn, "missing crop input or record, crop unchanged\n");
    return;
  }
  const int32_t* w = host->w;
  // The record still holds the last call's window here; it has to be moved before zero_fov or
  // fov_window overwrites it.
  rec->pre_fov_x_start = rec->fov_x_start;
  rec->pre_fov_y_start = rec->fov_y_start;
  rec->pre_fov_width = rec->fov_width;
  rec->pre_fov_height = rec->fov_height;
  rec->kvl_width = w[kKvlWidth];
  rec->kvl_height = w[kKvlHeight];
  rec->crop_x_width = w[kCropW];
  rec->crop_y_height = w[kCropH];
  rec->crop_x_start = w[kCropX];
  rec->crop_y_start = w[kCropY];
  if (!sensor_geometry_valid(w)) {
    zero_fov(rec);
    KVL_LOGC(cmn, "bypass calculating input crop info\n\n");
  } else {
    fov_window(w, rec);
  }
  KVL_LOGC(cmn,
           "crop sensor sensor_full_width %d sensor_crop1_x_start %d sensor_crop1_x_width %d sensor_ratio_width %d "
           "sensor_crop2_x_start %d sensor_crop2_x_width %d p1_crop_x_start %d p1_crop_x_width %d p1_resize_width "
           "%d\n\n",
           w[kFullW], w[kC1X], w[kC1W], w[kRatioW], w[kC2X], w[kC2W], w[kP1X], w[kP1W], w[kP1ResizeW]);
  KVL_LOGC(cmn, "crop sensor to KVL: x_start/y_start:(%d/%d), width/height:(%d/%d)\n\n", rec->fov_x_start,
           rec->fov_y_start, rec->fov_width, rec->fov_height);
  // The last pair is crop size plus twice its start, which equals the KVL size when the crop is
  // centred: 1000 + 2 * 500 = 2000.
  KVL_LOGC(cmn, "crop_window_x_start/y_start/x_width/y_height:(%d/%d)/(%d/%d), kvl_width/height:%d/%d %d/%d\n\n",
           rec->crop_x_start, rec->crop_y_start, rec->crop_x_width, rec->crop_y_height, rec->kvl_width,
           rec->kvl_height, kvllite_sat_i32(int64_t{rec->crop_x_width} + 2 * int64_t{rec->crop_x_start}),
           kvllite_sat_i32(int64_t{rec->crop_y_height} + 2 * int64_t{rec->crop_y_start}));
}
