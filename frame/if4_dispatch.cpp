/*
 * Runs the dip passes of one calc call on a camera's handle and wraps them in debug dump writes.
 * Both dispatch functions first check that their controller blocks exist, take the camera switch
 * step, write the pre-calculation dump parts, run the passes and then write the post-calculation
 * parts. A dump_call_t on the stack carries the end positions of the first writes to the second,
 * so that both parts can meet in one buffer. Inputs, outputs, properties and dump descriptors are
 * shared through the handle.
 */
#include "frame/if4_dispatch.h"

#include <cstring>
#include <type_traits>

#include "core/record_copy.h"
#include "dump/apl_estimate.h"
#include "dump/debug_text.h"
#include "dump/dump_buff.h"
#include "dump/dump_files.h"
#include "dump/dump_frame.h"
#include "frame/camera_switch.h"
#include "frame/handle.h"
#include "frame/if4_init.h"
#include "pipeline/controller_blocks.h"
#include "pipeline/pass_controllers.h"
#include "platform/config.h"
#include "platform/log.h"
#include "regout/reg_field.h"

namespace {

// The post-calculation write of a descriptor continues after the records the
// pre-calculation write of the same call put into the same buffer, only
// while that buffer is still the one written (a check may replace or free it).
struct continuation_t {
  const kvllite_dump_buff_t* desc = nullptr;
  // Buffer and size as they were at the write. Comparing them with the live descriptor shows
  // whether a check has swapped the buffer since then.
  const uint8_t* buf = nullptr;
  int32_t size = 0;
  uint8_t* pos = nullptr;
};
// Enough for the fullest case, mode 1 with both dc layers: two RPX and two ALGODATA descriptors.
// Mode 0 remembers at most two.
constexpr int kContinuations = 4;
struct dump_call_t {
  continuation_t cont[kContinuations];
  int n = 0;
  // Keeps one entry per descriptor: a second write to the same one overwrites its position. Once
  // the table is full a new descriptor is dropped, and position() then returns null for it.
  void remember(const kvllite_dump_buff_t* desc, uint8_t* pos) {
    for (int i = 0; i < n; ++i) {
      if (cont[i].desc == desc) {
        cont[i] = {desc, desc->buf, desc->size, pos};
        return;
      }
    }
    if (n < kContinuations) cont[n++] = {desc, desc->buf, desc->size, pos};
  }
  uint8_t* position(const kvllite_dump_buff_t* desc) const {
    for (int i = 0; i < n; ++i) {
      // All three must match. If a check replaced the buffer after the first part, the old
      // position would point into memory the descriptor no longer owns.
      if (cont[i].desc == desc && cont[i].buf == desc->buf && cont[i].size == desc->size) return cont[i].pos;
    }
    return nullptr;
  }
};

// The RPX descriptor chosen for a call, with its tag and log name. A null desc means that there is
// nothing to dump.
struct rpx_choice_t {
  kvllite_dump_buff_t* desc = nullptr;
  uint32_t tag = 0;
  const char* name = nullptr;
  // Goes into log lines only: 1 for the KVL and AICE choices, 0 for AITM.
  int kvl_flag = 0;
};

// The state handed from one pass block to another: records of a few to
// some twenty kilobytes, moved with the record copy rather than an
// assignment (which the compiler makes a string move).
template <typename T>
void copy_record(T& dst, const T& src) {
  // The record copy moves plain bytes, so a member with its own copy semantics must stop the build
  // here.
  static_assert(std::is_trivially_copyable_v<T>);
  kvllite_record_copy(&dst, &src, sizeof(T));
}

const kvllite_prop_info_t& prop(const kvllite_if4_handle* h) { return h->kvllite_prop_info; }
// Takes the first 32-bit word of the input database key as the action. memcpy reads it without
// assuming anything about the key's declared type.
uint32_t key_action(const kvllite_if4_handle* h) {
  uint32_t w0 = 0;
  std::memcpy(&w0, &h->calcdip_in_db, sizeof(w0));
  return w0;
}
bool algodata_on(const kvllite_if4_handle* h) { return prop(h).buf_enable != 0 && prop(h).buf_size >= 1; }
// A focused action other than this frame's frees the rings of the step.
bool focus_mismatch(const kvllite_if4_handle* h) {
  // A negative setting means no focus, so nothing mismatches. With the setting at 5, a frame whose
  // action is 7 mismatches and one whose action is 5 does not. The sign test must come first,
  // because the cast would turn -1 into a huge unsigned value.
  return prop(h).dbg_dump_db_action >= 0 && static_cast<uint32_t>(prop(h).dbg_dump_db_action) != key_action(h);
}

void check_rpx(kvllite_if4_handle* h, kvllite_dump_buff_t* d, uint32_t tag) {
  const auto level = static_cast<uint32_t>(prop(h).dump_level);
  // The two ones stand where check_algo passes buf_size and buf_keyframe_period, and dump_level
  // serves for both level arguments.
  kvllite_if4_check_dump_buff(d, tag, level, 1u, 1u, level, 0, 0u);
}
// Takes its limits from the buf_* properties. The callers pass mode 0 for the mode 0 ring, 1 for
// the dc rings and 2 for the main rings of mode 1.
void check_algo(kvllite_if4_handle* h, kvllite_dump_buff_t* d, uint32_t tag, uint32_t mode) {
  const kvllite_prop_info_t& p = prop(h);
  kvllite_if4_check_dump_buff(d, tag, static_cast<uint32_t>(p.dbg_dump_level), static_cast<uint32_t>(p.buf_size),
                              static_cast<uint32_t>(p.buf_keyframe_period), static_cast<uint32_t>(p.buf_keyframe_level),
                              0, mode);
}

// One write into desc (through item 17's place for RPX writes).
void write_part(kvllite_if4_handle* h, dump_call_t& call, kvllite_dump_buff_t* desc, bool via_item17, uint32_t dc,
                bool continue_it) {
  // Item 17 takes the descriptor as its check left it before anything else:
  // a check that freed the buffer and could not replace it leaves it empty,
  // and the host must never get back the pointer it freed.
  if (via_item17) h->calcdip_out_dump = *desc;
  // With no buffer nothing is written or remembered, so a later part for this descriptor finds no
  // position to continue from.
  if (desc->buf == nullptr) return;
  // Without a pre-calculation part in this very buffer: a fresh slot.
  uint8_t* dst = continue_it ? call.position(desc) : nullptr;
  // RPX writes go through the copy in item 17, while positions are remembered under the original
  // descriptor. Both parts of a call must therefore pass the same desc.
  kvllite_dump_buff_t* target = via_item17 ? &h->calcdip_out_dump : desc;
  uint8_t* end = kvllite_if4_set_dump_data(h, target, dc, dst);
  // Only a pre-calculation part (dc nonzero) leaves a position behind, as nothing continues after
  // a post-calculation part.
  if (dc != 0u) call.remember(desc, end);
}

// KVL wins over AITM when both buffers are present. With a KVL buffer, indexes 0 and 1 select the
// KVL0 descriptor and 2 upwards selects AICE0, the same split by which the dispatch picks dip0 or
// dip2.
rpx_choice_t rpx_mode0(kvllite_if4_handle* h, bool kvl_buf, bool aitm_buf) {
  const uint32_t idx = h->calcdip_in_flow.cstm_scale_index;
  if (kvl_buf) {
    if (idx <= 1u) return {&h->rpx_dump_kvl, KVLLITE_CTRL_TAG_KVL0, "HUELITE_CONTROLLER_I4A4_KVL0", 1};
    return {&h->rpx_dump_aice, KVLLITE_CTRL_TAG_AICE0, "HUELITE_CONTROLLER_I4A4_AICE0", 1};
  }
  if (aitm_buf) return {&h->rpx_dump_aitm, KVLLITE_CTRL_TAG_AITM0, "HUELITE_CONTROLLER_I4A4_AITM0", 0};
  return {};
}

// The RPX part follows the host's dump_enable, the ALGODATA part the properties. Either can run
// without the other.
void dumps_pre_mode0(kvllite_if4_handle* h, dump_call_t& call, bool kvl_buf, bool aitm_buf) {
  const char* func = KVLLITE_IF4_MODE0_NAME;
  kvllite_cmn_t* cmn = &h->cmn;
  // Emptied first, so that a call without an RPX dump does not hand back the descriptor of an
  // earlier call.
  h->calcdip_out_dump = {0, nullptr};
  if (h->calcdip_in_flow.dump_enable != 0u) {
    const rpx_choice_t c = rpx_mode0(h, kvl_buf, aitm_buf);
    if (c.desc != nullptr) {
      KVL_LOGCN_ALWAYS(cmn, func, "set RPX dump %s\n\n", c.name);
      check_rpx(h, c.desc, c.tag);
      write_part(h, call, c.desc, true, 1u, false);
    }
  }
  if (algodata_on(h)) {
    KVL_LOG("[%s][%d] focused db_action for dbg dump %d current db_action %d\n\n", func, __LINE__,
            prop(h).dbg_dump_db_action, static_cast<int>(key_action(h)));
    if (focus_mismatch(h)) {
      kvllite_if4_delete_dump_buff(&h->algodata_dump_kvl);
    } else if (kvl_buf && h->calcdip_in_flow.cstm_scale_index == 0u) {
      // This ring takes part at scale index 0 only, and its check runs here alone; the
      // post-calculation write reuses the ring as this check left it.
      check_algo(h, &h->algodata_dump_kvl, KVLLITE_CTRL_TAG_KVL0, 0u);
      write_part(h, call, &h->algodata_dump_kvl, false, 1u, false);
    }
  }
}

void dumps_post_mode0(kvllite_if4_handle* h, dump_call_t& call, bool kvl_buf, bool aitm_buf) {
  const char* func = KVLLITE_IF4_MODE0_NAME;
  kvllite_cmn_t* cmn = &h->cmn;
  const int idx = static_cast<int>(h->calcdip_in_flow.cstm_scale_index);
  if (h->calcdip_in_flow.dump_enable != 0u) {
    // The choice depends on the flow item and the two flags, so it names the same descriptor as
    // before the passes and the remembered position can be found.
    const rpx_choice_t c = rpx_mode0(h, kvl_buf, aitm_buf);
    if (c.desc != nullptr) {
      KVL_LOGCN(cmn, func, "[%d][%d]set RPX dump %s\n\n", idx, c.kvl_flag, c.name);
      // This second check may replace the buffer. In that case position() returns null and the
      // write starts a fresh slot.
      check_rpx(h, c.desc, c.tag);
      write_part(h, call, c.desc, true, 0u, true);
    }
    KVL_LOGCN(cmn, func, "[%d][%d]set RPX dump size %d\n\n", idx, kvl_buf ? 1 : 0, h->calcdip_out_dump.size);
  }
  if (algodata_on(h)) {
    KVL_LOGCN(cmn, func, "focused db_action for dbg dump %d current db_action %d\n\n", prop(h).dbg_dump_db_action,
             static_cast<int>(key_action(h)));
    if (focus_mismatch(h)) {
      kvllite_if4_delete_dump_buff(&h->algodata_dump_kvl);
    } else if (kvl_buf && idx == 0) {
      // No check comes before this write, since one could move the ring away from the part already
      // in it. If the pre-calculation step left no buffer, write_part returns at once.
      write_part(h, call, &h->algodata_dump_kvl, false, 0u, true);
      const kvllite_prop_info_t& p = prop(h);
      // The file dump waits for the post-calculation part, so the record is in the ring before it
      // goes out. A ring already marked as written is skipped.
      if (p.kvl_file_written == 0 && p.buf_dump_kvl != 0 && p.buf_enable != 0) kvllite_if4_dump_dbg_buff(h);
    }
  }
}

// Reads the dip3 flow, so kvllite_if4_alg4_dip3_collect_flow_info must have run in this call and
// p_dip3_ctrl must not be null.
void dumps_pre_mode1(kvllite_if4_handle* h, dump_call_t& call, bool kvl_buf, bool aitm_buf) {
  const char* func = KVLLITE_IF4_MODE1_NAME;
  kvllite_cmn_t* cmn = &h->cmn;
  const kvllite_flow_info_t& f = h->p_dip3_ctrl->flow;
  // A pre-calculation part is due only on a bottom layer, and KVL and AITM each have their own
  // flag. Both can be due in one call; item 17 then holds the AITM descriptor until the
  // post-calculation step.
  const bool kvl_dc = kvl_buf && f.is_bottom_layer_calckvl != 0u;
  const bool aitm_dc = aitm_buf && f.is_bottom_layer_calcAITMD != 0u;
  h->calcdip_out_dump = {0, nullptr};
  if (h->calcdip_in_flow.dump_enable != 0u) {
    if (kvl_dc) {
      KVL_LOGCN_ALWAYS(cmn, func, "set RPX DC dump HUELITE_CONTROLLER_I4A4_KVL1\n\n");
      check_rpx(h, &h->rpx_dump_kvl, KVLLITE_CTRL_TAG_KVL1);
      write_part(h, call, &h->rpx_dump_kvl, true, 1u, false);
    }
    if (aitm_dc) {
      KVL_LOGCN_ALWAYS(cmn, func, "set RPX DC dump HUELITE_CONTROLLER_I4A4_AITM1\n\n");
      check_rpx(h, &h->rpx_dump_aitm, KVLLITE_CTRL_TAG_AITM1);
      write_part(h, call, &h->rpx_dump_aitm, true, 1u, false);
    }
  }
  if (algodata_on(h)) {
    KVL_LOG("[%s][%d] focused db_action for dbg dump %d current db_action %d\n\n", func, __LINE__,
            prop(h).dbg_dump_db_action, static_cast<int>(key_action(h)));
    if (focus_mismatch(h)) {
      // A mismatch frees the dc rings here and the main rings in dumps_post_mode1, each in the
      // step that would have filled them.
      kvllite_if4_delete_dump_buff(&h->algodata_dump_kvl_dc);
      kvllite_if4_delete_dump_buff(&h->algodata_dump_aitm_dc);
      return;
    }
    if (kvl_dc) {
      KVL_LOGCN_ALWAYS(cmn, func, "set ALGODATA DC dump HUELITE_CONTROLLER_I4A4_KVL1 (dc buffer [1])\n");
      check_algo(h, &h->algodata_dump_kvl_dc, KVLLITE_CTRL_TAG_KVL1, 1u);
      write_part(h, call, &h->algodata_dump_kvl_dc, false, 1u, false);
    }
    if (aitm_dc) {
      KVL_LOGCN_ALWAYS(cmn, func, "set ALGODATA DC dump HUELITE_CONTROLLER_I4A4_AITM1 (dc buffer [1])\n");
      check_algo(h, &h->algodata_dump_aitm_dc, KVLLITE_CTRL_TAG_AITM1, 1u);
      write_part(h, call, &h->algodata_dump_aitm_dc, false, 1u, false);
    }
  }
}

void dumps_post_mode1(kvllite_if4_handle* h, dump_call_t& call, bool kvl_buf, bool aitm_buf) {
  const char* func = KVLLITE_IF4_MODE1_NAME;
  kvllite_cmn_t* cmn = &h->cmn;
  const int idx = static_cast<int>(h->calcdip_in_flow.cstm_scale_index);
  if (h->calcdip_in_flow.dump_enable != 0u) {
    // Unlike the pre-calculation step this picks one descriptor, KVL first, so item 17 ends with
    // the KVL descriptor when both buffers are present.
    if (kvl_buf) {
      KVL_LOGCN(cmn, func, "[%d][%d]set RPX dump HUELITE_CONTROLLER_I4A4_KVL1\n\n", idx, 1);
      check_rpx(h, &h->rpx_dump_kvl, KVLLITE_CTRL_TAG_KVL1);
      // Continues the dc part if there was one. On a layer that is not a bottom layer nothing was
      // remembered, and the write takes a fresh slot.
      write_part(h, call, &h->rpx_dump_kvl, true, 0u, true);
    } else if (aitm_buf) {
      KVL_LOGCN(cmn, func, "[%d][%d]set RPX dump HUELITE_CONTROLLER_I4A4_AITM1\n\n", idx, 0);
      check_rpx(h, &h->rpx_dump_aitm, KVLLITE_CTRL_TAG_AITM1);
      write_part(h, call, &h->rpx_dump_aitm, true, 0u, true);
    }
    KVL_LOGCN(cmn, func, "[%d][%d]set RPX dump size %d\n\n", idx, kvl_buf ? 1 : 0, h->calcdip_out_dump.size);
  }
  if (algodata_on(h)) {
    KVL_LOGCN(cmn, func, "focused db_action for dbg dump %d current db_action %d\n\n", prop(h).dbg_dump_db_action,
             static_cast<int>(key_action(h)));
    if (focus_mismatch(h)) {
      kvllite_if4_delete_dump_buff(&h->algodata_dump_kvl);
      kvllite_if4_delete_dump_buff(&h->algodata_dump_aitm);
      return;
    }
    const kvllite_prop_info_t& p = prop(h);
    if (kvl_buf && idx == 1) {
      check_algo(h, &h->algodata_dump_kvl, KVLLITE_CTRL_TAG_KVL1, 2u);
      // The main ring is a different descriptor from the dc ring, so there is no earlier part to
      // continue and a fresh slot is requested.
      write_part(h, call, &h->algodata_dump_kvl, false, 0u, false);
      if (p.kvl_file_written == 0 && p.buf_dump_kvl != 0 && p.buf_enable != 0) {
        // Main and dc rings go out together, because in this mode the two parts of a record lie in
        // separate rings.
        kvllite_if4_dump_dbg_buff(h);
        kvllite_if4_dump_dbg_buff_dc(h);
      }
    }
    if (aitm_buf && idx == 1) {
      check_algo(h, &h->algodata_dump_aitm, KVLLITE_CTRL_TAG_AITM1, 2u);
      write_part(h, call, &h->algodata_dump_aitm, false, 0u, false);
      if (p.aitm_file_written == 0 && p.buf_dump_aitm != 0 && p.buf_enable != 0) {
        kvllite_if4_dump_dbg_buff_aitm(h);
        kvllite_if4_dump_dbg_buff_aitm_dc(h);
      }
    }
  }
}

// At scale index 0 of a call in which the KVL pass ran.
void end_of_frame(kvllite_if4_handle* h) {
  est_kvl_bplu_apl_lnr(h);
  // Refreshes the properties before the post-calculation dumps of the same call. Those may
  // therefore decide by newer values than the pre-calculation dumps did.
  kvllite_read_properties(&h->cmn.get_prop, &h->kvllite_prop_info, 0u, h->cmn.m_hw_platform);
}

// The read-back lines of mode 0, by chip: the words each chip's image keeps
// its enable bits in.
struct readback_row_t {
  uint32_t chip;
  uint32_t kvl_word;  // 0: no KVL line of this form
  bool merge_bit;
  bool rac_na;
};
// Looked up by chip ID; a chip not listed keeps kReadbackOther. HARRIER, for example, reads word
// 1448 and prints no merge bit, while an unlisted chip reads word 1396 and prints all three bits.
constexpr readback_row_t kReadback[] = {
    {KVLLITE_CHIP_ID_KESTREL, 1281u, false, true},
    {KVLLITE_CHIP_ID_HARRIER, 1448u, false, false},
    {KVLLITE_CHIP_ID_MERLIN, 1448u, false, false},
};
constexpr readback_row_t kReadbackOther{0u, 1396u, true, false};
constexpr uint32_t kRacPyrWord = 2u;

void readback_lines(kvllite_if4_handle* h, bool kvl_buf, bool aitm_buf) {
  const char* func = KVLLITE_IF4_MODE0_NAME;
  kvllite_cmn_t* cmn = &h->cmn;
  readback_row_t row = kReadbackOther;
  for (const auto& r : kReadback) {
    if (r.chip == cmn->m_chip_id) row = r;
  }
  if (kvl_buf) {
    const uint32_t w = h->calcdip_out_kvlreg.reg[row.kvl_word];
    // Must be tested before merge_bit: this chip's row has that flag false too, and the next
    // branch would print a number for a bit reported here as NA.
    if (cmn->m_chip_id == KVLLITE_CHIP_ID_KESTREL) {
      KVL_LOGCN(cmn, func, "KVL_LME_EN NA KVL_MRG_EN NA KVL_BCE_EN %d\n\n", static_cast<int>(kvllite_reg_get(w, 2, 1)));
    } else if (!row.merge_bit) {
      KVL_LOGCN(cmn, func, "KVL_LME_EN %d KVL_BCE_EN %d\n\n", static_cast<int>(kvllite_reg_get(w, 9, 1)),
               static_cast<int>(kvllite_reg_get(w, 2, 1)));
    } else {
      KVL_LOGCN(cmn, func, "KVL_LME_EN %d KVL_MRG_EN %d KVL_BCE_EN %d\n\n", static_cast<int>(kvllite_reg_get(w, 9, 1)),
               static_cast<int>(kvllite_reg_get(w, 8, 1)), static_cast<int>(kvllite_reg_get(w, 2, 1)));
    }
  }
  if (row.rac_na) {
    KVL_LOGCN(cmn, func, "RAC_PYR_STG NA\n\n");
  } else if (aitm_buf) {
    KVL_LOGCN(cmn, func, "RAC_PYR_STG %d\n\n",
             static_cast<int>(kvllite_reg_get(h->calcdip_out_racreg.reg[kRacPyrWord], 0, 2)));
  }
}

}  // namespace

