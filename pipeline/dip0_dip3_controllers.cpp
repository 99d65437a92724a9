/*
 * Runs the dip0 and dip3 passes. Init links the host items and the block's own records into stage
 * tables; calc decides the flow, fills the common record and drives preprocessing, worker and
 * postprocessing over those tables. The stages exchange data through records in the controller
 * block, so skipped stages leave their earlier results in place for postprocessing. Init has to
 * come before calc, because calc doesn't rebuild the tables. The dump functions write, read and
 * size these records by level, and the byte counts have to stay in step with the row lists.
 */
#include "pipeline/pass_controllers.h"

#include <cstring>
#include <iterator>

#include "core/cmn.h"
#include "pipeline/controller_common.h"

using namespace kvllite_ctrl;

namespace {

// The controller input and output tables of dip0 and dip3, in the slot order
// of the handle's item places.
enum ctrl_in_t : uint32_t { CI_DB, CI_FD, CI_FLOW, CI_AE, CI_CROP, CI_STAT, CI_AISEG, CI_AEPIPE, CI_LTMPIPE, CI_LUT,
                            CI_CUSTOM, CI_DBG0 };
// Slots of the host's out table. The link functions pick from them by name into post_out, which
// has an order of its own: CO_RSV0 goes to slot 0 there and CO_EXIF to slot 6.
enum ctrl_out_t : uint32_t { CO_EXIF, CO_RSV0, CO_KVLREG, CO_DWGREG, CO_RACREG, CO_RSV1, CO_PREREG, CO_GAIN,
                             CO_CUSTGAIN, CO_KVLGAIN };

// CROP words logged as the predicted display crop (four words) and the zoom.
constexpr uint32_t KVLLITE_CROP_PREDICTED_WORD = 6u;
constexpr uint32_t KVLLITE_CROP_ZOOM_WORD = 30u;

// Gives the register buffer an output descriptor points at, for logging. A null table or an empty
// slot yields null instead of a read through it.
void* reg_ptr(void** out, uint32_t slot) {
  const auto* d = out != nullptr ? static_cast<const kvllite_reg_out_t*>(out[slot]) : nullptr;
  return d != nullptr ? static_cast<void*>(d->reg) : nullptr;
}

// The parameter line of dip0 and dip3. On scale index 1 the print callback
// gets whether the level word is set as its enable argument, so the line
// prints at every non-zero level; on the other layers it is gated as every
// other line. A printed line also goes to the embedding program's log copy.
#define KVL_PARAM_LINE_FMT                                                                                         \
  "[%s][%u][%lu][%lu][%d] %p flow_enum %d is_stat_null %d k9314 cam %d user %lu mw_req_num %lu "                  \
  "ae_cache_hit_enable %d ae_subsample_enable %d lv %d is_1st_frame %d lensblur_enable %d total_scale_no %d "     \
  "scale_index %d kvl %p csmcpre %p rac %p dwg %p kvlsho %p kvlsbo %p aiseg_islocal %d aiseg_mapstatus %d "      \
  "kvllite_g_log_level %d crossbuild_version %d %s %s cache_disable %d ae_manual %d aiclr_disable %d "           \
  "is_capture %d exif_enable %d is_display_group %d is_display %d predicted_display_crop %d %d %d %d zoom %d "    \
  "csee_disable %d\n"

template <typename C>
void param_line(const char* name, const kvllite_cmn_t* cmn, const C* ctrl, void** in, void** out) {
  const auto* f = item<kvllite_if4_calc_flow_t>(in, CI_FLOW);
  const uint32_t level = kvllite_g_log_level.load(std::memory_order_relaxed);
  // A missing flow item counts as not being on scale index 1, so the line is then gated by the log
  // level.
  const bool f1 = f != nullptr && f->cstm_scale_index == 1u;
  if (!f1 && level < KVLLITE_LOG_LEVEL_GATE) return;
  // On scale index 1 with level 0 this is 0, and the callback below is still called, with its
  // enable argument at 0. On the other layers the gate above has already let the line through, so
  // it is 1.
  const int32_t enable = f1 ? (level != 0u ? 1 : 0) : 1;
  const kvllite_print_fn fn = kvllite_platform_cb_table.print.load(std::memory_order_relaxed);
  // The copy follows the enable value, so a line the callback gets as disabled isn't copied
  // either.
  const bool copy = enable != 0 && kvllite_log_copy_on();
  // With neither a callback nor a copy there is nobody to take the line, and the long argument
  // list isn't built.
  if (fn == nullptr && !copy) return;
  // Items the handle has no place for read as all-zero records.
  static const kvllite_if4_calc_flow_t f0{};
  static const kvllite_if4_ae_t ae0{};
  static const kvllite_if4_stat_t st0{};
  static const kvllite_if4_crop_t crop0{};
  const auto* ae = item<kvllite_if4_ae_t>(in, CI_AE);
  const auto* st = item<kvllite_if4_stat_t>(in, CI_STAT);
  const auto* crop = item<kvllite_if4_crop_t>(in, CI_CROP);
  // The zero records are put in after the scale index decision. From here on the four items can be
  // read without null tests, as the argument list below does.
  if (f == nullptr) f = &f0;
  if (ae == nullptr) ae = &ae0;
  if (st == nullptr) st = &st0;
  if (crop == nullptr) crop = &crop0;
  // The predicted crop and the zoom are read by word index, words 6 to 9 and word 30.
  const int32_t* cw = reinterpret_cast<const int32_t*>(crop);
  // A generic lambda, so that one argument list feeds both the callback and the log copy: the
  // arguments are evaluated once and both get the same values for the same format.
  [fn, enable, copy](auto... a) {
    if (fn != nullptr) fn(enable, KVLLITE_TAG, KVL_PARAM_LINE_FMT, a...);
    if (copy) kvllite_log_copy(KVL_PARAM_LINE_FMT, a...);
  }(name, static_cast<unsigned>(cmn->cam_id), static_cast<unsigned long>(cmn->user_id),
    static_cast<unsigned long>(cmn->mw_req_num), __LINE__, static_cast<const void*>(ctrl),
    static_cast<int>(ctrl->flow.flow_enum), static_cast<int>(ctrl->flow.is_stat_null), static_cast<int>(cmn->cam_id),
    static_cast<unsigned long>(cmn->user_id), static_cast<unsigned long>(f->mw_req_num),
    static_cast<int>(ae->ae_cache_hit_enable), static_cast<int>(ae->ae_subsample_enable), ae->lv,
    static_cast<int>(ctrl->flow.is_1st_frame), static_cast<int>(f->lensblur_enable),
    static_cast<int>(f->cstm_scale_num), static_cast<int>(f->cstm_scale_index), reg_ptr(out, CO_KVLREG),
    reg_ptr(out, CO_PREREG), reg_ptr(out, CO_RACREG), reg_ptr(out, CO_DWGREG),
    static_cast<const void*>(st->kvlsho), static_cast<const void*>(st->kvlsbo), static_cast<int>(f->aiseg_islocal),
    static_cast<int>(f->aiseg_mapstatus), static_cast<int>(level), static_cast<int>(cmn->cb_ver), __DATE__,
    __TIME__, cmn->m_kvllite_prop_info != nullptr ? cmn->m_kvllite_prop_info->cache_disable : 0,
    static_cast<int>(ae->ae_manual), static_cast<int>(f->aiclr_disable), static_cast<int>(f->is_capture),
    static_cast<int>(f->exif_enable), static_cast<int>(f->is_display_group), static_cast<int>(f->is_display),
    cw[KVLLITE_CROP_PREDICTED_WORD + 0], cw[KVLLITE_CROP_PREDICTED_WORD + 1], cw[KVLLITE_CROP_PREDICTED_WORD + 2],
    cw[KVLLITE_CROP_PREDICTED_WORD + 3], cw[KVLLITE_CROP_ZOOM_WORD], static_cast<int>(f->csee_disable));
}
#undef KVL_PARAM_LINE_FMT

// The dip0 and dip3 records, by controller block type.
template <typename C>
struct dip_recs {
#define O(m) offsetof(C, m)
  // Row 0 is the previous-frame block under the tag of the pass, which differs between dip0 and
  // dip3; another index gives the flow information under the shared tag.
  static constexpr kvllite_stage_rec_t dc(uint32_t prev_tag, uint32_t i) {
    return i == 0 ? rec(prev_tag, 0, O(prev), sizeof(kvllite_prev_frame_t))
                  : rec(KVLLITE_TAG_FLOW_INFO, 0, O(flow), sizeof(kvllite_flow_info_t));
  }
  // The level-2 list, in the writers' order.
  static constexpr kvllite_stage_rec_t full[] = {
      rec(35, 0, O(ae), sizeof(kvllite_prepro_ae_t)),
      rec(36, 0, O(fd), sizeof(kvllite_prepro_fd_t)),
      rec(37, 0, O(common), sizeof(kvllite_frame_common_t)),
      rec(38, 0, O(crop), sizeof(kvllite_prepro_crop_t)),
      rec(39, 0, O(metering), sizeof(kvllite_prepro_metering_t)),
      rec(40, 0, O(pipe), sizeof(kvllite_prepro_pipe_t)),
      rec_p(41, O(stat), sizeof(kvllite_prepro_stat_t), kStatPtr),
      rec_p(42, O(rec24), sizeof(kvllite_prepro_yuv_stat_t), kRec24Ptr),
      rec_p2(43, O(aiseg), sizeof(kvllite_prepro_aiseg_t), offsetof(kvllite_prepro_aiseg_t, labelmap),
             offsetof(kvllite_prepro_aiseg_t, cvmap_p)),
      rec(44, 0, O(kc_target), sizeof(kvllite_kc_target_out_t)),
      rec(45, 0, O(kc_tpf), sizeof(kvllite_kc_tpf_out_t)),
      rec(46, 0, O(cae), sizeof(kvllite_cae_out_t)),
      rec(47, 0, O(aitone), sizeof(kvllite_aitone_out_t)),
      rec(48, 0, O(normal[0]), sizeof(kvllite_local_normal_out_t)),
      rec(48, 1, O(normal[1]), sizeof(kvllite_local_normal_out_t)),
      rec(49, 0, O(csce20), sizeof(kvllite_csce20_target_t)),
      rec(50, 0, O(dwg), sizeof(kvllite_dwg_out_t)),
      rec(51, 0, O(face[0]), sizeof(kvllite_local_face_out_t)),
      rec(51, 1, O(face[1]), sizeof(kvllite_local_face_out_t)),
      rec(52, 0, O(blend[0]), sizeof(kvllite_bce_blk_curves_t)),
      rec(52, 1, O(blend[1]), sizeof(kvllite_bce_blk_curves_t)),
      rec(53, 0, O(spf[0]), sizeof(kvllite_bce_blk_curves_t)),
      rec(53, 1, O(spf[1]), sizeof(kvllite_bce_blk_curves_t)),
      rec(54, 0, O(tpf[0]), sizeof(kvllite_bce_blk_curves_t)),
      rec(54, 1, O(tpf[1]), sizeof(kvllite_bce_blk_curves_t)),
      rec(55, 0, O(csce10), sizeof(kvllite_csce10_result_t)),
      rec(185, 0, O(cae_stat), sizeof(kvllite_local_stat_t)),
  };
  // Level 3: the list without 41, 44, 49, 52 and 185.
  static constexpr kvllite_stage_rec_t small[] = {full[0],  full[1],  full[2],  full[3],  full[4],  full[5],  full[7],
                                                  full[8],  full[10], full[11], full[12], full[13], full[14], full[16],
                                                  full[17], full[18], full[21], full[22], full[23], full[24], full[25]};
  // Picked by position: full[10] is record 45 and full[23] and full[24] are the two layers of
  // record 54. A row inserted into full moves these indexes and those of small and dwg, which then
  // have to be adjusted.
  static constexpr kvllite_stage_rec_t l5_tail[] = {full[10], full[23], full[24]};
  static constexpr kvllite_stage_rec_t dwg[] = {full[16]};
  // Four bytes from inside the fd record, written as a record of their own for the levels whose
  // lists don't hold record 36.
  static constexpr kvllite_stage_rec_t face_word = rec(KVLLITE_TAG_FACE_WORD, 0, O(fd) + offsetof(kvllite_prepro_fd_t, face_v), 4);
#undef O
};
// These totals are repeated as plain numbers in the size functions below. A record that changes
// size stops the build here, and the size tables need the new total as well.
static_assert(kvllite_stage_set_bytes(dip_recs<kvllite_if4_dip0_controller_t>::full) == 235536u);
static_assert(kvllite_stage_set_bytes(dip_recs<kvllite_if4_dip0_controller_t>::small) == 145960u);
static_assert(kvllite_stage_set_bytes(dip_recs<kvllite_if4_dip3_controller_t>::full) == 235536u);

// Four planes of 9 x 12 cells with 4 bytes per cell: 432 bytes each, 1728 together.
constexpr uint32_t kMapsBytes = 4u * sizeof(kvllite_bce_blk_map_t);
static_assert(kMapsBytes == 1728u);

// Record 217: the four 9 x 12 class planes of the segmentation record.
uint8_t* write_maps(uint8_t* pos, const uint8_t* end, const kvllite_prepro_aiseg_t& seg) {
  // A null position is handed on, so a chain of writers can continue without a test between the
  // calls.
  if (pos == nullptr) return nullptr;
  // The planes are copied behind the space of the record header, since they come from four
  // separate members and can't go out as one block. If they don't fit, the copy is skipped and the
  // call below still determines the returned position.
  if (kvllite_dump_fits(pos, end, kMapsBytes)) {
    uint8_t* p = pos + KVLLITE_DUMP_RECORD_HEADER_BYTES;
    // The order portrait, sky, plant, skin is part of the record: the planes carry no marks of
    // their own, so whoever reads them has to assume the same order.
    const void* planes[4] = {seg.portrait_conf, seg.sky_conf, seg.plant_conf, seg.skin_conf};
    for (const void* plane : planes) {
      std::memcpy(p, plane, kMapsBytes / 4u);
      p += kMapsBytes / 4u;
    }
  }
  return huelite_set_dump_struct_wo_copy(pos, end, kMapsBytes, KVLLITE_TAG_BLOCK_MAPS, 0u);
}

template <typename C>
uint8_t* write_maps_word(uint8_t* pos, const uint8_t* end, const C* c) {
  // The maps come first and the face word second; each write starts at the position the one before
  // returned.
  pos = write_maps(pos, end, c->aiseg);
  return kvllite_stage_write_set(pos, end, c, &dip_recs<C>::face_word, 1);
}

template <typename C>
uint8_t* write_prev_flow(uint8_t* pos, const uint8_t* end, const C* c, uint32_t prev_tag) {
  // The previous-frame block goes first and the flow information behind it, the two records
  // counted as 280 bytes by the size functions.
  const kvllite_stage_rec_t r[2] = {dip_recs<C>::dc(prev_tag, 0), dip_recs<C>::dc(prev_tag, 1)};
  return kvllite_stage_write_set(pos, end, c, r, 2);
}

// Level 3 and levels above 5 carry no previous-frame block and no flow information. The writers
// and the size functions share this test, so that both leave the records out at the same levels.
bool dc_level(uint32_t level) { return level <= 2u || level == 4u || level == 5u; }

// The main records of dip0 and of dip3's KVL1 half by level; dip3 also puts
// the segmentation maps and the face word in front of its level-2 list.
template <typename C>
uint8_t* write_kvl_main(uint8_t* pos, const uint8_t* end, const C* c, uint32_t level, bool maps_at_full) {
  using R = dip_recs<C>;
  // Levels 0 and 1 hold just the maps and the face word.
  if (level <= 1u) return write_maps_word(pos, end, c);
  if (level == 2u) {
    // True for dip3 alone. dip0 goes straight to the full list, which already contains the
    // segmentation record and the fd record.
    if (maps_at_full) pos = write_maps_word(pos, end, c);
    return put(pos, end, c, R::full);
  }
  if (level == 3u) return put(pos, end, c, R::small);
  // The two levels share their start: the DWG result, then the maps and the face word. Level 5
  // adds record 45 and both layers of record 54 at the end.
  if (level == 4u || level == 5u) {
    pos = put(pos, end, c, R::dwg);
    pos = write_maps_word(pos, end, c);
    if (level == 5u) pos = put(pos, end, c, R::l5_tail);
  }
  // Levels above 5 add nothing here; the position comes back unchanged and the stages continue
  // from it.
  return pos;
}

// The controller readers' rows: 35..55 with the background copies, 185, the
// previous-frame block, 211 and the face word.
template <typename C>
uint32_t read_dip_records(const char* name, const uint8_t* frame, const kvllite_dump_header_t* header,
                          uint32_t len, C* c, uint32_t prev_tag) {
  // Room for the 27 rows of the full list and three more, so 30. A row added below needs a larger
  // number here.
  kvllite_stage_rec_t rows[std::size(dip_recs<C>::full) + 3];
  size_t n = 0;
  for (const auto& r : dip_recs<C>::full) rows[n++] = r;
  rows[n++] = dip_recs<C>::dc(prev_tag, 0);
  rows[n++] = dip_recs<C>::dc(prev_tag, 1);
  // This row targets four bytes inside the fd record, which a row of the full list covers as well.
  // The maps of record 217 have no row here.
  rows[n++] = dip_recs<C>::face_word;
  return kvllite_stage_read_set(name, KVLLITE_READER_CONTROLLER, false, frame, header, len, c, rows, n);
}

// dip3 gets run operations but no dump operations: its stage writers and size functions also take
// the controller tag, which the shared templates don't pass, so the dip3 functions below call the
// stages directly.
KVL_STAGE_RUN_OPS(dip0, dip0)
KVL_STAGE_RUN_OPS(dip3, dip3)
KVL_STAGE_DUMP_OPS(dip0)

}  // namespace

