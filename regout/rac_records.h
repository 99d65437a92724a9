// Records of the RAC firmware: the kernel result packed by the RAC register
// fill, the work area in the AITM passes' algorithm memory, and the input and
// output tables the dip1 and dip3 workers hand it.
#pragma once

#include <cstddef>
#include <cstdint>

struct kvllite_prepro_crop_t;

inline constexpr int KVLLITE_RAC_K9_TAPS = 5;   // centre-to-edge half of the 9 x 9 kernel
inline constexpr int KVLLITE_RAC_K17_TAPS = 9;  // centre-to-edge half of the 17 x 17 kernel
inline constexpr int KVLLITE_RAC_COEFS = KVLLITE_RAC_K9_TAPS + KVLLITE_RAC_K17_TAPS;

// The 14 coefficients (each 0..7, packed as 3-bit fields) in a 60-byte place.
struct kvllite_rac_result_t {
  int32_t kernel9_cpys[KVLLITE_RAC_K9_TAPS];    // centre, then distance 1..4
  int32_t kernel17_cpys[KVLLITE_RAC_K17_TAPS];  // centre, then distance 1..8
  int32_t rsv14;                                // never written
};
static_assert(sizeof(kvllite_rac_result_t) == 60);
static_assert(offsetof(kvllite_rac_result_t, kernel9_cpys) == 0);
static_assert(offsetof(kvllite_rac_result_t, kernel17_cpys) == 20);
static_assert(offsetof(kvllite_rac_result_t, rsv14) == 56);

// Work area: the firmware writes each coefficient here first; nothing is read
// back, so no value carries over between frames or cameras.
struct kvllite_rac_state_t {
  int32_t kernel9_cpys[KVLLITE_RAC_K9_TAPS];
  int32_t kernel17_cpys[KVLLITE_RAC_K17_TAPS];
  int32_t rsv14;
};
static_assert(sizeof(kvllite_rac_state_t) == 60);
static_assert(offsetof(kvllite_rac_state_t, kernel17_cpys) == 20);

// Input table: entry 0 the pass's crop record (never null).
struct kvllite_rac_in_t {
  const kvllite_prepro_crop_t* in_crop;
};
static_assert(sizeof(kvllite_rac_in_t) == 8);

// Output table: entry 0 the pass's result record.
struct kvllite_rac_out_t {
  kvllite_rac_result_t* out_rac;
};
static_assert(sizeof(kvllite_rac_out_t) == 8);
