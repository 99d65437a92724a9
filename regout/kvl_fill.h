// KVL register fill: the records shared by the dispatch and every chip body,
// the dispatch itself and its gain steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvllite_if4.h"
#include "platform/fixed_point.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_kc_tpf_out_t;
struct kvllite_local_normal_out_t;
struct kvllite_bce_blk_curves_t;
struct kvllite_local_stat_t;
struct kvllite_prepro_pipe_t;
struct kvllite_prepro_stat_t;
struct kvllite_cae_out_t;
struct kvllite_csce20_target_t;
struct kvllite_hwkc_t;

inline constexpr int KVLLITE_KVL_BLK_ROWS = 9;
inline constexpr int KVLLITE_KVL_BLK_COLS = 12;
inline constexpr int KVLLITE_KVL_BLKS = KVLLITE_KVL_BLK_ROWS * KVLLITE_KVL_BLK_COLS;
inline constexpr int KVLLITE_KVL_SLOTS18 = 18;    // 17 curve points and one slot the bodies leave
inline constexpr int KVLLITE_KVL_POINTS33 = 33;   // kestrel block curves and the fused-curve record
inline constexpr int KVLLITE_KVL_KC_POINTS = 129;

// Persistent slice of the postprocessing state; the payload of its dump
// record, so the word positions are fixed.
struct kvllite_kvl_fill_state_t {
  int32_t rsv0;                                                                    // word 0
  int32_t fg_curve[KVLLITE_KVL_BLK_ROWS][KVLLITE_KVL_BLK_COLS][KVLLITE_KVL_SLOTS18];  // words 1..1944
  int32_t bg_curve[KVLLITE_KVL_BLK_ROWS][KVLLITE_KVL_BLK_COLS][KVLLITE_KVL_SLOTS18];  // words 1945..3888
  int32_t kestrel_curve[KVLLITE_KVL_BLK_ROWS][KVLLITE_KVL_BLK_COLS][KVLLITE_KVL_POINTS33];  // 3889..7452
  int32_t lcl_input[KVLLITE_KVL_BLKS];                                             // words 7453..7560
  int32_t lcl_output[KVLLITE_KVL_BLKS];                                            // words 7561..7668
  int32_t glb_input;                                                               // word 7669
  int32_t glb_output;                                                              // word 7670
  int32_t blk_value[KVLLITE_KVL_BLKS];                                             // words 7671..7778
};
static_assert(sizeof(kvllite_kvl_fill_state_t) == 31116);
static_assert(offsetof(kvllite_kvl_fill_state_t, fg_curve) == 1 * 4);
static_assert(offsetof(kvllite_kvl_fill_state_t, bg_curve) == 1945 * 4);
static_assert(offsetof(kvllite_kvl_fill_state_t, kestrel_curve) == 3889 * 4);
static_assert(offsetof(kvllite_kvl_fill_state_t, lcl_input) == 7453 * 4);
static_assert(offsetof(kvllite_kvl_fill_state_t, lcl_output) == 7561 * 4);
static_assert(offsetof(kvllite_kvl_fill_state_t, glb_input) == 7669 * 4);
static_assert(offsetof(kvllite_kvl_fill_state_t, glb_output) == 7670 * 4);
static_assert(offsetof(kvllite_kvl_fill_state_t, blk_value) == 7671 * 4);

// The register-output memory directly behind the fill state (its own dump
// record; copied between cameras at a camera switch).
struct kvllite_kvl_bplu_precheck_t {
  int32_t rsv0;                          // word 0
  int32_t lcl_input[KVLLITE_KVL_BLKS];   // words 1..108
  int32_t lcl_output[KVLLITE_KVL_BLKS];  // words 109..216
  int32_t glb_input;                     // word 217
  int32_t glb_output;                    // word 218
};
static_assert(sizeof(kvllite_kvl_bplu_precheck_t) == 876);
static_assert(offsetof(kvllite_kvl_bplu_precheck_t, lcl_output) == 109 * 4);
static_assert(offsetof(kvllite_kvl_bplu_precheck_t, glb_input) == 217 * 4);
static_assert(offsetof(kvllite_kvl_bplu_precheck_t, glb_output) == 218 * 4);

// The fill's state slot as the stage allocates it: state, then precheck.
struct kvllite_kvl_fill_slot_t {
  kvllite_kvl_fill_state_t state;
  kvllite_kvl_bplu_precheck_t precheck;
};
static_assert(sizeof(kvllite_kvl_fill_slot_t) == 31116 + 876);
static_assert(offsetof(kvllite_kvl_fill_slot_t, precheck) == 31116);
static_assert(offsetof(kvllite_kvl_fill_slot_t, state) == 0);  // the dumps lay the slot out so

