/*
 * Builds the 155-word exif record from the results of earlier stages and the current parameters.
 * The calc entry checks the output pointer and hands over to the action, which checks its required
 * inputs, clears the record and then fills it by word number. Nothing is kept between calls, so
 * the init is empty and the state is ignored. Words that no step fills read 0 after a successful
 * call.
 */
#include "regout/if3_exif_adaptor.h"

#include "core/cmn.h"
#include "core/flow_info.h"
#include "regout/kvl_image.h"

namespace {

constexpr int kExifWords = 155;
// The older record is that chip generation's layout.
constexpr uint32_t kChipCode = KVLLITE_CHIP_ID_KESTREL;
constexpr int kMetFullLv = 199, kMetGtmLinear = 0;
constexpr int kKcTargetAction = 227, kCaeAction = 681, kNormalAction = 7562, kNormalByY = 7564;
constexpr int kLsDrIdx = 4348;
constexpr int kCaeRemapped = 80, kGainOutputCurve = 388;
constexpr int kCommonTpfSpeed = 7291, kCommonRsvLut13 = 7559;
// Action codes: the first marks a stage without a computed result, the second a local stage that
// ran global only; either one clears the matching applied flag below.
constexpr int32_t kNotComputed = 5, kGlobalOnly = 2;

}  // namespace

void adaptor_exif_init(const kvllite_cmn_t*, uint32_t*, void* const*, void* const*, const kvllite_flow_info_t*) {}

// Expects a non-null record, which the calc entry has checked; a direct caller must do the same.
void adaptor_exif_action(const kvllite_cmn_t* cmn, void* const* in, uint32_t* ex, const kvllite_flow_info_t* flow) {
  // Runs before the clearing loop, so a missing input keeps the previous record whole. Slot 0 is
  // not used and slot 8 may be null, hence the range 1..7.
  for (int i = 1; i <= 7; ++i) {
    if (in[i] == nullptr) {
      KVL_LOGC(cmn, "exif input %d is NULL, record left as it was\n", i);
      return;
    }
  }
  auto w = [in](int slot) { return static_cast<const int32_t*>(in[slot]); };
  const int32_t* met = w(1);
  const int32_t* pipe = w(2);
  const int32_t* crop = w(3);
  const int32_t* common = cmn->p_common_param->w;
  // Clears the gaps too: words 16..33, 35..46 and 97..137 get no value later and stay 0.
  for (int i = 0; i < kExifWords; ++i) ex[i] = 0;
  ex[0] = static_cast<uint32_t>(cmn->mw_req_num);
  ex[1] = kChipCode;
  ex[2] = cmn->m_build_stamp;
  ex[3] = cmn->cb_ver;
  ex[4] = static_cast<uint32_t>(met[kMetFullLv]);
  ex[5] = (w(4)[kKcTargetAction] != kNotComputed && cmn->m_kvllite_prop_info->kc_enable != 0 &&
           cmn->p_param_using_flow->w[0] != 0)
              ? 1u
              : 0u;
  // A computed CAE result counts as applied only while the metering word is not 1.
  ex[6] = (w(5)[kCaeAction] != kNotComputed && met[kMetGtmLinear] != 1) ? 1u : 0u;
  const int32_t act = w(6)[kNormalAction];
  ex[7] = (act != kNotComputed && act != kGlobalOnly) ? 1u : 0u;
  for (int i = 0; i < 3; ++i) {
    ex[8 + i] = static_cast<uint32_t>(pipe[135 + i]);
    ex[11 + i] = static_cast<uint32_t>(pipe[138 + i]);
  }
  ex[14] = static_cast<uint32_t>(w(7)[kLsDrIdx]);
  ex[15] = (flow != nullptr && (flow->flow_enum == KVLLITE_FLOW_NORMAL || flow->flow_enum == KVLLITE_FLOW_REUSE)) ? 1u : 0u;
  ex[34] = static_cast<uint32_t>(cmn->tone_groupkvllite_ParamID);
  ex[47] = static_cast<uint32_t>(crop[0]);
  ex[48] = static_cast<uint32_t>(crop[1]);
  // The record wants crop words 4 and 5 ahead of 2 and 3, so this is not a straight copy.
  ex[49] = static_cast<uint32_t>(crop[4]);
  ex[50] = static_cast<uint32_t>(crop[5]);
  ex[51] = static_cast<uint32_t>(crop[2]);
  ex[52] = static_cast<uint32_t>(crop[3]);
  for (int i = 0; i < 3; ++i) {
    ex[53 + i] = static_cast<uint32_t>(pipe[121 + i]);
    ex[56 + i] = static_cast<uint32_t>(pipe[124 + i]);
  }
  // Source order of words 59..64; 95 comes before 94 and 98 before 97, so a plain loop over 94..99
  // would swap values.
  const int pipe_tone[6] = {95, 94, 96, 98, 97, 99};
  for (int i = 0; i < 6; ++i) ex[59 + i] = static_cast<uint32_t>(pipe[pipe_tone[i]]);
  ex[65] = static_cast<uint32_t>(common[kCommonTpfSpeed]);
  ex[66] = static_cast<uint32_t>(common[kCommonRsvLut13]);
  ex[67] = static_cast<uint32_t>(pipe[119]);
  ex[68] = 0xFFFFFFFFu;
  ex[69] = static_cast<uint32_t>(cmn->p_param_using_flow->w[2]);
  // One byte per block, (v * 10) >> 8 in 32-bit unsigned arithmetic (the
  // product wraps as the record's readers expect), held at 255 so that no
  // value reaches its neighbour.
  const uint32_t* by = reinterpret_cast<const uint32_t*>(w(6)) + kNormalByY;
  // 27 words of 4 bytes cover 108 blocks, the first block in the lowest byte. A value of 5000
  // gives 50000 >> 8 = 195, while 10000 gives 390 and is held at 255.
  for (int j = 0; j < 27; ++j) {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) {
      const uint32_t x = (by[4 * j + b] * 10u) >> 8;
      v |= (x > 255u ? 255u : x) << (8 * b);
    }
    ex[70 + j] = v;
  }
  const int32_t* gain = static_cast<const int32_t*>(in[8]);
  // Without a gain record the curve comes from the CAE result, which the check above has shown to
  // be present.
  const int32_t* curve = gain != nullptr ? gain + kGainOutputCurve : w(5) + kCaeRemapped;
  // Fills words 138..154, the end of the record.
  for (int i = 0; i < 17; ++i) ex[138 + i] = static_cast<uint32_t>(curve[i]);
}

void adaptor_exif_calc(const kvllite_cmn_t* cmn, uint32_t*, void* const* in, void* const* out,
                       const kvllite_flow_info_t* flow) {
  if (out[0] == nullptr) {
    KVL_LOGC(cmn, "exif record is NULL\n");
    return;
  }
  adaptor_exif_action(cmn, in, static_cast<uint32_t*>(out[0]), flow);
}
