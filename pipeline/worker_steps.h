// What the algorithm workers of the dip passes share: the work memory up to
// the CG cross-data block and after it, the module steps on them (each
// builds a module's argument blocks from the worker's tables) and the record
// sets those work memories are saved with. The dip0 and dip3 workers run the
// steps in their own orders; dip1 and dip2 use the CAE and CG sets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "global/aitone_global.h"
#include "global/cae.h"
#include "global/dwg.h"
#include "global/kc_fusion.h"
#include "global/kc_target.h"
#include "global/kc_tpf.h"
#include "local/curve_blend.h"
#include "local/local_face.h"
#include "local/local_normal.h"
#include "local/local_spf.h"
#include "local/local_tpf.h"
#include "regout/csce10_fw.h"
#include "regout/csce20_target.h"
#include "regout/rac_records.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_dump_header_t;

inline constexpr int KVLLITE_LAYER_FG = 0;
inline constexpr int KVLLITE_LAYER_BG = 1;
inline constexpr int KVLLITE_LAYERS = 2;

struct kvllite_local_normal_slot_t {
  kvllite_local_normal_state_t state;
  kvllite_local_normal_dc_t dc;
};
struct kvllite_local_spf_slot_t {
  kvllite_local_spf_state_t state;
  kvllite_local_spf_dc_t dc;
};
struct kvllite_curve_blend_slot_t {
  kvllite_curve_blend_state_t state;
  kvllite_curve_blend_dc_t dc;
};

// Work memory up to and including the CG cross-data block (inside the CG
// state): the same in dip0 and dip3, and the CAE, CG and CSCE20 regions have
// the content of the dip1 and dip2 workers' so the dip entry copies them whole.
struct kvllite_alg4_dip0_head_t {
  kvllite_kc_target_slot_t kc_target;
  kvllite_kc_tpf_slot_t kc_tpf;
  kvllite_cae_state_t cae;
  kvllite_cae_dc_t cae_dc;
  kvllite_aitone_slot_t aitone;
  kvllite_local_normal_slot_t normal[KVLLITE_LAYERS];
  kvllite_local_spf_slot_t spf[KVLLITE_LAYERS];
  kvllite_csce20_state_t csce20;  // word 0 dumped as state, word 1 as dc
  kvllite_cg_state_t cg;          // main part, then the cross-data block
};

// The rest: face, blend, TPF (each per layer), CSCE10, the KC fusion slot.
struct kvllite_alg4_dip0_tail_t {
  kvllite_local_face_state_t face[KVLLITE_LAYERS];
  kvllite_curve_blend_slot_t blend[KVLLITE_LAYERS];
  kvllite_local_tpf_state_t tpf[KVLLITE_LAYERS];
  kvllite_csce10_state_t csce10;
  uint32_t csce10_dc;
  uint32_t kcfus[2];  // one for both layers; the module does not use it
};

static_assert(offsetof(kvllite_alg4_dip0_head_t, kc_tpf) == 60 + 1032);
static_assert(offsetof(kvllite_alg4_dip0_head_t, cae) == 60 + 1032 + 576 + 524);
static_assert(offsetof(kvllite_alg4_dip0_head_t, aitone) == 60 + 1032 + 576 + 524 + 3276 + 4);

static_assert(sizeof(kvllite_local_normal_slot_t) == 26996 + 4);
static_assert(offsetof(kvllite_alg4_dip0_head_t, normal) == 8152);
static_assert(offsetof(kvllite_local_spf_slot_t, dc) == 146368);
static_assert(sizeof(kvllite_local_face_state_t) == 17068 + 452);
static_assert(sizeof(kvllite_local_tpf_state_t) == 29644 + 29512);
static_assert(sizeof(kvllite_csce20_state_t) == 22888);
static_assert(sizeof(kvllite_cg_state_t) == 26416);

// In table (12 slots) and out table (21 slots) of the dip0 worker.
enum kvllite_dip0_alg_in_t : uint32_t {
  KVL_D0AI_UNUSED, KVL_D0AI_AE, KVL_D0AI_FD, KVL_D0AI_COMMON, KVL_D0AI_CROP, KVL_D0AI_STAT, KVL_D0AI_AISEG,
  KVL_D0AI_PIPE, KVL_D0AI_METERING, KVL_D0AI_REC24, KVL_D0AI_LUT, KVL_D0AI_DBKEY, KVL_D0AI_NUM
};
enum kvllite_dip0_alg_out_t : uint32_t {
  KVL_D0AO_KC_TARGET, KVL_D0AO_KC_TPF, KVL_D0AO_CAE, KVL_D0AO_AITONE, KVL_D0AO_NORMAL_FG, KVL_D0AO_NORMAL_BG,
  KVL_D0AO_CSCE20, KVL_D0AO_DWG, KVL_D0AO_FACE_FG, KVL_D0AO_FACE_BG, KVL_D0AO_BLEND_FG, KVL_D0AO_BLEND_BG,
  KVL_D0AO_SPF_FG, KVL_D0AO_SPF_BG, KVL_D0AO_TPF_FG, KVL_D0AO_TPF_BG, KVL_D0AO_CSCE10, KVL_D0AO_CAE_STAT,
  KVL_D0AO_FUSED_FG, KVL_D0AO_FUSED_BG, KVL_D0AO_HWKC, KVL_D0AO_NUM
};