// =====================================================================================
// dip0
// =====================================================================================
void kvllite_if4_alg4_dip0_controller_link(kvllite_cmn_t*, kvllite_if4_dip0_controller_t* c, void** in, void** out) {
  // The order is that of the dip0 preprocessing slots, not of the handle. in is read without a
  // null test, so the caller has to check it first, as init does.
  void* const pre_in[KVLLITE_DIP0_PRE_IN] = {in[CI_FLOW],    in[CI_FD],   in[CI_STAT], in[CI_AISEG],
                                             in[CI_AE],      in[CI_DBG0], in[CI_AEPIPE], in[CI_LTMPIPE],
                                             in[CI_CROP],    in[CI_LUT],  in[CI_DB],   in[CI_CUSTOM]};
  // Preprocessing writes its results straight into the block. The next table gives the same
  // addresses to the worker, so nothing is copied between the two stages.
  void* const pre_out[KVLLITE_DIP0_PRE_OUT] = {&c->stat, &c->ae,         &c->fd,    &c->aiseg, &c->pipe, &c->metering,
                                               &c->common.rec, &c->rec24, &c->crop, &c->lut,   &c->dbkey};
  void* const alg_in[KVLLITE_DIP0_ALG_IN] = {nullptr,    &c->ae,   &c->fd,       &c->common.rec, &c->crop, &c->stat,
                                             &c->aiseg,  &c->pipe, &c->metering, &c->rec24,      &c->lut,  &c->dbkey};
  void* const alg_out[KVLLITE_DIP0_ALG_OUT] = {
      &c->kc_target, &c->kc_tpf,   &c->cae,      &c->aitone,   &c->normal[0], &c->normal[1], &c->csce20,
      &c->dwg,       &c->face[0],  &c->face[1],  &c->blend[0], &c->blend[1],  &c->spf[0],    &c->spf[1],
      &c->tpf[0],    &c->tpf[1],   &c->csce10,   &c->cae_stat, &c->fused[0],  &c->fused[1],  &c->hwkc};
  // Collects what the worker put out, seven preprocessing records and, in slots 23 to 26, four
  // host items. Of the two face layers just face[0] is passed on.
  void* const post_in[KVLLITE_DIP0_POST_IN] = {
      &c->kc_target, &c->kc_tpf,  &c->cae,      &c->aitone,   &c->normal[0], &c->normal[1],  &c->face[0],
      &c->spf[0],    &c->spf[1],  &c->tpf[0],   &c->tpf[1],   &c->csce20,    &c->dwg,        &c->blend[0],
      &c->blend[1],  &c->csce10,  &c->cae_stat, &c->metering, &c->pipe,      &c->fd,         &c->crop,
      &c->stat,      &c->aiseg,   in[CI_FLOW],  in[CI_AE],    in[CI_DB],     in[CI_CROP],    &c->fused[0],
      &c->fused[1],  &c->hwkc};
  void* const post_out[KVLLITE_DIP0_POST_OUT] = {out[CO_RSV0],  out[CO_KVLREG], out[CO_DWGREG], out[CO_RACREG],
                                                 out[CO_RSV1],  out[CO_PREREG], out[CO_EXIF],   out[CO_GAIN],
                                                 out[CO_CUSTGAIN], out[CO_KVLGAIN]};
  // Ties the written-out counts to the stages' own slot counts, so a slot added on one side alone
  // doesn't compile.
  static_assert(KVLLITE_DIP0_POST_IN == KVL_D0QI_NUM && KVLLITE_DIP0_ALG_OUT == KVL_D0AO_NUM);
  // The six tables are local arrays, so their pointers are copied into the block, where they
  // remain for later calls.
  KVL_STORE_TABLES(c);
}

