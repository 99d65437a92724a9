// KVL register image of the osprey chip (and of every chip id the dispatch
// does not name), full scale layers; with the tone-curve steps that the
// harrier body shares.
#pragma once

#include <cstddef>
#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_kvl_fill_state_t;
struct kvllite_kvl_fill_in_t;
struct kvllite_kvl_fill_out_t;
struct kvllite_hwkc_t;

// The enable word of the osprey image: KVL_MRG_EN in bit 8, KVL_LME_EN in
// bit 9, the scale-layer bits 3 and 6..9 of the full layers.
inline constexpr uint16_t KVLLITE_KVL_OSPREY_EN_WORD = 1396;

void kvllite_if4_kvl_calc_osprey(const kvllite_cmn_t* cmn, kvllite_kvl_fill_state_t* state,
                                 const kvllite_kvl_fill_in_t* in, kvllite_kvl_fill_out_t* out,
                                 const kvllite_flow_info_t* flow);

// ---- tone-curve steps shared by the osprey and harrier bodies ----

// The KC curve logged point by point and packed from word base.
void kvllite_kvl_tc_kc(const kvllite_cmn_t* cmn, const char* fname, uint32_t* img, size_t base,
                       const kvllite_hwkc_t* kc);
// The fused-curve choice: FG and BG results present, FG block (0, 0) point 16
// not 0, not a bypass flow, the hardware-BCE property on.
bool kvllite_kvl_tc_fused_ok(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in,
                             const kvllite_flow_info_t* flow);
// Copies the fused FG and BG curves into the fill state's 18-point slots.
// A 33-knot format keeps its stated axis: points 0, 2, ..., 32 go to slots
// 0..16, slot 17 untouched.
void kvllite_kvl_tc_copy_fused(const kvllite_cmn_t* cmn, const char* fname, kvllite_kvl_fill_state_t* state,
                               const kvllite_kvl_fill_in_t* in);
// Packs the state's FG and BG curves of all 108 slots (from words 59 and 707).
void kvllite_kvl_tc_pack_state(uint32_t* img, const kvllite_kvl_fill_state_t* state);
// The linear default in every FG and BG slot.
void kvllite_kvl_tc_pack_linear(uint32_t* img);
// 108 block luma values, four 8-bit fields per word from word 8 (values
// held to 0..255).
void kvllite_kvl_tc_pack_luma(uint32_t* img, const int32_t* luma108);
// The G2L set at word g read back and logged.
void kvllite_kvl_tc_log_g2l(const kvllite_cmn_t* cmn, const char* fname, const uint32_t* img, int g, bool bce);
