// Brightness (APL) estimate before and after the tone curves, reported as
// automated-test lines.
#pragma once

#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_if4_handle;
struct kvllite_prepro_stat_t;
struct kvllite_kc_tpf_out_t;
struct kvllite_bce_blk_curves_t;

inline constexpr int KVLLITE_APL_BLK_ROWS = 9;
inline constexpr int KVLLITE_APL_BLK_COLS = 12;

// Result of the older family's estimate (on the calc call's stack).
struct kvllite_if3_apl_out_t {
  int32_t before_apl;
  int32_t after_apl;
  int32_t before_block_apl[KVLLITE_APL_BLK_ROWS][KVLLITE_APL_BLK_COLS];
  int32_t after_block_apl[KVLLITE_APL_BLK_ROWS][KVLLITE_APL_BLK_COLS];
};
static_assert(sizeof(kvllite_if3_apl_out_t) == 8 + 2 * 4 * 108);

// Newer family: returns at once while the automated-test flag is 0;
// otherwise prints the estimate of the dip0 (flow mode 0) or dip3 controller.
void est_kvl_bplu_apl_lnr(kvllite_if4_handle* handle);

// Older family: fills out (zeroed by the caller) from the controller's
// statistics record, KC curve after temporal filtering and TPF block curves.
int32_t est_kvl_bplu_apl_lnr(kvllite_cmn_t* cmn, const kvllite_prepro_stat_t* stat,
                             const kvllite_kc_tpf_out_t* kc_tpf, const kvllite_bce_blk_curves_t* tpf,
                             kvllite_if3_apl_out_t* out);