void kvllite_if4_alg4_dip0_controller_init(kvllite_cmn_t* cmn, kvllite_if4_dip0_controller_t* c, void** in,
                                           void** out) {
  // A missing table or block makes init a no-op: the stage tables then keep their former content.
  if (c == nullptr || in == nullptr || out == nullptr) return;
  // Linking has to come before stages_init, which hands the stored tables to the stages.
  kvllite_if4_alg4_dip0_controller_link(cmn, c, in, out);
  c->flow.flow_enum = KVLLITE_FLOW_RESET;
  set_scale_words(&c->flow, item<kvllite_if4_calc_flow_t>(in, CI_FLOW));
  stages_init<dip0_run_ops>(cmn, c);
}

void kvllite_if4_alg4_dip0_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_dip0_controller_t* c, void** in,
                                           void** out) {
  if (c == nullptr || in == nullptr || out == nullptr) return;
  const char* name = __func__;
  CTRL_BANNER_BEGIN(name);
  // The flow decision reads what is collected here, so the order of these two calls matters. dip3
  // leaves the collecting to its caller.
  kvllite_if4_alg4_dip0_collect_flow_info(cmn, c, in);
  c->flow.flow_enum = decide_flow_if4_alg4_dip0(&c->flow);
  // Printed after the decision, since the line includes the flow it arrived at.
  param_line(name, cmn, c, in, out);
  const auto* flow_item = item<kvllite_if4_calc_flow_t>(in, CI_FLOW);
  const auto* ae = item<kvllite_if4_ae_t>(in, CI_AE);
  const auto* st = item<kvllite_if4_stat_t>(in, CI_STAT);
  // Taken from the table stored at init, while st comes from this call's table. The two pointers
  // logged below differ when the host passes its statistics item at another address than at init.
  const auto* st_pre = static_cast<const kvllite_if4_stat_t*>(c->pre_in[KVL_D0PI_STAT]);
  CTRL_LOG(name, cmn, "kvlsbo: %p\n\n", st != nullptr ? static_cast<const void*>(st->kvlsbo) : nullptr);
  CTRL_LOG(name, cmn, "kvlsbo: %p\n\n", st_pre != nullptr ? static_cast<const void*>(st_pre->kvlsbo) : nullptr);
  CTRL_LOG(name, cmn, "in->ae->ae_exp_setting_tbl_ev: %p\n\n",
           ae != nullptr ? static_cast<const void*>(ae->ae_exp_setting_tbl_ev) : nullptr);
  // Filled before the stages run, because the worker's input table points at this record.
  kvllite_frame_common_fill(&c->common.rec, flow_item);
  // Init set the scale words too, but they belong to the layer being processed, so each call takes
  // them from its own flow item.
  set_scale_words(&c->flow, flow_item);
  CTRL_LOG(name, cmn, "data->common.kvl_frame_no:%d\n\n", static_cast<int>(c->common.rec.kvl_frame_no));
  CTRL_LOG(name, cmn, "data->common.is_one_shot:%d\n\n", static_cast<int>(c->common.rec.is_one_shot));
  CTRL_LOG(name, cmn, "data->common.kvls_delay: %d\n\n", static_cast<int>(c->common.rec.kvls_delay));
  CTRL_LOG(name, cmn, "data->flow.total_scale_no/scale_index: %d, %d\n\n", c->flow.total_scale_no,
           c->flow.scale_index);
  const uint32_t f0_on = cmn->sim_use_hint[KVLLITE_SIM_FW_F0_ON];
  CTRL_LOG(name, cmn, "cmn->sim_use_hint.sim_fw_f0_on: %u, scale_idx:%d\n", f0_on, c->flow.scale_index);
  // A missing flow item counts as a layer that doesn't compute.
  const bool computes = flow_item != nullptr && flow_item->cstm_scale_index == 1u;
  // On scale index 1 the stages run by default, on other layers just with the f0-only flag or the
  // hint at 1. Missing statistics block them in each case. For example, index 0 with neither flag
  // set skips both stages, and postprocessing works on the records already in the block.
  if ((computes || c->flow.is_kvl_f0_only != 0u || f0_on == 1u) && c->flow.is_stat_null == 0u) {
    stages_compute<dip0_run_ops>(cmn, c);
  }
  // Postprocessing always: a closed gate re-emits the last computing call's records.
  kvllite_if4_alg4_dip0_postproc_calc(cmn, &c->postproc, c->post_in, c->post_out, &c->flow);
  // Saved at the end, so that the block still holds the earlier values while the stages run. There
  // is no layer condition here, unlike in dip3.
  kvllite_prev_frame_save(&c->prev, flow_item, ae);
  CTRL_BANNER_END(name);
}

