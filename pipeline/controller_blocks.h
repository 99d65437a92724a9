// Per-pass controller blocks. Each holds, in this order, the pass's
// previous-frame block (dip passes), flow information, the stage states with
// their pointer tables, and every record its stages exchange; all are
// zero-filled when created and wired once by the controller's init.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/dip0_worker.h"
#include "pipeline/dip1_worker.h"
#include "pipeline/dip2_worker.h"
#include "pipeline/dip3_worker.h"
#include "pipeline/flow_info.h"
#include "pipeline/postproc_stages.h"
#include "pipeline/preproc_stages.h"
#include "pipeline/traw_workers.h"
#include "global/local_stat.h"
#include "prepro/aiseg.h"
#include "prepro/dbkey.h"
#include "prepro/lut.h"
#include "prepro/pipe.h"

// The frame common record sits in a 16-byte place.
struct kvllite_frame_common_place_t {
  // rec comes first, so the offset of the place is also the offset of the record. The dump rows
  // rely on this: they combine the offset of common with the size of the bare record and leave the
  // pad out.
  kvllite_frame_common_t rec;
  uint32_t pad;
};

// The preprocessing records of dip0, dip3 and p1_0, in their order.
#define KVLLITE_DIP_PREPRO_RECORDS            \
  kvllite_prepro_ae_t ae;                     \
  kvllite_prepro_fd_t fd;                     \
  kvllite_frame_common_place_t common;        \
  kvllite_prepro_crop_t crop;                 \
  kvllite_prepro_metering_t metering;         \
  kvllite_prepro_pipe_t pipe;                 \
  kvllite_prepro_stat_t stat;                 \
  kvllite_prepro_yuv_stat_t rec24;            \
  kvllite_prepro_aiseg_t aiseg;               \
  kvllite_prepro_lut_t lut;

// The algorithm records of dip0 and dip3 up to the DWG result, and after it.
#define KVLLITE_DIP_ALGO_RECORDS_HEAD                        \
  kvllite_kc_target_out_t kc_target;                         \
  kvllite_kc_tpf_out_t kc_tpf;                               \
  kvllite_cae_out_t cae;                                     \
  kvllite_aitone_out_t aitone;                               \
  kvllite_local_normal_out_t normal[KVLLITE_LAYERS];         \
  kvllite_csce20_target_t csce20;                            \
  kvllite_dwg_out_t dwg;
// Split from the head so that dip3 can hold its rac record between dwg and face; dip0 and p1_0
// expand the two directly after each other.
#define KVLLITE_DIP_ALGO_RECORDS_TAIL                        \
  kvllite_local_face_out_t face[KVLLITE_LAYERS];             \
  kvllite_bce_blk_curves_t blend[KVLLITE_LAYERS];            \
  kvllite_bce_blk_curves_t spf[KVLLITE_LAYERS];              \
  kvllite_bce_blk_curves_t tpf[KVLLITE_LAYERS];              \
  kvllite_csce10_result_t csce10;

// Slot counts of the pointer tables. The link functions build local tables of these sizes, and the
// store step asserts that they match the arrays in the block, so a count and its table have to
// change together.
inline constexpr uint32_t KVLLITE_DIP0_PRE_IN = 12u, KVLLITE_DIP0_PRE_OUT = 11u;
inline constexpr uint32_t KVLLITE_DIP0_ALG_IN = 12u, KVLLITE_DIP0_ALG_OUT = 21u;
inline constexpr uint32_t KVLLITE_DIP0_POST_IN = 30u, KVLLITE_DIP0_POST_OUT = 10u;
// One more than dip0 in both tables, for the rac record that the dip3 worker puts out and its
// postprocessing takes in.
inline constexpr uint32_t KVLLITE_DIP3_ALG_OUT = 22u, KVLLITE_DIP3_POST_IN = 31u;

