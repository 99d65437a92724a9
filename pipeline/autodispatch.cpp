/*
 * Turns plausibility tests into PASS or FAIL log lines, on the host items before preprocessing and
 * on computed records after it. Both check functions return at once on a negative level or a null
 * cmn, since cmn supplies the leading fields of each line. Crop and AE records are read by 32-bit
 * word index, with zeros standing in for a null record. The tests don't depend on one another, so
 * a failure doesn't stop the ones behind it.
 */
#include "pipeline/autodispatch.h"

#include <cmath>
#include <cstring>

#include "core/cmn.h"
#include "platform/log.h"

namespace {

constexpr const char* kTag = "Tone_AUTO_DISPATCH_KVL";
constexpr const char* kIo = "I/O";
constexpr const char* kSwOwner = "KVL SW owner";
constexpr const char* kAlgoOwner = "KVL ALGO owner";
constexpr const char* kAeOwner = "AE ALGO owner";

// A value other than dip3 falls to the dip0 name, so a further pass needs its own case here and in
// post_name.
const char* pre_name(kvllite_ad_pass_t pass) {
  return pass == kvllite_ad_pass_t::dip3 ? "kvllite_dip3_preproc_calc_AutoDispatch_pre"
                                         : "kvllite_dip0_preproc_calc_AutoDispatch_pre";
}
const char* post_name(kvllite_ad_pass_t pass) {
  return pass == kvllite_ad_pass_t::dip3 ? "kvllite_dip3_preproc_calc_AutoDispatch_post"
                                         : "kvllite_dip0_preproc_calc_AutoDispatch_post";
}

// The leading fields every line shares.
#define AD_PASS(item, check, cmn, fmt, ...)                                                                 \
  KVL_LOG("[%s][PASS][%s][%s][%s][%u][%lu][%lu] " fmt, kTag, kIo, (item), (check),                           \
          static_cast<unsigned>((cmn)->cam_id), static_cast<unsigned long>((cmn)->user_id),                  \
          static_cast<unsigned long>((cmn)->mw_req_num) __VA_OPT__(, ) __VA_ARGS__)
#define AD_FAIL(item, check, cmn, owner, fmt, ...)                                                          \
  KVL_LOG("[%s][FAIL][%s][%s][%s][%u][%lu][%lu] Dispatch to %s, " fmt, kTag, kIo, (item), (check),           \
          static_cast<unsigned>((cmn)->cam_id), static_cast<unsigned long>((cmn)->user_id),                  \
          static_cast<unsigned long>((cmn)->mw_req_num), (owner) __VA_OPT__(, ) __VA_ARGS__)

// A window check: both sizes of the window at least 1 (signed).
void window_check(const kvllite_cmn_t* cmn, const char* item, const char* check, const int32_t* w, uint32_t x,
                  uint32_t y, uint32_t wd, uint32_t ht) {
  // The arguments are word indexes, not values. The prepro_p2_crop call passes 4, 5, 2, 3, so its
  // position lies behind its size, while the other two windows lie as x, y, width, height. The
  // position is logged but doesn't decide the result.
  const int32_t vx = w[x], vy = w[y], vw = w[wd], vh = w[ht];
  if (vw >= 1 && vh >= 1) {
    AD_PASS(item, check, cmn, "%d,%d,%d,%d\n", vx, vy, vw, vh);
  } else {
    AD_FAIL(item, check, cmn, kSwOwner, "%d,%d,%d,%d\n", vx, vy, vw, vh);
  }
}

}  // namespace

bool kvllite_ad_expected_hdr_ratio(int32_t ne_x1000, int32_t se_x1000, int64_t* out) {
  // The difference of two i32 indexes needs 33 bits.
  const int64_t diff = static_cast<int64_t>(se_x1000) - static_cast<int64_t>(ne_x1000);
  // The division is in single precision and the power in double. With ne 1000 and se 3000, diff is
  // 2000, the exponent 2 and the product 4000; a diff of 1500 gives about 2828.43, cut to 2828.
  const float exponent = static_cast<float>(diff) / 1000.0f;
  const double product = std::pow(2.0, static_cast<double>(exponent)) * 1000.0;
  // Tested before the cast, because converting a double that int64_t can't hold is undefined. A
  // diff of 21034 still passes and 21035 fails, as 2^21.035 x 1000 is above 2^31. A large negative
  // diff is no failure: -10000 gives about 0.98, stored as 0. On failure out is left untouched.
  if (!std::isfinite(product) || product >= 2147483648.0 || product <= -2147483649.0) return false;
  *out = static_cast<int64_t>(product);
  return true;
}

