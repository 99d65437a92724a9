// What the newer family's pass controllers share: reading their pointer
// tables, the log lines every controller prints, the record rows of their
// own dumps and the drive of their three stages. Only the controller
// sources include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kvllite_if4.h"
#include "pipeline/controller_blocks.h"
#include "pipeline/stage_sets.h"
#include "platform/log.h"

namespace kvllite_ctrl {

template <typename T>
const T* item(void** in, uint32_t slot) {
  return in != nullptr ? static_cast<const T*>(in[slot]) : nullptr;
}

inline void set_scale_words(kvllite_flow_info_t* flow, const kvllite_if4_calc_flow_t* f) {
  flow->scale_index = f != nullptr ? static_cast<int32_t>(f->cstm_scale_index) : 0;
  flow->total_scale_no = f != nullptr ? static_cast<int32_t>(f->cstm_scale_num) : 0;
}

#define CTRL_LOG(name, cmn, fmt, ...) KVL_LOGCN(cmn, name, fmt __VA_OPT__(, ) __VA_ARGS__)
#define CTRL_BANNER_BEGIN(name)                                                                         \
  KVL_LOG("[%s][%d] ++++++++++++++++++++++++++++++++++++ [%s] ++++++++++++++++++++++++++++++++++++\n\n", \
          (name), __LINE__, (name))
#define CTRL_BANNER_END(name)                                                                           \
  KVL_LOG("[%s][%d] ------------------------------------ [%s] ------------------------------------\n\n", \
          (name), __LINE__, (name))

// The struct header line every controller reader starts with.
void log_header(const char* name, const kvllite_dump_header_t* header, bool with_level);

// ---- controller record rows ------------------------------------------------------
inline constexpr uint32_t kStatPtr = offsetof(kvllite_prepro_stat_t, kvlso);
inline constexpr uint32_t kRec24Ptr = offsetof(kvllite_prepro_yuv_stat_t, yuv_statistic);

constexpr kvllite_stage_rec_t rec(uint32_t tag, uint32_t index, size_t offset, size_t bytes) {
  return kvllite_stage_rec_t{tag, index, static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes)};
}
constexpr kvllite_stage_rec_t rec_p(uint32_t tag, size_t offset, size_t bytes, uint32_t p0) {
  kvllite_stage_rec_t r = rec(tag, 0, offset, bytes);
  r.ptr_count = 1;
  r.ptr_offsets[0] = p0;
  return r;
}
constexpr kvllite_stage_rec_t rec_p2(uint32_t tag, size_t offset, size_t bytes, uint32_t p0, uint32_t p1) {
  kvllite_stage_rec_t r = rec(tag, 0, offset, bytes);
  r.ptr_count = 2;
  r.ptr_offsets[0] = p0;
  r.ptr_offsets[1] = p1;
  return r;
}

template <typename C, size_t N>
uint8_t* put(uint8_t* pos, const uint8_t* end, const C* c, const kvllite_stage_rec_t (&recs)[N]) {
  return kvllite_stage_write_set(pos, end, c, recs, N);
}

// The records of the controllers that stop at the CAE and DWG results (dip1,
// dip2 and dip3's AITM1 half): the preprocessing records those passes fill,
// the two results, the previous-frame block and the flow information.
template <typename C>
struct cae_dwg_recs {
#define O(m) offsetof(C, m)
  static constexpr kvllite_stage_rec_t ae = rec(35, 0, O(ae), sizeof(kvllite_prepro_ae_t));
  static constexpr kvllite_stage_rec_t common = rec(37, 0, O(common), sizeof(kvllite_frame_common_t));
  static constexpr kvllite_stage_rec_t metering = rec(39, 0, O(metering), sizeof(kvllite_prepro_metering_t));
  static constexpr kvllite_stage_rec_t pipe = rec(40, 0, O(pipe), sizeof(kvllite_prepro_pipe_t));
  static constexpr kvllite_stage_rec_t stat = rec_p(41, O(stat), sizeof(kvllite_prepro_stat_t), kStatPtr);
  static constexpr kvllite_stage_rec_t crop = rec(38, 0, O(crop), sizeof(kvllite_prepro_crop_t));
  static constexpr kvllite_stage_rec_t cae = rec(46, 0, O(cae), sizeof(kvllite_cae_out_t));
  static constexpr kvllite_stage_rec_t dwg = rec(50, 0, O(dwg), sizeof(kvllite_dwg_out_t));
  static constexpr kvllite_stage_rec_t prev(uint32_t tag) { return rec(tag, 0, O(prev), sizeof(kvllite_prev_frame_t)); }
  static constexpr kvllite_stage_rec_t flow = rec(KVLLITE_TAG_FLOW_INFO, 0, O(flow), sizeof(kvllite_flow_info_t));
  // The level-2 list of dip1 and of dip3's AITM1 half.
  static constexpr kvllite_stage_rec_t full[] = {ae, common, metering, pipe, stat, crop, cae, dwg};
#undef O
};
static_assert(kvllite_stage_set_bytes(cae_dwg_recs<kvllite_if4_dip1_controller_t>::full) == 33628u);
static_assert(kvllite_stage_set_bytes(cae_dwg_recs<kvllite_if4_dip3_controller_t>::full) == 33628u);