void kvllite_if4_calcdip_flowdip012(kvllite_if4_handle* h, bool kvl_buf, bool aitm_buf) {
  const char* func = KVLLITE_IF4_MODE0_NAME;
  kvllite_cmn_t* cmn = &h->cmn;
  kvllite_if4_dip0_controller_t* d0 = h->p_dip0_ctrl;
  kvllite_if4_dip1_controller_t* d1 = h->p_dip1_ctrl;
  kvllite_if4_dip2_controller_t* d2 = h->p_dip2_ctrl;
  if (d0 == nullptr || d1 == nullptr || d2 == nullptr) {
    // A block whose allocation failed is never touched.
    KVL_LOGCN(cmn, func, "controller block missing, dip passes skipped\n\n");
    // Item 17 must not keep the descriptor of an earlier call when the passes are skipped.
    h->calcdip_out_dump = {0, nullptr};
    return;
  }
  (void)kvllite_if4_camera_switch_step(h, func, kvl_buf, aitm_buf);
  dump_call_t call;
  dumps_pre_mode0(h, call, kvl_buf, aitm_buf);

  const kvllite_if4_calc_flow_t& flow = h->calcdip_in_flow;
  const uint32_t idx = flow.cstm_scale_index;
  // AITM runs before KVL because the copies below take dip1's results. Without an AITM buffer they
  // take what dip1 kept from an earlier call.
  if (aitm_buf) {
    KVL_LOGCN(cmn, func, "[archi_flow] calc AITM scale_index %d\n\n", static_cast<int>(idx));
    // True for the last scale index. With cstm_scale_num 3, index 2 runs the full dip1
    // calculation, while 1 and 0 re-emit its saved results, so the highest index has to come first
    // in a frame.
    if (flow.cstm_scale_num - idx == 1u) {
      kvllite_if4_alg4_dip1_controller_calc(cmn, d1, h->dip1_in, h->dip1_out);
    } else {
      // Register re-emission from the saved dip1 results.
      kvllite_if4_alg4_dip1_collect_flow_info(cmn, d1, h->dip1_in);
      d1->flow.flow_enum = decide_flow_if4_alg4_dip1(&d1->flow);
      kvllite_if4_alg4_dip1_postproc_reemit(cmn, d1);
    }
  }
  if (kvl_buf) {
    if (idx >= 2u) {
      KVL_LOGCN(cmn, func, "[archi_flow] calc AICE scale_index %d\n\n", static_cast<int>(idx));
      copy_record(d2->dwg, d1->dwg);
      kvllite_if4_alg4_dip2_controller_calc(cmn, d2, h->dip2_in, h->dip2_out);
    } else {
      // What dip0 receives depends on the index: cross data from dip1 at 0, csce20 from dip2 at 1,
      // and the dwg state from dip1 at both. The copies must precede the dip0 calculation that
      // follows them.
      if (idx == 0u) copy_record(d0->work.head.cg.cross, d1->work.cg.cross);
      KVL_LOGCN(cmn, func, "[archi_flow] calc KVL scale_index %d\n\n", static_cast<int>(idx));
      if (idx == 1u) copy_record(d0->work.head.csce20, d2->work.csce20);
      copy_record(d0->dwg, d1->dwg);
      kvllite_if4_alg4_dip0_controller_calc(cmn, d0, h->dip0_in, h->dip0_out);
      KVL_LOGCN(cmn, func, "kvllite_g_log_plu:%d\n\n", static_cast<int>(kvllite_g_log_plu.load()));
      if (idx == 0u) end_of_frame(h);
      kvllite_if4_dbg_txt(h);
    }
  }
  readback_lines(h, kvl_buf, aitm_buf);
  dumps_post_mode0(h, call, kvl_buf, aitm_buf);
}

