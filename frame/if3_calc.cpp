/*
 * Runs one frame of the older family's calculations. For KVL and TCY it stores the raw type,
 * translates the host's tuning for the matching parameter set, runs that set's controller, then
 * prints the automated-test lines and writes the dump frame. The last two read what the controller
 * left behind, so they must follow it, and they leave the returned result alone. The kvls entry
 * translates and calculates only. A dump frame is a chain of tagged records in one ring slot; the
 * write position passes from record to record, and a null one means that the slot had no room
 * left.
 */
#include "frame/if3_calc.h"

#include <cstring>

#include "dump/apl_estimate.h"
#include "dump/dump_buff.h"
#include "dump/dump_frame.h"
#include "frame/if3_init.h"
#include "kvllite_if4.h"
#include "pipeline/dump_record.h"
#include "pipeline/v3_controller.h"
#include "platform/log.h"
#include "prepro/stat.h"

namespace {

constexpr int32_t KVLLITE_IF3_DUMP_ON = 1;  // flow word 7 value that writes the dump frame
constexpr uint32_t kIf3DumpLevel = 2u;
constexpr uint32_t kIf3DumpCapacity = 1u;

// Automated-test constants of the older family.
constexpr int32_t kAlgoVerSerial = 3000006;
constexpr int32_t kAlgoVerParallel = 4027016;
// Index into the common tuning words of the value printed as TemporalSmoothSpeed.
constexpr uint32_t kCommonSmoothSpeedWord = 7291u;
// The TCY input has no crop: its lines report the full 4096 x 3072 frame.
constexpr int32_t kTcyCrop[6] = {4096, 3072, 4096, 3072, 0, 0};  // width, height, xWidth, yHeight, xStart, yStart

// ---- test-log section ----------------------------------------------------------------

// Automated-test lines print through slot 0 whatever the level, while the
// process-wide flag is set.
#define PLU_LINE(fmt, ...)                                                                                        \
  do {                                                                                                            \
    if (kvllite_g_log_plu.load(std::memory_order_relaxed) != 0u) KVL_PRINT_SLOT0(fmt __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)

// Two properties steer the output: with both at 0 nothing follows the property line, a non-zero
// autover_luma stops after the APL summary, and plu alone prints everything. The PLU lines also
// need the process-wide flag. crop must have the six entries that the crop indices address.
void plu_section(const char* func, kvllite_cmn_t* cmn, kvllite_v3_controller_t* ctrl, int32_t req_num,
                 const int32_t* crop) {
  const kvllite_prop_info_t* info = cmn->m_kvllite_prop_info;
  const int32_t plu = info != nullptr ? info->autotesttool_enable : 0;
  const int32_t autover_luma = info != nullptr ? info->autover_luma : 0;
  // Printed before the early return, so an open log gate shows the property values even when both
  // are off.
  if (kvllite_log_gate_open()) {
    KVL_PRINT_SLOT0("[%s][%u][%lu][%lu][%d] property check plu %d autover_luma %d\n\n", func,
                    static_cast<unsigned>(cmn->cam_id), static_cast<unsigned long>(cmn->user_id),
                    static_cast<unsigned long>(cmn->mw_req_num), __LINE__, plu, autover_luma);
  }
  if (plu == 0 && autover_luma == 0) return;
  // Cleared first, so that a field the estimate leaves alone prints as 0. The estimate reads the
  // controller's statistics and curves, hence the call after the calculation.
  kvllite_if3_apl_out_t apl;
  std::memset(&apl, 0, sizeof(apl));
  est_kvl_bplu_apl_lnr(cmn, &ctrl->prepro_out.stat, &ctrl->alg_out.kc_tpf, &ctrl->alg_out.tpf, &apl);
  const int cam = static_cast<int>(cmn->cam_id);
  PLU_LINE(
      "[PLU][Tone] sensor_index:%d KvlAplReqNum(mw):%d KvlAplReqNum(ae):%d KvlAplMagNum(ae):%d "
      "BeforeKvlApl:%d KvlApl:%d\n",
      cam, req_num, 0, req_num, apl.before_apl, apl.after_apl);
  if (autover_luma != 0) {
    if (kvllite_log_gate_open()) KVL_PRINT_SLOT0("[%s][%d] autover_luma mode\n\n", func, __LINE__);
    return;
  }
  const kvllite_prepro_pipe_t& p = ctrl->prepro_out.pipe;
  PLU_LINE(
      "[PLU][AE] sensor_index:%d cen_ae_tone_req_kvl:%d cen_ae_tone_enable_kvl:%d anchor_tone_kvl_0:%d "
      "anchor_tone_kvl_1:%d anchor_tone_kvl_2:%d anchor_kvl_th_0:%d anchor_kvl_th_1:%d anchor_kvl_th_2:%d "
      "mid_kvl:%d\n",
      cam, req_num, p.ctrl_enable, p.dark_tone, p.mid_tone, p.bright_tone, p.dark_tone_th, p.mid_tone_th,
      p.bright_tone_th, p.anchor_mid);
  PLU_LINE("[PLU][Tone] sensor_index:%d kvl_additional_para_check:%d\n", cam, 0);
  PLU_LINE(
      "[PLU][Tone] sensor_index:%d KvlIspRequestNum:%d KvlAeBufMagicNum:%d KvlsIspRequestNum:%d "
      "KvlAlgoPatchVersion:%d kvlAlgoVerSerial:%d paramCheckPassSerial:%d kvlAlgoVerParallel:%d "
      "paramCheckPassParallel:%d\n",
      cam, req_num, 0, req_num, 0, kAlgoVerSerial, 1, kAlgoVerParallel, 1);
  // Without a common tuning block the line prints 0 instead of reading through null.
  const int32_t speed = cmn->p_common_param != nullptr ? cmn->p_common_param->w[kCommonSmoothSpeedWord] : 0;
  PLU_LINE("[PLU][Tone] sensor_index:%d KvlSmoothEnable TemporalSmoothSpeed isKvlCap; %d %d %d (SensorID:%u)\n", cam, 0,
           speed, 0, static_cast<unsigned>(cmn->cam_id));
  // The label order (xStart, yStart, then xWidth) is not the order of the array, so the values are
  // picked by named index.
  PLU_LINE("[PLU][Tone] sensor_index:%d kvl_width kvl_height xStart yStart xWidth; %d %d %d %d %d (SensorID:%u)\n", cam,
           crop[KVLLITE_IF3_CROP_KVL_WIDTH], crop[KVLLITE_IF3_CROP_KVL_HEIGHT], crop[KVLLITE_IF3_CROP_X_START],
           crop[KVLLITE_IF3_CROP_Y_START], crop[KVLLITE_IF3_CROP_X_WIDTH], static_cast<unsigned>(cmn->cam_id));
  PLU_LINE("[PLU][Tone] sensor_index:%d yHeight; %d (SensorID:%u)\n", cam, crop[KVLLITE_IF3_CROP_Y_HEIGHT],
           static_cast<unsigned>(cmn->cam_id));
  // One line per block row. The format has twelve value fields, so the column count of the block
  // arrays and this line have to change together.
  for (int r = 0; r < KVLLITE_APL_BLK_ROWS; ++r) {
    const int32_t* v = apl.before_block_apl[r];
    PLU_LINE("[PLU][Tone] sensor_index:%d BeforeKvlApl[%3d] %6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d\n", cam, r,
             v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
  }
  for (int r = 0; r < KVLLITE_APL_BLK_ROWS; ++r) {
    const int32_t* v = apl.after_block_apl[r];
    PLU_LINE("[PLU][Tone] sensor_index:%d After KvlApl[%3d] %6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d,%6d\n", cam, r,
             v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
  }
}

#undef PLU_LINE

// ---- dump section -----------------------------------------------------------------------

// Record tags of the older family's own frame records.
constexpr uint32_t kTagTuning = 2u;
constexpr uint32_t kTagFlow = 9u;
constexpr uint32_t kTagAe = 10u;
constexpr uint32_t kTagCrop = 3u;
constexpr uint32_t kTagStat = 11u;
constexpr uint32_t kTagAePipe = 13u;
constexpr uint32_t kTagLtmPipe = 14u;
constexpr uint32_t kTagPipes = 16u;
constexpr uint32_t kTagKvlsho = 17u;
constexpr uint32_t kTagKvlsbo = 18u;
constexpr uint32_t kTagKvlsyo = 19u;
constexpr uint32_t kTagKvlso = 20u;
constexpr uint32_t kTagTuningArray = 192u;
constexpr uint32_t kTagSpline = 193u;
// This tag carries the reg output in a KVL frame but a curve in a TCY frame, so a reader must know
// which kind of frame it holds.
constexpr uint32_t kTagRegOrTcy = 23u;
constexpr uint32_t kTagTcyCopy = 25u;
constexpr uint32_t kTagExif = 34u;
constexpr uint32_t kTagGain = 31u;

// Each pipe structure gets a fixed half of the record, so the second one starts at payload byte
// 4096 whatever the size of the first.
constexpr uint32_t kPipeHalf = 4096u;
constexpr uint32_t kKvlshoBytes = 516u;
constexpr uint32_t kKvlsboBytes = 2592u;
constexpr uint32_t kKvlsyoBytes = 284u;
constexpr uint32_t kKvlsoMax = 693600u;
constexpr uint32_t kTuningArrayBytes = KVLLITE_IF3_TUNING_WORDS * 4u;
constexpr uint32_t kGainBytes = 1620u;  // the gain record without its reserved last word
constexpr uint32_t kTcyCurveBytes = KVLLITE_IF3_TCY_CURVE_WORDS * 4u;

// Copies the pointer, not the bytes: the block keeps the buffer, and what the host sees ends when
// the buffer is replaced or released.
void set_dump_out(kvllite_if3_dump_out_t* out, const kvllite_dump_buff_t& desc) {
  out->size = desc.size;
  out->buf = desc.buf;
}

// The two pipe structures side by side in one record, each copied up to its
// declared size but never past the structure itself (a larger declared size
// is held, with one line); the rest of each half is zero.
uint64_t pipe_bytes(kvllite_cmn_t* cmn, const char* what, const kvllite_if3_pipe_in_t& pipe, uint32_t full) {
  // A null pointer counts as 0 bytes whatever size is declared, so the caller never copies from
  // null.
  if (pipe.pipe == nullptr) return 0u;
  // The sign is tested before the cast; a size of -1 would otherwise turn into 4294967295 and log
  // a false warning.
  if (pipe.size > 0 && static_cast<uint32_t>(pipe.size) > full) {
    KVL_LOGC(cmn, "[warning] %s size %d above %u, dumped as %u\n\n", what, static_cast<int>(pipe.size), full, full);
  }
  return kvllite_dump_host_bytes(pipe.size, full);
}

uint8_t* put_pipes(kvllite_cmn_t* cmn, uint8_t* pos, const uint8_t* end, const kvllite_if3_pipe_in_t& ae,
                   const kvllite_if3_pipe_in_t& ltm) {
  static_assert(sizeof(kvllite_ae_pipe_t) <= kPipeHalf && sizeof(kvllite_ltm_pipe_t) <= kPipeHalf);
  // Checks the room and reserves header and payload but copies nothing, so every payload byte has
  // to be written below.
  uint8_t* next = huelite_set_dump_struct_wo_copy(pos, end, 2u * kPipeHalf, kTagPipes, 0u);
  if (next == nullptr) return nullptr;
  uint8_t* payload = pos + KVLLITE_DUMP_RECORD_HEADER_BYTES;
  const size_t na = static_cast<size_t>(pipe_bytes(cmn, "aepipe", ae, sizeof(kvllite_ae_pipe_t)));
  const size_t nl = static_cast<size_t>(pipe_bytes(cmn, "ltmpipe", ltm, sizeof(kvllite_ltm_pipe_t)));
  // Each half: the structure's bytes, zeros behind them.
  if (na != 0u) std::memcpy(payload, ae.pipe, na);
  // The tail is cleared because the slot may still hold bytes of an older frame. With 100 valid
  // bytes, bytes 100 to 4095 of this half become zero.
  std::memset(payload + na, 0, kPipeHalf - na);
  if (nl != 0u) std::memcpy(payload + kPipeHalf, ltm.pipe, nl);
  std::memset(payload + kPipeHalf + nl, 0, kPipeHalf - nl);
  return next;
}

// The tuning array is dumped up to its declared word count (at most the
// 8,192 words of the layout).
int64_t tuning_bytes(const kvllite_if3_tuning_in_t& t) {
  // The word count is limited before it is multiplied, so the result is at most 8192 * 4 = 32768
  // bytes, which equals kTuningArrayBytes.
  return static_cast<int64_t>(kvllite_dump_host_bytes(t.param_size, KVLLITE_IF3_TUNING_WORDS)) * 4;
}

// Write window of one frame: end is one past the slot's last byte, and level selects which records
// are written.
struct FrameSlot {
  uint8_t* pos;
  const uint8_t* end;
  uint32_t level;
};

// Sizes the block's buffer for one level-2 frame and takes its slot; the
// host sees the descriptor, or {0, NULL} when there is no buffer.
bool take_slot(kvllite_cmn_t* cmn, kvllite_dump_buff_t* desc, uint32_t handle_tag, kvllite_if3_dump_out_t* out,
               FrameSlot* slot) {
  // Has to run before desc is read, since sizing can change the buffer it describes.
  kvllite_if3_check_dump_buff(cmn, desc, handle_tag, kIf3DumpLevel, kIf3DumpCapacity, 0);
  // A buffer smaller than the ring header cannot be read as one, so it is treated like no buffer.
  if (desc->buf == nullptr || desc->size < KVLLITE_DUMP_HEADER_BYTES) {
    set_dump_out(out, kvllite_dump_buff_t{0, nullptr});
    return false;
  }
  // Set before the slot is taken: if no slot can be had, the host still gets the buffer but no
  // frame is added.
  set_dump_out(out, *desc);
  auto* hdr = reinterpret_cast<kvllite_dump_header_t*>(desc->buf);
  // Read before the slot is taken, so the size looked up below belongs to this slot even if taking
  // it moves the tail.
  const uint32_t idx = hdr->tail_idx;
  uint8_t* s = dump_ring_next_slot(hdr, static_cast<uint64_t>(desc->size));
  if (s == nullptr) return false;
  slot->pos = s;
  slot->end = s + dump_ring_phys_slot_size(hdr, idx);
  // The level comes from the buffer's header rather than the constant, so the records match what
  // the buffer was laid out for.
  slot->level = hdr->dump_level;
  return true;
}

// A null position means that a record did not fit: the frame gets a log line and no terminator.
// Otherwise the terminator goes right behind the last record.
void finish(kvllite_cmn_t* cmn, uint8_t* pos, const uint8_t* end) {
  if (pos == nullptr) {
    KVL_LOGC(cmn, "dump frame stopped at the slot end\n\n");
    return;
  }
  kvllite_dump_put_terminator(pos, end);
}

}  // namespace

// Picks no controller here: do_kvls_main receives the whole block, after the tuning has been
// translated for this raw type.
uint32_t kvllite_if3_do_calc_kvls(kvllite_if3_kvls_data_t* data, kvllite_if3_kvls_in_t* in,
                                  kvllite_if3_kvls_out_t* out) {
  kvllite_cmn_t* cmn = &data->cmn;
  cmn->raw_type = static_cast<uint32_t>(in->raw_type);
  kvllite_if3_translate_set(cmn, &data->sets, cmn->raw_type, &in->tuning);
  return static_cast<uint32_t>(do_kvls_main(data, in, out));
}

uint32_t kvllite_if3_do_calc_kvl(kvllite_if3_kvl_data_t* data, kvllite_if3_kvl_in_t* in, kvllite_if3_kvl_out_t* out) {
  kvllite_cmn_t* cmn = &data->cmn;
  // Stored first because the translation and the set choice below both take the raw type from the
  // record.
  cmn->raw_type = static_cast<uint32_t>(in->flow.raw_type);
  const int set = kvllite_if3_set_of(cmn->raw_type);
  // Must precede the controller, which would otherwise run on the parameters of an earlier frame.
  kvllite_if3_translate_set(cmn, &data->sets, cmn->raw_type, &in->tuning);
  const uint32_t result = kvllite_calc_control_v3(&data->ctrl[set], in, out);
  // Goes through the block's p_cmn pointer; if that is null, the test-log section is skipped and
  // the dump still runs.
  kvllite_if3_plu(data->p_cmn, &data->ctrl[set], in);
  kvllite_if3_dump_frame_kvl(data, in, out);
  return result;
}

// Same sequence as the KVL entry, with the TCY controller, test-log and dump functions.
uint32_t kvllite_if3_do_calc_tcy(kvllite_if3_tcy_data_t* data, kvllite_if3_tcy_in_t* in, kvllite_if3_tcy_out_t* out) {
  kvllite_cmn_t* cmn = &data->cmn;
  cmn->raw_type = static_cast<uint32_t>(in->flow.raw_type);
  const int set = kvllite_if3_set_of(cmn->raw_type);
  kvllite_if3_translate_set(cmn, &data->sets, cmn->raw_type, &in->tuning);
  const uint32_t result = kvllite_calc_control_v3_tcy(&data->ctrl[set], in, out);
  kvllite_if3_plu_tcy(data->p_cmn, &data->ctrl[set], in);
  kvllite_if3_dump_frame_tcy(data, in, out);
  return result;
}

void kvllite_if3_plu(kvllite_cmn_t* cmn, kvllite_v3_controller_t* ctrl, const kvllite_if3_kvl_in_t* in) {
  // A missing argument skips the section silently, as the test lines are optional and must not
  // disturb the calculation.
  if (cmn == nullptr || ctrl == nullptr || in == nullptr) return;
  plu_section(__func__, cmn, ctrl, in->flow.req_num, in->crop.w);
}

void kvllite_if3_plu_tcy(kvllite_cmn_t* cmn, kvllite_v3_controller_t* ctrl, const kvllite_if3_tcy_in_t* in) {
  if (cmn == nullptr || ctrl == nullptr || in == nullptr) return;
  plu_section(__func__, cmn, ctrl, in->flow.req_num, kTcyCrop);
}

// The level decides the content. Level 0 holds the host's input structures, level 1 adds the data
// behind their pointers, and level 2 adds the map and the outputs. Above 2 only the controllers'
// own records are written, and these come at every level.
void kvllite_if3_dump_frame_kvl(kvllite_if3_kvl_data_t* data, const kvllite_if3_kvl_in_t* in,
                                kvllite_if3_kvl_out_t* out) {
  if (in->flow.dump_enable != KVLLITE_IF3_DUMP_ON) {
    // The block keeps its buffer for a later frame; the host sees none.
    set_dump_out(&out->dump_buff, kvllite_dump_buff_t{0, nullptr});
    return;
  }
  kvllite_cmn_t* cmn = &data->cmn;
  FrameSlot s{};
  if (!take_slot(cmn, &data->dump_buff, KVLLITE_IF3_HANDLE_TAG_KVL, &out->dump_buff, &s)) return;
  uint8_t* p = s.pos;
  const uint8_t* e = s.end;
  const uint32_t lv = s.level;
  if (lv <= 2u) {
    // The input structures are copied as they are, pointers included. A pointer means nothing to a
    // reader of the dump, so the data behind it follows in records of its own.
    p = huelite_set_dump_struct(p, e, &in->tuning, sizeof(in->tuning), kTagTuning, 0u);
    p = huelite_set_dump_struct(p, e, &in->flow, sizeof(in->flow), kTagFlow, 0u);
    p = huelite_set_dump_struct(p, e, &in->ae, sizeof(in->ae), kTagAe, 0u);
    p = huelite_set_dump_struct(p, e, &in->crop, sizeof(in->crop), kTagCrop, 0u);
    p = huelite_set_dump_struct(p, e, &in->stat, sizeof(in->stat), kTagStat, 0u);
    p = huelite_set_dump_struct(p, e, &in->ae_pipe, sizeof(in->ae_pipe), kTagAePipe, 0u);
    p = huelite_set_dump_struct(p, e, &in->ltm_pipe, sizeof(in->ltm_pipe), kTagLtmPipe, 0u);
    p = put_pipes(cmn, p, e, in->ae_pipe, in->ltm_pipe);
  }
  if (lv == 1u || lv == 2u) {
    p = kvllite_dump_put_content(p, e, in->stat.kvlsho, kKvlshoBytes, kKvlshoBytes, kTagKvlsho, 0u);
    p = kvllite_dump_put_content(p, e, in->stat.kvlsbo, kKvlsboBytes, kKvlsboBytes, kTagKvlsbo, 0u);
    p = kvllite_dump_put_content(p, e, in->stat.kvlsyo, kKvlsyoBytes, kKvlsyoBytes, kTagKvlsyo, 0u);
    p = kvllite_dump_put_content(p, e, in->tuning.param_arr, tuning_bytes(in->tuning), kTuningArrayBytes,
                                 kTagTuningArray, 0u);
  }
  if (lv == 2u) {
    // The map's dimensions are held to the largest map the statistics block
    // produces before they multiply; a negative one is no map.
    const uint32_t wd = kvllite_slm_dim_in_use(in->stat.slm_wd, KVLLITE_SLM_WD_MAX);
    const uint32_t ht = kvllite_slm_dim_in_use(in->stat.slm_ht, KVLLITE_SLM_HT_MAX);
    // The casts make a negative dimension differ from its limited value too: -1 becomes
    // 4294967295, so it is logged like one that is too large.
    if (wd != static_cast<uint32_t>(in->stat.slm_wd) || ht != static_cast<uint32_t>(in->stat.slm_ht)) {
      KVL_LOGC(cmn, "[warning] slm %d x %d outside 0..%u x 0..%u, dumped as %u x %u\n\n", in->stat.slm_wd,
               in->stat.slm_ht, KVLLITE_SLM_WD_MAX, KVLLITE_SLM_HT_MAX, wd, ht);
    }
    // Two bytes per map cell: a 16 x 12 map gives 16 * 12 * 2 = 384 bytes, held to kKvlsoMax.
    p = kvllite_dump_put_content(p, e, in->stat.kvlso,
                                 static_cast<int64_t>(kvllite_dump_clamp_product(wd, ht, 2, kKvlsoMax)), kKvlsoMax,
                                 kTagKvlso, 0u);
    p = huelite_set_dump_struct(p, e, &out->gtm_spline, sizeof(out->gtm_spline), kTagSpline, 0u);
    p = huelite_set_dump_struct(p, e, &out->reg, sizeof(out->reg), kTagRegOrTcy, 0u);
    p = huelite_set_dump_struct(p, e, &out->exif, sizeof(out->exif), kTagExif, 0u);
    p = huelite_set_dump_struct(p, e, &out->ctrl_gain, kGainBytes, kTagGain, 0u);
  }
  // Both controllers are dumped, though only one ran in this frame; the other shows the state it
  // had before. The last argument tells them apart.
  p = kvllite_controller_v3_set_dump_data(p, e, &data->ctrl[0], lv, 0u);
  p = kvllite_controller_v3_set_dump_data(p, e, &data->ctrl[1], lv, 1u);
  finish(cmn, p, e);
}

// Follows the level scheme of the KVL frame, without the crop, statistics and gain records; in
// their place at level 2 come the two curve buffers.
void kvllite_if3_dump_frame_tcy(kvllite_if3_tcy_data_t* data, const kvllite_if3_tcy_in_t* in,
                                kvllite_if3_tcy_out_t* out) {
  if (in->flow.dump_enable != KVLLITE_IF3_DUMP_ON) {
    set_dump_out(&out->dump_buff, kvllite_dump_buff_t{0, nullptr});
    return;
  }
  kvllite_cmn_t* cmn = &data->cmn;
  FrameSlot s{};
  if (!take_slot(cmn, &data->dump_buff, KVLLITE_IF3_HANDLE_TAG_TCY, &out->dump_buff, &s)) return;
  uint8_t* p = s.pos;
  const uint8_t* e = s.end;
  const uint32_t lv = s.level;
  if (lv <= 2u) {
    p = huelite_set_dump_struct(p, e, &in->tuning, sizeof(in->tuning), kTagTuning, 0u);
    p = huelite_set_dump_struct(p, e, &in->flow, sizeof(in->flow), kTagFlow, 0u);
    p = huelite_set_dump_struct(p, e, &in->ae, sizeof(in->ae), kTagAe, 0u);
    p = huelite_set_dump_struct(p, e, &in->ae_pipe, sizeof(in->ae_pipe), kTagAePipe, 0u);
    p = huelite_set_dump_struct(p, e, &in->ltm_pipe, sizeof(in->ltm_pipe), kTagLtmPipe, 0u);
    p = put_pipes(cmn, p, e, in->ae_pipe, in->ltm_pipe);
  }
  if (lv == 1u || lv == 2u) {
    p = kvllite_dump_put_content(p, e, in->tuning.param_arr, tuning_bytes(in->tuning), kTuningArrayBytes,
                                 kTagTuningArray, 0u);
  }
  if (lv == 2u) {
    p = huelite_set_dump_struct(p, e, &out->gtm_spline, sizeof(out->gtm_spline), kTagSpline, 0u);
    p = huelite_set_dump_struct(p, e, out->tcy_crv_buf, kTcyCurveBytes, kTagRegOrTcy, 0u);
    p = huelite_set_dump_struct(p, e, out->tcy_crv_buf_copy, kTcyCurveBytes, kTagTcyCopy, 0u);
    p = huelite_set_dump_struct(p, e, &out->exif, sizeof(out->exif), kTagExif, 0u);
  }
  // As in the KVL frame, both controllers are written at every level, including the one this frame
  // did not run.
  p = kvllite_controller_v3_tcy_set_dump_data(p, e, &data->ctrl[0], lv, 0u);
  p = kvllite_controller_v3_tcy_set_dump_data(p, e, &data->ctrl[1], lv, 1u);
  finish(cmn, p, e);
}