// ---- the stages of a pass --------------------------------------------------------
// The three stages' init and calc operations of a pass (p1_0 runs the dip0
// worker), each called with its state, its two tables and the flow information.
#define KVL_STAGE_RUN_OPS(pass, alg)                                           \
  struct pass##_run_ops {                                                      \
    static constexpr auto pre_init = kvllite_if4_alg4_##pass##_preproc_init;   \
    static constexpr auto alg_init = kvllite_alg4_##alg##_init;                \
    static constexpr auto post_init = kvllite_if4_alg4_##pass##_postproc_init; \
    static constexpr auto pre_calc = kvllite_if4_alg4_##pass##_preproc_calc;   \
    static constexpr auto alg_calc = kvllite_alg4_##alg##_calc;                \
  };

template <typename Ops, typename C>
void stages_init(kvllite_cmn_t* cmn, C* c) {
  Ops::pre_init(cmn, &c->preproc, c->pre_in, c->pre_out, &c->flow);
  Ops::alg_init(cmn, &c->work, c->alg_in, c->alg_out, &c->flow);
  Ops::post_init(cmn, &c->postproc, c->post_in, c->post_out, &c->flow);
}
// Preprocessing, then the algorithm worker.
template <typename Ops, typename C>
void stages_compute(kvllite_cmn_t* cmn, C* c) {
  Ops::pre_calc(cmn, &c->preproc, c->pre_in, c->pre_out, &c->flow);
  Ops::alg_calc(cmn, &c->work, c->alg_in, c->alg_out, &c->flow);
}

// Keeps a stage table the link step built; the table must fill its place.
#define KVL_STORE_TABLE(c, name)                                      \
  do {                                                                \
    static_assert(sizeof(name) == sizeof((c)->name), "table " #name); \
    std::memcpy((c)->name, name, sizeof(name));                       \
  } while (0)
#define KVL_STORE_TABLES(c)     \
  do {                          \
    KVL_STORE_TABLE(c, pre_in);   \
    KVL_STORE_TABLE(c, pre_out);  \
    KVL_STORE_TABLE(c, alg_in);   \
    KVL_STORE_TABLE(c, alg_out);  \
    KVL_STORE_TABLE(c, post_in);  \
    KVL_STORE_TABLE(c, post_out); \
  } while (0)

// The three stages' dump operations of a pass, driven in the order of the
// stage protocol: preprocessing, algorithm worker, postprocessing.
#define KVL_STAGE_DUMP_OPS(pass)                                                        \
  struct pass##_stage_ops {                                                             \
    static constexpr auto pre_set = kvllite_if4_alg4_##pass##_preproc_set_dump_data;   \
    static constexpr auto alg_set = kvllite_alg4_##pass##_set_dump_data;               \
    static constexpr auto post_set = kvllite_if4_alg4_##pass##_postproc_set_dump_data; \
    static constexpr auto pre_get = kvllite_if4_alg4_##pass##_preproc_get_dump_data;   \
    static constexpr auto alg_get = kvllite_alg4_##pass##_get_dump_data;               \
    static constexpr auto post_get = kvllite_if4_alg4_##pass##_postproc_get_dump_data; \
    static constexpr auto pre_size = kvllite_if4_alg4_##pass##_preproc_get_dump_size;  \
    static constexpr auto alg_size = kvllite_alg4_##pass##_get_dump_size;              \
    static constexpr auto post_size = kvllite_if4_alg4_##pass##_postproc_get_dump_size; \
  };

// Each writer continues where the one before ended.
template <typename Ops, typename C>
uint8_t* stages_set(uint8_t* pos, const uint8_t* end, const C* c, uint32_t level, uint32_t dc) {
  pos = Ops::pre_set(pos, end, &c->preproc, level, dc);
  pos = Ops::alg_set(pos, end, &c->work, level, dc);
  return Ops::post_set(pos, end, &c->postproc, level, dc);
}
// Every stage reader gets the same frame, header and length.
template <typename Ops, typename C>
void stages_get(const uint8_t* frame, const kvllite_dump_header_t* header, C* c, uint32_t frame_len) {
  Ops::pre_get(frame, header, &c->preproc, frame_len);
  Ops::alg_get(frame, header, &c->work, frame_len);
  Ops::post_get(frame, header, &c->postproc, frame_len);
}
template <typename Ops>
uint32_t stages_size(uint32_t level, uint32_t dc) {
  return Ops::pre_size(level, dc) + Ops::alg_size(level, dc) + Ops::post_size(level, dc);
}

}  // namespace kvllite_ctrl
