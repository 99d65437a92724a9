// Gamma-driven KC curve: the target gamma of the frame (per-frame from the
// host, fixed, or blended from tuned tables by light value and dynamic range
// with a temporal filter) or the tuned correction table, mapped through the
// real gamma and applied as a linear gain at the level the CAE curve gives.
#pragma once

#include <cstdint>

#include "global/kc_target.h"
#include "platform/axis.h"

// Axes of the gamma-driven curves, denser in the shadows:
// gamma axis 0..1024 step 8, ..2048 step 16, ..4064 step 32, then 4095;
// KC axis 0..1024 step 16, ..2048 step 32, ..4032 step 64, then 4095. The
// curves on the plain 129- and 17-point axes use platform/axis.h.
struct kvllite_kc_axes_t {
  int32_t gamma[KVLLITE_TGT_GMA_POINTS];
  int32_t kc[KVLLITE_KC_POINTS];
};
constexpr kvllite_kc_axes_t kvllite_make_kc_axes() {
  kvllite_kc_axes_t a{};
  for (int32_t i = 0; i < KVLLITE_TGT_GMA_POINTS; ++i)
    a.gamma[i] = i <= 128 ? 8 * i : i <= 192 ? 1024 + 16 * (i - 128) : i <= 255 ? 2048 + 32 * (i - 192) : 4095;
  for (int32_t i = 0; i < KVLLITE_KC_POINTS; ++i)
    a.kc[i] = i <= 64 ? 16 * i : i <= 96 ? 1024 + 32 * (i - 64) : i <= 127 ? 2048 + 64 * (i - 96) : 4095;
  return a;
}
inline constexpr kvllite_kc_axes_t kvllite_kc_axes = kvllite_make_kc_axes();
static_assert(kvllite_kc_axes.gamma[255] == 4064 && kvllite_kc_axes.gamma[192] == 2048);
static_assert(kvllite_kc_axes.kc[127] == 4032 && kvllite_kc_axes.kc[96] == 2048);

// The target-gamma path (dcpGmaMode[0] == 1): writes out->kc and the previous
// target gamma of the dc block.
void kc_target_gamma(kvllite_cmn_t* cmn, kvllite_kc_target_slot_t* slot, const kvllite_kc_target_in_t* in,
                     kvllite_kc_target_out_t* out, const kvllite_flow_info_t* flow);

// The correction-table path (KcCorrectionLUT enable == 1): writes out->kc.
void kc_target_correction_lut(kvllite_cmn_t* cmn, const kvllite_kc_target_in_t* in, kvllite_kc_target_out_t* out);

// Encodes a precheck curve on the KC axis as the KC curve on the 129-point
// axis, applied as a linear gain at the level the CAE curve gives.
void kc_gamma_encode(kvllite_cmn_t* cmn, const int32_t kc_pre[KVLLITE_KC_POINTS], const int32_t cae_curve_fg[17],
                     int32_t kc[KVLLITE_KC_POINTS]);