uint8_t* kvllite_if4_alg4_dip0_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                        kvllite_if4_dip0_controller_t* c, uint32_t level, uint32_t dc) {
  if (c == nullptr) return pos;
  // The lowest bit of dc chooses between two separate sets: previous-frame block and flow
  // information when set, the main records when clear. The stages get dc unchanged.
  if ((dc & 1u) != 0u) {
    if (dc_level(level)) pos = write_prev_flow(pos, end, c, KVLLITE_TAG_PREV_DIP0);
  } else {
    pos = write_kvl_main(pos, end, c, level, false);
  }
  // The stages write on from where the controller's own records ended, so those have to come
  // first.
  return stages_set<dip0_stage_ops>(pos, end, c, level, dc);
}

void kvllite_if4_alg4_dip0_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                    kvllite_if4_dip0_controller_t* c, uint32_t frame_len) {
  if (c == nullptr) return;
  log_header(__func__, header, true);
  // Restores the controller's records before the stage readers run. The fused curves and hwkc have
  // no rows, so this call doesn't bring them back.
  read_dip_records(__func__, frame, header, frame_len, c, KVLLITE_TAG_PREV_DIP0);
  // Has to follow the read, which has just filled cae_stat from the dump, and comes before the
  // stage readers are called.
  kvllite_local_stat_bound_restored(&c->cae_stat);
  stages_get<dip0_stage_ops>(frame, header, c, frame_len);
}