void kvllite_if4_calcdip_flowdip3(kvllite_if4_handle* h, bool kvl_buf, bool aitm_buf) {
  const char* func = KVLLITE_IF4_MODE1_NAME;
  kvllite_cmn_t* cmn = &h->cmn;
  kvllite_if4_dip3_controller_t* d3 = h->p_dip3_ctrl;
  if (d3 == nullptr) {
    KVL_LOGCN(cmn, func, "controller block missing, dip passes skipped\n\n");
    h->calcdip_out_dump = {0, nullptr};
    return;
  }
  (void)kvllite_if4_camera_switch_step(h, func, kvl_buf, aitm_buf);
  // Must come before dumps_pre_mode1, which reads the bottom-layer flags from the block's flow. It
  // runs even when neither buffer is present.
  kvllite_if4_alg4_dip3_collect_flow_info(cmn, d3, h->dip3_in, h->dip3_out);
  dump_call_t call;
  dumps_pre_mode1(h, call, kvl_buf, aitm_buf);
  if (kvl_buf || aitm_buf) {
    // One calculation serves both kinds of buffer, so no state is copied between blocks in this
    // mode.
    kvllite_if4_alg4_dip3_controller_calc(cmn, d3, h->dip3_in, h->dip3_out);
    KVL_LOGCN(cmn, func, "kvllite_g_log_plu:%d\n\n", static_cast<int>(kvllite_g_log_plu.load()));
  }
  if (kvl_buf) {
    if (h->calcdip_in_flow.cstm_scale_index == 0u) end_of_frame(h);
    // Indexes above 1 skip the debug text, as they do in mode 0, where they take the AICE branch.
    if (h->calcdip_in_flow.cstm_scale_index <= 1u) kvllite_if4_dbg_txt(h);
  }
  dumps_post_mode1(h, call, kvl_buf, aitm_buf);
}