void kvllite_ad_pre_checks(const kvllite_cmn_t* cmn, kvllite_ad_pass_t pass, int32_t level,
                           const kvllite_if4_crop_t* crop, const kvllite_if4_aiseg_t* aiseg, uint32_t is_pipe_invalid,
                           const kvllite_if4_ae_t* ae) {
  if (level < 0 || cmn == nullptr) return;
  const char* check = pre_name(pass);
  // The zeros stay when crop is null, so the three window checks then fail on width and height 0.
  int32_t crop_words[sizeof(kvllite_if4_crop_t) / 4] = {};
  if (crop != nullptr) std::memcpy(crop_words, crop, sizeof(crop_words));
  window_check(cmn, "prepro_p2_crop", check, crop_words, 4, 5, 2, 3);
  window_check(cmn, "prepro_p1_crop", check, crop_words, 24, 25, 26, 27);
  window_check(cmn, "prepro_sensor_crop1", check, crop_words, 14, 15, 16, 17);

  const void* labelmap = aiseg != nullptr ? static_cast<const void*>(aiseg->labelmap) : nullptr;
  const void* cvmap = aiseg != nullptr ? static_cast<const void*>(aiseg->cvmap_p) : nullptr;
  const int32_t map_w = aiseg != nullptr ? aiseg->ai_map_width : 0;
  const int32_t map_h = aiseg != nullptr ? aiseg->ai_map_height : 0;
  if (labelmap != nullptr && cvmap != nullptr && map_w >= 1 && map_h >= 1) {
    AD_PASS("prepro_aiseg", check, cmn, "%p,%p,%d,%d\n", labelmap, cvmap, map_w, map_h);
  } else {
    AD_FAIL("prepro_aiseg", check, cmn, kSwOwner, "%p,%p,%d,%d\n", labelmap, cvmap, map_w, map_h);
  }

  if (is_pipe_invalid == 0u) {
    AD_PASS("prepro_pipe", check, cmn, "\n");
  } else {
    AD_FAIL("prepro_pipe", check, cmn, kAlgoOwner, "%u\n", is_pipe_invalid);
  }

  // The four AE words the check reads; a missing item reads as zeros.
  static_assert(KVLLITE_AD_AE_HDR_RATIO_WORD < sizeof(kvllite_if4_ae_t) / 4);
  // The ratio word has the highest of the four indexes, so the assertion on it bounds the other
  // reads too; word 151 is read at byte 604.
  const auto ae_word = [ae](uint32_t w) {
    uint32_t v = 0;
    if (ae != nullptr) std::memcpy(&v, reinterpret_cast<const uint8_t*>(ae) + 4u * w, sizeof(v));
    return v;
  };
  // In other modes, and for a null ae whose mode word reads 0, no prepro_ae line is printed,
  // neither PASS nor FAIL.
  if (ae_word(KVLLITE_AD_AE_HDR_MODE_WORD) == KVLLITE_AD_AE_HDR_MODE) {
    const int32_t ne = static_cast<int32_t>(ae_word(KVLLITE_AD_AE_NE_WORD));
    const int32_t se = static_cast<int32_t>(ae_word(KVLLITE_AD_AE_SE_WORD));
    const uint32_t hdr_ratio = ae_word(KVLLITE_AD_AE_HDR_RATIO_WORD);
    int64_t expected = 0;
    // The match is exact. The unsigned ratio is widened without a sign, so a word of 2^31 or more
    // can't equal the expected value, which stays below 2^31.
    const bool ok = kvllite_ad_expected_hdr_ratio(ne, se, &expected) && static_cast<int64_t>(hdr_ratio) == expected;
    if (ok) {
      AD_PASS("prepro_ae", check, cmn, "\n");
    } else {
      AD_FAIL("prepro_ae", check, cmn, kAeOwner, "%d,%d,%d\n", ne, se, static_cast<int32_t>(hdr_ratio));
    }
  }
}

void kvllite_ad_post_checks(const kvllite_cmn_t* cmn, kvllite_ad_pass_t pass, int32_t level,
                            const kvllite_ad_post_in_t& in) {
  if (level < 0 || cmn == nullptr) return;
  const char* check = post_name(pass);
  if (in.full_idx_low >= 0 && in.full_idx_high <= KVLLITE_AD_LV_IDX_MAX) {
    AD_PASS("prepro_metering_lv", check, cmn, "%d,%d\n", in.full_idx_low, in.full_idx_high);
  } else {
    AD_FAIL("prepro_metering_lv", check, cmn, kAlgoOwner, "%d,%d\n", in.full_idx_low, in.full_idx_high);
  }
  // Level 0 ends here, before the scan of 9 x 12 blocks with 33 bins each.
  if (level < 1) return;

  // A null plane fails its check before the loop, which then doesn't read it. For a present plane
  // the flag starts true, one bad block clears it and nothing sets it again.
  bool apl_ok = in.bce_apl != nullptr;
  bool hist_ok = in.bce_detail_hist != nullptr;
  for (uint32_t r = 0; r < KVLLITE_AD_BLK_ROWS; ++r) {
    for (uint32_t c = 0; c < KVLLITE_AD_BLK_COLS; ++c) {
      // An APL of 256 still passes; 257 is the first value that fails.
      if (in.bce_apl != nullptr && in.bce_apl[r][c] >= KVLLITE_AD_APL_LIMIT) apl_ok = false;
      if (in.bce_detail_hist != nullptr) {
        uint32_t sum = 0;  // wraps as the u32 bins do
        for (uint32_t b = 0; b < KVLLITE_AD_HIST_BINS; ++b) sum += in.bce_detail_hist[r][c][b];
        if (sum == 0u) hist_ok = false;
      }
    }
  }
  if (apl_ok) {
    AD_PASS("prepro_stat_apl", check, cmn, "\n");
  } else {
    AD_FAIL("prepro_stat_apl", check, cmn, kAlgoOwner, "\n");
  }
  if (hist_ok) {
    AD_PASS("prepro_stat_hist", check, cmn, "\n");
  } else {
    AD_FAIL("prepro_stat_hist", check, cmn, kAlgoOwner, "\n");
  }
}