uint32_t kvllite_if4_alg4_dip0_controller_get_dump_size(uint32_t level, uint32_t dc) {
  uint32_t own = 0;
  if ((dc & 1u) != 0u) {
    own = dc_level(level) ? 280u : 0u;
  } else {
    // At least what the writer writes; some levels count more.
    constexpr uint32_t kMain[] = {1964u, 1964u, 237500u, 145960u, 2364u, 31428u};
    // The level is the index, and levels above 5 count as 0, in line with the writer. Level 3
    // gives 145960, exactly the small list; level 2 gives 237500, which is 1964 more than the
    // 235536 of the full list.
    own = level < std::size(kMain) ? kMain[level] : 0u;
  }
  return own + stages_size<dip0_stage_ops>(level, dc);
}

// =====================================================================================
// dip3
// =====================================================================================
void kvllite_if4_alg4_dip3_controller_link(kvllite_if4_dip3_controller_t* c, void** in, void** out) {
  // Not the dip0 order: CI_CUSTOM comes in slot 8 here and in slot 11 there, which moves crop, LUT
  // and DB by one. The two tables can't stand in for each other.
  void* const pre_in[KVLLITE_DIP0_PRE_IN] = {in[CI_FLOW],    in[CI_FD],     in[CI_STAT],   in[CI_AISEG],
                                             in[CI_AE],      in[CI_DBG0],   in[CI_AEPIPE], in[CI_LTMPIPE],
                                             in[CI_CUSTOM],  in[CI_CROP],   in[CI_LUT],    in[CI_DB]};
  void* const pre_out[KVLLITE_DIP0_PRE_OUT] = {&c->stat, &c->ae,         &c->fd,    &c->aiseg, &c->pipe, &c->metering,
                                               &c->common.rec, &c->rec24, &c->crop, &c->lut,   &c->dbkey};
  void* const alg_in[KVLLITE_DIP0_ALG_IN] = {nullptr,   &c->ae,   &c->fd,       &c->common.rec, &c->crop, &c->stat,
                                             &c->aiseg, &c->pipe, &c->metering, &c->rec24,      &c->lut,  &c->dbkey};
  // rac takes slot 8, so the slots behind it are one higher than in dip0: blend[0] is 11 here and
  // 10 there.
  void* const alg_out[KVLLITE_DIP3_ALG_OUT] = {
      &c->kc_target, &c->kc_tpf,  &c->cae,      &c->aitone,   &c->normal[0], &c->normal[1], &c->csce20, &c->dwg,
      &c->rac,       &c->face[0], &c->face[1],  &c->blend[0], &c->blend[1],  &c->spf[0],    &c->spf[1],
      &c->tpf[0],    &c->tpf[1],  &c->csce10,   &c->cae_stat, &c->fused[0],  &c->fused[1],  &c->hwkc};
  // Here rac comes behind dwg in slot 13, which moves blend[0] and what follows up by one against
  // dip0. The host items therefore fill slots 24 to 27.
  void* const post_in[KVLLITE_DIP3_POST_IN] = {
      &c->kc_target, &c->kc_tpf,  &c->cae,      &c->aitone,   &c->normal[0], &c->normal[1], &c->face[0],
      &c->spf[0],    &c->spf[1],  &c->tpf[0],   &c->tpf[1],   &c->csce20,    &c->dwg,       &c->rac,
      &c->blend[0],  &c->blend[1], &c->csce10,  &c->cae_stat, &c->metering,  &c->pipe,      &c->fd,
      &c->crop,      &c->stat,    &c->aiseg,    in[CI_FLOW],  in[CI_AE],     in[CI_DB],     in[CI_CROP],
      &c->fused[0],  &c->fused[1], &c->hwkc};
  void* const post_out[KVLLITE_DIP0_POST_OUT] = {out[CO_RSV0],  out[CO_KVLREG], out[CO_DWGREG], out[CO_RACREG],
                                                 out[CO_RSV1],  out[CO_PREREG], out[CO_EXIF],   out[CO_GAIN],
                                                 out[CO_CUSTGAIN], out[CO_KVLGAIN]};
  KVL_STORE_TABLES(c);
}