// The tables hold addresses of records in this same block, next to pointers the host passed in. A
// block that is copied or moved after its init would therefore still work on the records at the
// old place.
struct kvllite_if4_dip0_controller_t {
  kvllite_prev_frame_t prev;
  kvllite_flow_info_t flow;
  kvllite_dip0_preproc_state_t preproc;
  void* pre_in[KVLLITE_DIP0_PRE_IN];
  void* pre_out[KVLLITE_DIP0_PRE_OUT];
  kvllite_alg4_dip0_work_t work;
  // Slot 0 is null; slots 1 to 11 point at the eleven records of pre_out, in a different order.
  void* alg_in[KVLLITE_DIP0_ALG_IN];
  void* alg_out[KVLLITE_DIP0_ALG_OUT];
  kvllite_dip0_postproc_state_t postproc;
  void* post_in[KVLLITE_DIP0_POST_IN];
  void* post_out[KVLLITE_DIP0_POST_OUT];
  KVLLITE_DIP_PREPRO_RECORDS
  kvllite_prepro_dbkey_t dbkey;
  KVLLITE_DIP_ALGO_RECORDS_HEAD
  KVLLITE_DIP_ALGO_RECORDS_TAIL
  kvllite_local_stat_t cae_stat;
  // Handed from the worker to postprocessing through alg_out slots 18 and 19 and post_in slots 27
  // and 28.
  kvllite_bce_blk_curves_t fused[KVLLITE_LAYERS];  // never dumped
  kvllite_hwkc_t hwkc;
};
static_assert(offsetof(kvllite_if4_dip0_controller_t, prev) == 0);
// With prev at 0, flow at 60 and preproc at 256, a prev or flow record that outgrows its place
// stops the build.
static_assert(offsetof(kvllite_if4_dip0_controller_t, flow) == 60);
static_assert(offsetof(kvllite_if4_dip0_controller_t, preproc) == 256);
// This and the next two check the order of the members, not exact offsets, so a stage state can
// change its size without breaking them.
static_assert(offsetof(kvllite_if4_dip0_controller_t, pre_in) < offsetof(kvllite_if4_dip0_controller_t, work));
static_assert(offsetof(kvllite_if4_dip0_controller_t, work) < offsetof(kvllite_if4_dip0_controller_t, postproc));
static_assert(offsetof(kvllite_if4_dip0_controller_t, postproc) < offsetof(kvllite_if4_dip0_controller_t, ae));
static_assert(sizeof(kvllite_frame_common_place_t) == 16);

struct kvllite_if4_dip1_controller_t {
  kvllite_prev_frame_t prev;
  kvllite_flow_info_t flow;
  kvllite_dip1_preproc_state_t preproc;
  void* pre_in[KVL_D1PI_NUM];
  void* pre_out[KVL_D1PO_NUM];
  kvllite_alg4_dip1_work_t work;
  void* alg_in[KVL_D1AI_NUM];
  void* alg_out[KVL_D1AO_NUM];
  kvllite_dip1_postproc_state_t postproc;
  void* post_in[KVL_D1QI_NUM];
  void* post_out[KVL_D1QO_NUM];
  kvllite_prepro_ae_t ae;
  // Held without the pad that dip0 and dip3 have. The shared CAE and DWG dump rows fit both forms,
  // since they take the offset of the member and the size of the bare record.
  kvllite_frame_common_t common;
  kvllite_prepro_metering_t metering;
  kvllite_prepro_pipe_t pipe;
  kvllite_prepro_stat_t stat;
  kvllite_prepro_crop_t crop;
  kvllite_prepro_dbkey_t dbkey;
  kvllite_cae_out_t cae;
  kvllite_dwg_out_t dwg;
  kvllite_rac_result_t rac;  // in a 60-byte place
};
static_assert(offsetof(kvllite_if4_dip1_controller_t, flow) == 60);
static_assert(sizeof(kvllite_rac_result_t) == 60);

struct kvllite_if4_dip2_controller_t {
  kvllite_prev_frame_t prev;
  kvllite_flow_info_t flow;
  kvllite_dip2_preproc_state_t preproc;
  void* pre_in[KVL_D2PI_NUM];
  void* pre_out[KVL_D2PO_NUM];
  kvllite_alg4_dip2_work_t work;
  void* alg_in[KVL_D2AI_NUM];
  void* alg_out[KVL_D2AO_NUM];
  kvllite_dip2_postproc_state_t postproc;
  void* post_in[KVL_D2QI_NUM];
  void* post_out[KVL_D2QO_NUM];
  kvllite_prepro_ae_t ae;
  kvllite_frame_common_t common;
  kvllite_prepro_metering_t metering;
  kvllite_prepro_pipe_t pipe;
  kvllite_prepro_stat_t stat;
  kvllite_prepro_fd_t fd;  // in a 5,568-byte place
  // Makes up the rest of the fd place; removing it would shift crop and the records behind it.
  uint32_t fd_pad;
  kvllite_prepro_crop_t crop;
  kvllite_prepro_aiseg_t aiseg;
  kvllite_cae_out_t cae;
  kvllite_dwg_out_t dwg;
  kvllite_csce20_target_t csce20;
};
static_assert(offsetof(kvllite_if4_dip2_controller_t, flow) == 60);

