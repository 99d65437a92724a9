// AutoDispatch checks of the dip0 and dip3 preprocessing: one PASS or FAIL
// line per check on the host inputs before the adaptors run and on two
// computed records afterwards, naming the owner a failure goes to. The lines
// are diagnostics only; nothing of the pass depends on them.
#pragma once

#include <cstdint>

#include "kvllite_if4.h"

struct kvllite_cmn_t;

// Block grid of the statistics planes the post checks scan (always the full
// grid, whatever block counts the frame has).
inline constexpr uint32_t KVLLITE_AD_BLK_ROWS = 9u;
inline constexpr uint32_t KVLLITE_AD_BLK_COLS = 12u;
inline constexpr uint32_t KVLLITE_AD_HIST_BINS = 33u;
// A block APL above 8 bits cannot come from the statistics block.
inline constexpr uint32_t KVLLITE_AD_APL_LIMIT = 257u;
// Light-value indexes of the metering record lie in 0..28.
inline constexpr int32_t KVLLITE_AD_LV_IDX_MAX = 28;
// AE word 48 at this value asks for the HDR ratio check.
inline constexpr uint32_t KVLLITE_AD_AE_HDR_MODE_WORD = 48u;
inline constexpr uint32_t KVLLITE_AD_AE_HDR_MODE = 2u;
inline constexpr uint32_t KVLLITE_AD_AE_NE_WORD = 63u;
inline constexpr uint32_t KVLLITE_AD_AE_SE_WORD = 65u;
inline constexpr uint32_t KVLLITE_AD_AE_HDR_RATIO_WORD = 151u;

// Which preprocessing runs the checks: the check names carry the pass.
enum class kvllite_ad_pass_t : uint32_t { dip0 = 0, dip3 = 1 };

// Inputs of the post checks, as the computed records hold them.
struct kvllite_ad_post_in_t {
  int32_t full_idx_low;
  int32_t full_idx_high;
  const uint32_t (*bce_apl)[KVLLITE_AD_BLK_COLS];                         // [9][12] or null
  const uint32_t (*bce_detail_hist)[KVLLITE_AD_BLK_COLS][KVLLITE_AD_HIST_BINS];  // [9][12][33] or null
};

// The HDR ratio the AE result should carry for its NE and SE indexes
// (x1000): 2^((se - ne) / 1000) x 1000, truncated. False when the power is
// not finite or leaves the i32 range (the check then fails).
bool kvllite_ad_expected_hdr_ratio(int32_t ne_x1000, int32_t se_x1000, int64_t* out);

// Pre checks on the host items (crop, segmentation, pipe flag, AE), at level
// 0 or more. Null items are treated as all-zero records.
void kvllite_ad_pre_checks(const kvllite_cmn_t* cmn, kvllite_ad_pass_t pass, int32_t level,
                           const kvllite_if4_crop_t* crop, const kvllite_if4_aiseg_t* aiseg, uint32_t is_pipe_invalid,
                           const kvllite_if4_ae_t* ae);

// Post checks: metering at level 0 or more, the two statistics checks at 1 or
// more.
void kvllite_ad_post_checks(const kvllite_cmn_t* cmn, kvllite_ad_pass_t pass, int32_t level,
                            const kvllite_ad_post_in_t& in);