void kvllite_if4_alg4_dip3_controller_init(kvllite_cmn_t* cmn, kvllite_if4_dip3_controller_t* c, void** in,
                                           void** out) {
  if (c == nullptr || in == nullptr || out == nullptr) return;
  kvllite_if4_alg4_dip3_controller_link(c, in, out);
  // Starts from the reset state; the first calc replaces it with a decision of its own.
  c->flow.flow_enum = KVLLITE_FLOW_RESET;
  set_scale_words(&c->flow, item<kvllite_if4_calc_flow_t>(in, CI_FLOW));
  stages_init<dip3_run_ops>(cmn, c);
}

void kvllite_if4_alg4_dip3_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_dip3_controller_t* c, void** in,
                                           void** out) {
  if (c == nullptr || in == nullptr || out == nullptr) return;
  const char* name = __func__;
  CTRL_BANNER_BEGIN(name);
  // The caller has collected the flow information.
  c->flow.flow_enum = decide_flow_if4_alg4_dip3(&c->flow);
  param_line(name, cmn, c, in, out);
  const auto* flow_item = item<kvllite_if4_calc_flow_t>(in, CI_FLOW);
  const auto* ae = item<kvllite_if4_ae_t>(in, CI_AE);
  const auto* st = item<kvllite_if4_stat_t>(in, CI_STAT);
  // As in dip0, the common record and the scale words have to be in place before the worker reads
  // them.
  kvllite_frame_common_fill(&c->common.rec, flow_item);
  set_scale_words(&c->flow, flow_item);
  CTRL_LOG(name, cmn, "data->common.kvl_frame_no/is_one_shot/kvls_delay:%d/%d/%d\n",
           static_cast<int>(c->common.rec.kvl_frame_no), static_cast<int>(c->common.rec.is_one_shot),
           static_cast<int>(c->common.rec.kvls_delay));
  CTRL_LOG(name, cmn, "data->flow.total_scale_no/scale_index: %d, %d\n\n", c->flow.total_scale_no,
           c->flow.scale_index);
  CTRL_LOG(name, cmn, "kvlsbo: %p, stat->kvlsbo: %p, in->ae->ae_exp_setting_tbl_ev: %p\n",
           st != nullptr ? static_cast<const void*>(st->kvlsbo) : nullptr,
           st != nullptr ? static_cast<const void*>(st->kvlsbo) : nullptr,
           ae != nullptr ? static_cast<const void*>(ae->ae_exp_setting_tbl_ev) : nullptr);
  CTRL_LOG(name, cmn, "cmn->sim_use_hint.sim_fw_f0_on: %u, scale_idx:%d\n", cmn->sim_use_hint[KVLLITE_SIM_FW_F0_ON],
           c->flow.scale_index);
  // No scale index or hint is asked for here: a layer with statistics computes, whichever it is.
  if (c->flow.is_stat_null == 0u) {
    stages_compute<dip3_run_ops>(cmn, c);
  }
  // Runs without statistics as well. It then works on the records of the last computing call, or
  // on zeros if there was none since the block was created.
  kvllite_if4_alg4_dip3_postproc_calc(cmn, &c->postproc, c->post_in, c->post_out, &c->flow);
  // Every layer of a frame compares against the same previous frame.
  if (flow_item != nullptr && flow_item->cstm_scale_index == 0u) kvllite_prev_frame_save(&c->prev, flow_item, ae);
  CTRL_BANNER_END(name);
}

