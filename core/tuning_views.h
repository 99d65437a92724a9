// Typed views of the tuning words that the preprocessors, the global and the
// local stages read, so that a step says bceint_rsv(cmn, 41, 16) or
// local_rsv2(cmn, 11) instead of a raw word index.
// A missing group reads as all-zero tuning (the defined default behaviour).
#pragma once

#include <cstdint>

#include "core/cmn.h"
#include "core/tuning_groups.h"
#include "platform/config.h"

// The bceint member of the common tuning block: 19-word arrays rsvLutN; word
// k of rsvLutN is word 7312 + 19 N + k of the block.
inline constexpr int32_t KVLLITE_BCEINT_BASE = 7312;
inline constexpr int32_t KVLLITE_BCEINT_LUT_WORDS = 19;

// Local group: the 22-word arrays LocalRsvLut0, 1 and 2.
inline constexpr int32_t KVLLITE_LOCAL_RSV0_BASE = 432;
inline constexpr int32_t KVLLITE_LOCAL_RSV1_BASE = 454;
inline constexpr int32_t KVLLITE_LOCAL_RSV2_BASE = 476;

inline int32_t common_word(const kvllite_cmn_t* cmn, int32_t word) {
  const kvllite_common_param_t* p = cmn->p_common_param;
  return p != nullptr ? p->w[word] : 0;
}

inline int32_t bceint_rsv(const kvllite_cmn_t* cmn, int32_t lut, int32_t k) {
  return common_word(cmn, KVLLITE_BCEINT_BASE + KVLLITE_BCEINT_LUT_WORDS * lut + k);
}

inline int32_t local_word(const kvllite_cmn_t* cmn, int32_t word) {
  const kvllite_local_param_t* p = cmn->p_param_using_local;
  return p != nullptr ? p->w[word] : 0;
}

inline int32_t local_rsv0(const kvllite_cmn_t* cmn, int32_t k) { return local_word(cmn, KVLLITE_LOCAL_RSV0_BASE + k); }
inline int32_t local_rsv1(const kvllite_cmn_t* cmn, int32_t k) { return local_word(cmn, KVLLITE_LOCAL_RSV1_BASE + k); }
inline int32_t local_rsv2(const kvllite_cmn_t* cmn, int32_t k) { return local_word(cmn, KVLLITE_LOCAL_RSV2_BASE + k); }

inline int32_t kc2_word(const kvllite_cmn_t* cmn, int32_t word) {
  const kvllite_kc2_param_t* p = cmn->p_param_using_kc2;
  return p != nullptr ? p->w[word] : 0;
}

inline int32_t face_word(const kvllite_cmn_t* cmn, int32_t word) {
  const kvllite_face_param_t* p = cmn->p_param_using_face;
  return p != nullptr ? p->w[word] : 0;
}

inline int32_t global_word(const kvllite_cmn_t* cmn, int32_t word) {
  const kvllite_global_param_t* p = cmn->p_param_using_global;
  return p != nullptr ? p->w[word] : 0;
}

// The configuration record; a common record without one reads all words 0.
inline const kvllite_prop_info_t* prop_info(const kvllite_cmn_t* cmn) {
  static constexpr kvllite_prop_info_t kNone{};
  return cmn->m_kvllite_prop_info != nullptr ? cmn->m_kvllite_prop_info : &kNone;
}
