// Typed view of the local tuning words the local stages read. Words that
// have a default when 0 get it here, so all-zero tuning is defined.
#pragma once

#include <cstdint>

#include "core/cmn.h"
#include "core/tuning_views.h"
#include "local/local_math.h"

// Gives the local stages indexed reads of the tuning words through one borrowed pointer, chosen at
// construction and used by every accessor. Nothing is copied, so the parameter record has to
// outlive the view, and indices are not range-checked.
struct kvllite_local_tuning_view {
  const int32_t* w;

  // Without a local parameter record the view reads kZero, so callers need no null test of their
  // own; cmn itself is dereferenced and must be valid.
  explicit kvllite_local_tuning_view(const kvllite_cmn_t* cmn)
      : w(cmn->p_param_using_local != nullptr ? cmn->p_param_using_local->w : kZero) {}

  int32_t word(int32_t i) const { return w[i]; }
  // A stored 0 cannot be told from an unset word: spf_wt_max reads word 256 with default 10, so 0
  // there gives a shift of 10, not 0.
  int32_t or_default(int32_t i, int32_t def) const { return lcl_or_default(w[i], def); }
  // LocalRsvLutN[k].
  int32_t rsv0(int32_t k) const { return w[kRsv0 + k]; }
  int32_t rsv1(int32_t k) const { return w[kRsv1 + k]; }
  int32_t rsv2(int32_t k) const { return w[kRsv2 + k]; }

  static constexpr int32_t kRsv0 = KVLLITE_LOCAL_RSV0_BASE;
  static constexpr int32_t kRsv1 = KVLLITE_LOCAL_RSV1_BASE;
  static constexpr int32_t kRsv2 = KVLLITE_LOCAL_RSV2_BASE;

 private:
  static constexpr int32_t kZero[sizeof(kvllite_local_param_t) / 4] = {};
};

// Named words of the local group.
inline constexpr int32_t KVL_LW_GLOBAL_ONLY = 0;
inline constexpr int32_t KVL_LW_SIGMA_L_FG = 5;
inline constexpr int32_t KVL_LW_SIGMA_L_BG = 6;
inline constexpr int32_t KVL_LW_SIGMA_R_FG = 8;
inline constexpr int32_t KVL_LW_SIGMA_R_BG = 9;
inline constexpr int32_t KVL_LW_DR_T0 = 22;
inline constexpr int32_t KVL_LW_BASE_CTRS = 27;   // + 29 i
inline constexpr int32_t KVL_LW_DARK_STR = 173;   // 17
inline constexpr int32_t KVL_LW_BRIGHT_STR = 190; // 17
inline constexpr int32_t KVL_LW_LEFT_ANCHOR = 208;
inline constexpr int32_t KVL_LW_ZOOM_ON = 209;
inline constexpr int32_t KVL_LW_SKY_ON = 220;
inline constexpr int32_t KVL_LW_PLANT_ON = 231;
inline constexpr int32_t KVL_LW_BETA_BOUND_LO = 242;
inline constexpr int32_t KVL_LW_BETA_BOUND_HI = 243;
inline constexpr int32_t KVL_LW_DARK_SHIFT = 245;
inline constexpr int32_t KVL_LW_BG_APL_MAP = 253;
inline constexpr int32_t KVL_LW_CONV_TIME = 254;
inline constexpr int32_t KVL_LW_ERR_INTERVAL = 255;
// Rows i = 0..4 fill words 258..402; i = 5 would land on KVL_LW_BASE_BETA at 403.
inline constexpr int32_t KVL_LW_BASE_PAC = 258;   // + 29 i
inline constexpr int32_t KVL_LW_BASE_BETA = 403;  // 29
// Row i = 2 starts at 564 + 34 = 598; a sixth row would run into the bright table at 649.
inline constexpr int32_t KVL_LW_DARK_STR_DR = 564;   // + 17 i
inline constexpr int32_t KVL_LW_BRIGHT_STR_DR = 649; // + 17 i
inline constexpr int32_t KVL_LV_ENTRIES = 29;