uint8_t* kvllite_if4_alg4_dip3_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                        kvllite_if4_dip3_controller_t* c, uint32_t level, uint32_t dc,
                                                        int32_t controller_tag) {
  if (c == nullptr) return pos;
  const auto tag = static_cast<uint32_t>(controller_tag);
  // A tag other than these two is turned away before anything is written, so the returned position
  // equals the one passed in. A negative tag becomes a large unsigned value and has to match one
  // of them like the rest.
  if (tag != KVLLITE_CTRL_TAG_KVL1 && tag != KVLLITE_CTRL_TAG_AITM1) {
    KVL_LOGS("unsupported controller_tag: %d\n", controller_tag);
    return pos;
  }
  if ((dc & 1u) != 0u) {
    // The same for both halves: the tag makes no difference to the previous-frame block and the
    // flow information.
    if (dc_level(level)) pos = write_prev_flow(pos, end, c, KVLLITE_TAG_PREV_DIP3);
  } else if (tag == KVLLITE_CTRL_TAG_KVL1) {
    // The last argument puts the maps and the face word in front of the level-2 list; the size
    // table below has to count them too.
    pos = write_kvl_main(pos, end, c, level, true);
  } else if (level == 2u) {
    // The AITM1 half has controller records at level 2 alone, the eight of the shared CAE and DWG
    // list. At other levels just the stages write.
    pos = put(pos, end, c, cae_dwg_recs<kvllite_if4_dip3_controller_t>::full);
  }
  // Called one by one because they take the tag, in the same order as the shared drive:
  // preprocessing, worker, postprocessing.
  pos = kvllite_if4_alg4_dip3_preproc_set_dump_data(pos, end, &c->preproc, level, dc, tag);
  pos = kvllite_alg4_dip3_set_dump_data(pos, end, &c->work, level, dc, tag);
  return kvllite_if4_alg4_dip3_postproc_set_dump_data(pos, end, &c->postproc, level, dc, tag);
}