struct kvllite_if4_dip3_controller_t {
  kvllite_prev_frame_t prev;
  kvllite_flow_info_t flow;
  kvllite_dip3_preproc_state_t preproc;
  void* pre_in[KVLLITE_DIP0_PRE_IN];
  void* pre_out[KVLLITE_DIP0_PRE_OUT];
  kvllite_alg4_dip3_work_t work;
  void* alg_in[KVLLITE_DIP0_ALG_IN];
  void* alg_out[KVLLITE_DIP3_ALG_OUT];
  kvllite_dip3_postproc_state_t postproc;
  void* post_in[KVLLITE_DIP3_POST_IN];
  void* post_out[KVLLITE_DIP0_POST_OUT];
  KVLLITE_DIP_PREPRO_RECORDS
  kvllite_prepro_dbkey_t dbkey;
  // rac goes between the two macros, behind dwg, which is also its position in the worker's output
  // table.
  KVLLITE_DIP_ALGO_RECORDS_HEAD
  kvllite_rac_result_t rac;
  KVLLITE_DIP_ALGO_RECORDS_TAIL
  kvllite_local_stat_t cae_stat;
  kvllite_bce_blk_curves_t fused[KVLLITE_LAYERS];  // never dumped
  kvllite_hwkc_t hwkc;
};
static_assert(offsetof(kvllite_if4_dip3_controller_t, flow) == 60);
// The counts written out by hand have to equal the stages' own slot counts; for dip0 the link
// function makes the same comparison.
static_assert(KVLLITE_DIP3_ALG_OUT == KVL_D3AO_NUM && KVLLITE_DIP3_POST_IN == KVLLITE_DIP3_POST_IN_NUM);

struct kvllite_if4_p1_0_controller_t {
  // There is no previous-frame block in this pass, so flow takes offset 0 where the dip blocks
  // have it at 60.
  kvllite_flow_info_t flow;
  kvllite_p1_0_preproc_state_t preproc;
  void* pre_in[KVL_P1PI_NUM];
  void* pre_out[KVL_P1PO_NUM];
  // The dip0 worker serves this pass, so the two algorithm tables have the dip0 sizes.
  kvllite_alg4_dip0_work_t work;
  void* alg_in[KVLLITE_DIP0_ALG_IN];
  void* alg_out[KVLLITE_DIP0_ALG_OUT];
  kvllite_p1_0_postproc_state_t postproc;
  void* post_in[KVL_P1QI_NUM];
  void* post_out[KVLLITE_P1_0_POST_OUT_NUM];
  KVLLITE_DIP_PREPRO_RECORDS
  KVLLITE_DIP_ALGO_RECORDS_HEAD
  KVLLITE_DIP_ALGO_RECORDS_TAIL
  kvllite_bce_blk_curves_t fused[KVLLITE_LAYERS];
  kvllite_hwkc_t hwkc;
};
static_assert(offsetof(kvllite_if4_p1_0_controller_t, flow) == 0);

// The traw controllers live inside the handle; nothing is allocated for them.
// Their flow information is never written, so the traw stages see flow 0.
struct kvllite_traw_controller_t {
  kvllite_flow_info_t flow;
  kvllite_traw_preproc_state_t preproc;
  // A pointer to a table, not a table: of the six tables, just the two for postprocessing are
  // stored in the block itself.
  void** pre_in;
  void** pre_out;
  kvllite_traw_work_t work;
  void** alg_in;
  void** alg_out;
  kvllite_traw_postproc_state_t postproc;
  void* post_in[KVL_T0QI_NUM];
  void* post_out[KVL_T0QO_NUM];
};
// The two types add no members, so code written for the base serves both, while their pointers
// stay distinct in function signatures.
struct kvllite_if4_traw0_controller_t : kvllite_traw_controller_t {};
struct kvllite_if4_traw1_controller_t : kvllite_traw_controller_t {};
static_assert(offsetof(kvllite_traw_controller_t, flow) == 0);
