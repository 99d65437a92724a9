// Brightness (APL) estimate before and after the tone curves, in linear
// light per block of the 12 x 9 grid and as the grid mean, reported as
// automated-test lines. Nothing here feeds back into the curves.
#pragma once

#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_if4_places_t;
struct kvllite_prepro_stat_t;
struct kvllite_kc_tpf_out_t;
struct kvllite_bce_blk_curves_t;

inline constexpr int KVLLITE_APL_BLK_ROWS = 9;
inline constexpr int KVLLITE_APL_BLK_COLS = 12;

// Result of an estimate.
struct kvllite_if3_apl_out_t {
  int32_t before_apl;
  int32_t after_apl;
  int32_t before_block_apl[KVLLITE_APL_BLK_ROWS][KVLLITE_APL_BLK_COLS];
  int32_t after_block_apl[KVLLITE_APL_BLK_ROWS][KVLLITE_APL_BLK_COLS];
};
static_assert(sizeof(kvllite_if3_apl_out_t) == 8 + 2 * 4 * 108);

// One block's histogram through two gain curves (A, then B), each bin's
// level given with its segment index into both curves.
struct kvllite_apl_bin_sum_in_t {
  const int32_t* bin_level;
  const int32_t* bin_weight;
  int32_t bin_count;
  const int32_t* curve_a_x;
  const int32_t* curve_a_y;
  int32_t curve_a_count;
  const int32_t* curve_a_idx;
  const int32_t* curve_b_x;
  const int32_t* curve_b_y;
  int32_t curve_b_count;
  const int32_t* curve_b_idx;
};

// Newer family's and older family's block means (they differ in rounding).
int32_t est_kvl_bplu_apl_bin_sum(const kvllite_apl_bin_sum_in_t* in);
int32_t est_kvl_bplu_apl_bin_sum_v3(const kvllite_apl_bin_sum_in_t* in);

// Newer family: returns at once while the automated-test flag is 0;
// otherwise estimates from the dip0 (flow mode 0) or dip3 controller and
// prints the "[PLU]" lines.
void est_kvl_bplu_apl_lnr(kvllite_if4_places_t* handle);

// Older family: fills out (zeroed by the caller) from the statistics record,
// the 129-point KC curve and the block curves; prints the debug lines only.
void est_kvl_bplu_apl_lnr_v3(kvllite_cmn_t* cmn, const kvllite_prepro_stat_t* stat, const uint32_t* kc129,
                             const kvllite_bce_blk_curves_t* curves, kvllite_if3_apl_out_t* out);
// The same with the controller's KC TPF record; returns 0.
int32_t est_kvl_bplu_apl_lnr(kvllite_cmn_t* cmn, const kvllite_prepro_stat_t* stat,
                             const kvllite_kc_tpf_out_t* kc_tpf, const kvllite_bce_blk_curves_t* tpf,
                             kvllite_if3_apl_out_t* out);