void kvllite_if4_alg4_dip3_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                    kvllite_if4_dip3_controller_t* c, uint32_t frame_len) {
  if (c == nullptr) return;
  log_header(__func__, header, false);
  // The reader isn't told which half was dumped; the same row list is offered for both.
  read_dip_records(__func__, frame, header, frame_len, c, KVLLITE_TAG_PREV_DIP3);
  kvllite_local_stat_bound_restored(&c->cae_stat);
  kvllite_if4_alg4_dip3_preproc_get_dump_data(frame, header, &c->preproc, frame_len);
  kvllite_alg4_dip3_get_dump_data(frame, header, &c->work, frame_len);
  kvllite_if4_alg4_dip3_postproc_get_dump_data(frame, header, &c->postproc, frame_len);
}

// The tag comes before dc here and in the stage size functions, but behind dc in the writers. The
// integer types convert silently, so swapped arguments compile without an error.
uint32_t kvllite_if4_alg4_dip3_controller_get_dump_size(uint32_t level, int32_t controller_tag, uint32_t dc) {
  KVL_LOGS("controller_tag: %d\n", controller_tag);
  const auto tag = static_cast<uint32_t>(controller_tag);
  if (tag != KVLLITE_CTRL_TAG_KVL1 && tag != KVLLITE_CTRL_TAG_AITM1) {
    KVL_LOGS("unsupported controller_tag: %d\n", controller_tag);
    return 0u;
  }
  uint32_t own = 0;
  if ((dc & 1u) != 0u) {
    own = dc_level(level) ? 280u : 0u;
  } else if (tag == KVLLITE_CTRL_TAG_KVL1) {
    constexpr uint32_t kMain[] = {1756u, 1756u, 243480u, 145960u, 2364u, 31428u};
    // Level 2 counts 243480, against 235536 for the full list, which leaves 7944 bytes for the
    // maps, the face word and their record headers. Levels above 5 count 0.
    own = level < std::size(kMain) ? kMain[level] : 0u;
  } else {
    // 33628 is the asserted size of the shared CAE and DWG list. A change to one of its records
    // has to be carried over here by hand.
    own = level == 2u ? 33628u : 0u;
  }
  // The stages' sizes are added for both halves, with the tag passed on, so they count even where
  // the controller's own part is 0.
  return own + kvllite_if4_alg4_dip3_preproc_get_dump_size(level, tag, dc) +
         kvllite_alg4_dip3_get_dump_size(level, tag, dc) + kvllite_if4_alg4_dip3_postproc_get_dump_size(level, tag, dc);
}