// Input block of the fill: 20 pointer-sized slots, built zero-filled by the
// postprocessing stage. Slot 0 carries a u32 value, slot 15 stays null.
struct kvllite_kvl_fill_in_t {
  uint32_t scale_index;  // slot 0: the FLOW item's cstm_scale_index, logged only
  uint32_t scale_index_pad;
  const kvllite_kc_tpf_out_t* in_kc_tpf;                    // slot 1
  const kvllite_local_normal_out_t* in_local_normal[2];     // slots 2, 3: FG, BG
  const kvllite_bce_blk_curves_t* in_spf_result[2];         // slots 4, 5
  const kvllite_bce_blk_curves_t* in_local_result[2];       // slots 6, 7: TPF outputs
  const kvllite_local_stat_t* in_local_stat;                // slot 8: CAE statistics
  const kvllite_if4_ae_t* in_ae;                            // slot 9
  const kvllite_db_key_t* in_db_key;                        // slot 10
  const kvllite_prepro_pipe_t* in_pipe;                     // slot 11
  const kvllite_prepro_stat_t* in_stat;                     // slot 12
  const kvllite_cae_out_t* in_cae;                          // slot 13
  const kvllite_csce20_target_t* in_csce20_target;          // slot 14
  const void* rsv15;                                        // slot 15: null
  const kvllite_if4_crop_t* in_crop;                        // slot 16
  const kvllite_bce_blk_curves_t* in_kcfus_bce_result[2];   // slots 17, 18: FG, BG
  const kvllite_hwkc_t* in_kcfus;                           // slot 19: hardware KC curve and gains
};
static_assert(sizeof(void*) == 8, "the fill blocks are laid out for 64-bit hosts");
static_assert(sizeof(kvllite_kvl_fill_in_t) == 20 * 8);
static_assert(offsetof(kvllite_kvl_fill_in_t, in_kc_tpf) == 1 * 8);
static_assert(offsetof(kvllite_kvl_fill_in_t, in_local_normal) == 2 * 8);
static_assert(offsetof(kvllite_kvl_fill_in_t, in_spf_result) == 4 * 8);
static_assert(offsetof(kvllite_kvl_fill_in_t, in_local_result) == 6 * 8);
static_assert(offsetof(kvllite_kvl_fill_in_t, in_local_stat) == 8 * 8);
static_assert(offsetof(kvllite_kvl_fill_in_t, in_ae) == 9 * 8);
static_assert(offsetof(kvllite_kvl_fill_in_t, in_db_key) == 10 * 8);
static_assert(offsetof(kvllite_kvl_fill_in_t, in_pipe) == 11 * 8);
static_assert(offsetof(kvllite_kvl_fill_in_t, in_stat) == 12 * 8);
static_assert(offsetof(kvllite_kvl_fill_in_t, in_cae) == 13 * 8);
static_assert(offsetof(kvllite_kvl_fill_in_t, in_csce20_target) == 14 * 8);
static_assert(offsetof(kvllite_kvl_fill_in_t, rsv15) == 15 * 8);
static_assert(offsetof(kvllite_kvl_fill_in_t, in_crop) == 16 * 8);
static_assert(offsetof(kvllite_kvl_fill_in_t, in_kcfus_bce_result) == 17 * 8);
static_assert(offsetof(kvllite_kvl_fill_in_t, in_kcfus) == 19 * 8);

// Output block: the KVL register descriptor, the gain record, the custom
// gain pair and kvl_gain (the last two null on the small layers).
struct kvllite_kvl_fill_out_t {
  kvllite_reg_out_t* reg_out;
  kvllite_ctrl_gain_t* ctrl_gain;
  kvllite_cust_gain_t* cust_gain;
  uint32_t* kvl_gain;
};
static_assert(sizeof(kvllite_kvl_fill_out_t) == 4 * 8);

// The KVL fill of the newer family: mux, chip body, gain outputs and, on the
// bottom layer, the BPLU precheck into precheck (the stage passes its slot's
// state and precheck records).
void kvllite_if4_kvl_calc(const kvllite_cmn_t* cmn, kvllite_kvl_fill_state_t* state,
                          kvllite_kvl_bplu_precheck_t* precheck, const kvllite_kvl_fill_in_t* in,
                          kvllite_kvl_fill_out_t* out, const kvllite_flow_info_t* flow);

// Steps of the fill, reachable for tests.
void kvllite_kvl_osprey_small(const kvllite_cmn_t* cmn, kvllite_kvl_fill_out_t* out, const kvllite_flow_info_t* flow);
void fill_out_gain1(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in, kvllite_kvl_fill_out_t* out,
                    const kvllite_flow_info_t* flow);
void fill_out_gain2(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in, kvllite_kvl_fill_out_t* out,
                    const kvllite_flow_info_t* flow);
void kvllite_kvl_bplu_precheck(const kvllite_cmn_t* cmn, kvllite_kvl_fill_state_t* state,
                               kvllite_kvl_bplu_precheck_t* precheck, const kvllite_kvl_fill_in_t* in);