// Output slots of the modules, as the worker of a pass has them.
struct kvllite_worker_outs_t {
  void* kc_target;
  void* kc_tpf;
  void* cae;
  void* aitone;
  void* normal[KVLLITE_LAYERS];
  void* csce20;
  void* dwg;
  void* rac;
  void* face[KVLLITE_LAYERS];
  void* blend[KVLLITE_LAYERS];
  void* spf[KVLLITE_LAYERS];
  void* tpf[KVLLITE_LAYERS];
  void* csce10;
  void* cae_stat;
  void* fused[KVLLITE_LAYERS];
  void* hwkc;
};
// The dip0 out table, or dip3's (with_rac: the RAC result after the DWG result).
kvllite_worker_outs_t kvllite_worker_outs(void** out, bool with_rac);

// The module steps both workers run, on the head and tail of a work memory.
void kvllite_worker_run_dwg(kvllite_cmn_t* cmn, kvllite_alg4_dip0_head_t* head, void** in,
                            const kvllite_worker_outs_t& o, kvllite_flow_info_t* flow, bool init);
void kvllite_worker_run_cae(kvllite_cmn_t* cmn, kvllite_alg4_dip0_head_t* head, void** in,
                            const kvllite_worker_outs_t& o, kvllite_flow_info_t* flow, bool init);
void kvllite_worker_run_kc(kvllite_cmn_t* cmn, kvllite_alg4_dip0_head_t* head, void** in,
                           const kvllite_worker_outs_t& o, kvllite_flow_info_t* flow, bool init);
// One layer's chain (normal, face, blend, SPF, TPF, KC fusion) in calc order.
void kvllite_worker_run_layer(kvllite_cmn_t* cmn, kvllite_alg4_dip0_head_t* head, kvllite_alg4_dip0_tail_t* tail,
                              void** in, const kvllite_worker_outs_t& o, kvllite_flow_info_t* flow, int layer);
// The same chain up to and including TPF, and the KC fusion step of a layer
// on its own: run one after the other they are kvllite_worker_run_layer.
void kvllite_worker_run_layer_curves(kvllite_cmn_t* cmn, kvllite_alg4_dip0_head_t* head,
                                     kvllite_alg4_dip0_tail_t* tail, void** in, const kvllite_worker_outs_t& o,
                                     kvllite_flow_info_t* flow, int layer);
void kvllite_worker_run_kcfus(kvllite_cmn_t* cmn, kvllite_alg4_dip0_tail_t* tail, const kvllite_worker_outs_t& o,
                              kvllite_flow_info_t* flow, int layer);
// The local modules' inits in init order: each module for both layers, then
// KC fusion once with the foreground wiring.
void kvllite_worker_init_locals(kvllite_cmn_t* cmn, kvllite_alg4_dip0_head_t* head, kvllite_alg4_dip0_tail_t* tail,
                                void** in, const kvllite_worker_outs_t& o, kvllite_flow_info_t* flow);
void kvllite_worker_run_csce10(kvllite_cmn_t* cmn, kvllite_alg4_dip0_tail_t* tail, void** in,
                               const kvllite_worker_outs_t& o, kvllite_flow_info_t* flow, bool init);
void kvllite_worker_run_csce20(kvllite_cmn_t* cmn, kvllite_alg4_dip0_head_t* head, void** in,
                               const kvllite_worker_outs_t& o, kvllite_flow_info_t* flow, bool init);
void kvllite_worker_set_layer(const kvllite_worker_outs_t& o, uint32_t is_bce_bg);
void kvllite_worker_run_rac(kvllite_cmn_t* cmn, kvllite_rac_state_t* state, void* crop, void* rac_out,
                            kvllite_flow_info_t* flow, bool init);

// The dip0 record sets over a work memory whose tail starts at tail_off
// (dip0 and the dip3 KVL1 half).
uint8_t* kvllite_worker_write_kvl_sets(uint8_t* pos, const uint8_t* end, const void* work, uint32_t tail_off,
                                       uint32_t level, uint32_t dc);
uint32_t kvllite_worker_kvl_set_bytes(uint32_t level, uint32_t dc);
void kvllite_worker_read_kvl_sets(const char* name, const uint8_t* frame, const kvllite_dump_header_t* header,
                                  uint32_t frame_len, void* work, uint32_t tail_off);
// The CAE and CG record sets (80, 85 / 92, 97) of the dip1, dip2 and dip3
// AITM1 workers, at the given offsets of their work memories.
struct kvllite_worker_cg_layout_t {
  uint32_t cae;
  uint32_t cae_dc;
  uint32_t cg;
};
uint8_t* kvllite_worker_write_cg_sets(uint8_t* pos, const uint8_t* end, const void* work,
                                      const kvllite_worker_cg_layout_t& at, uint32_t level, uint32_t dc);
uint32_t kvllite_worker_cg_set_bytes(uint32_t level, uint32_t dc);
void kvllite_worker_read_cg_sets(const char* name, const uint8_t* frame, const kvllite_dump_header_t* header,
                                 uint32_t frame_len, void* work, const kvllite_worker_cg_layout_t& at);
