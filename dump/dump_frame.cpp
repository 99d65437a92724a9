/*
 * Writes one frame of handle state into a slot of a dump ring. kvllite_if4_set_dump_data checks
 * the ring header, takes a slot or goes on in the last one, and picks the frame's level; Writer
 * then appends the API-input records that kLists gives for the tag's group and level, and
 * controller_records appends those of the controller owning the tag. The write position is handed
 * from step to step, and null means the slot is full and the remaining steps are skipped. A frame
 * can be continued by passing the returned pointer back as dst.
 */
#include "dump/dump_frame.h"

#include <cstring>

#include "dump/if4_places.h"
#include "pipeline/dump_record.h"
#include "pipeline/pass_controllers.h"
#include "platform/log.h"
#include "prepro/stat.h"

namespace {

constexpr uint32_t kPlatformV6 = 802u;

// The small-map record holds the largest map the statistics block produces.
static_assert(KVLLITE_DUMP_KVLSO_MAX == KVLLITE_SLM_WD_MAX * KVLLITE_SLM_HT_MAX * 2u);
static_assert(sizeof(kvllite_ae_pipe_t) <= KVLLITE_DUMP_PIPE_CONTENT_MAX);
static_assert(sizeof(kvllite_ltm_pipe_t) <= KVLLITE_DUMP_PIPE_CONTENT_MAX);

// Payload sizes of the API-input records.
struct RecordSize {
  uint32_t tag;
  uint32_t size;
};
// A tag missing here has size 0, so a tag added to one of the record lists below needs a row as
// well. The static checks that follow tie structure sizes to these rows and must change with them.
constexpr RecordSize kRecordSizes[] = {
    {0u, 32u},      {1u, 1988u},    {2u, 76u},     {3u, 164u},    {4u, 164u},    {5u, 16u},     {6u, 452u},
    {7u, 16u},      {8u, 12u},      {9u, 176u},    {10u, 904u},   {11u, 96u},    {12u, 1640u},  {13u, 16u},
    {14u, 16u},     {15u, 1152u},   {16u, 9492u},  {17u, 516u},   {18u, 2592u},  {19u, 284u},   {20u, 693600u},
    {21u, 409600u}, {22u, 409600u}, {23u, 16u},    {24u, 32520u}, {25u, 16u},    {26u, 1388u},  {27u, 16u},
    {28u, 76u},     {29u, 16u},     {30u, 44u},    {31u, 3676u},  {32u, 8u},     {33u, 4u},     {34u, 1296u},
    {204u, 4676u},  {205u, 580u},   {206u, 116u},  {207u, 1152u}, {208u, 248u},  {209u, 5836u}, {210u, 2740u},
    {214u, 4096u},  {215u, 4096u},  {218u, 2080u}, {219u, 2040u}, {220u, 8u},    {254u, 1024u}, {255u, 4u},
    {256u, 1024u},  {257u, 4u},     {258u, 1024u}, {259u, 4u},    {260u, 1024u}, {261u, 4u},    {262u, 1024u},
};

// The copies are taken whole: their places in the handle have these sizes.
static_assert(sizeof(kvllite_if4_traw_flow_t) == 32);
static_assert(sizeof(kvllite_if4_fd_t) == 1988);
static_assert(sizeof(kvllite_db_key_t) == 76);
static_assert(sizeof(kvllite_if4_crop_t) == 164);
static_assert(sizeof(kvllite_if4_kvls_crop_t) == 164);
static_assert(sizeof(kvllite_reg_out_t) == 16);
static_assert(sizeof(kvllite_if4_calc_flow_t) == 176);
static_assert(sizeof(kvllite_if4_ae_t) == 904);
static_assert(sizeof(kvllite_if4_stat_t) == 96);
static_assert(sizeof(kvllite_if4_aiseg_t) == 1640);
static_assert(sizeof(kvllite_if4_aepipe_item_t) == 16);
static_assert(sizeof(kvllite_if4_lut_t) == 1152);
static_assert(sizeof(kvllite_ctrl_gain_t) == 3676);
static_assert(sizeof(kvllite_cust_gain_t) == 8);
static_assert(sizeof(kvllite_if4_exif_t) == 1296);
static_assert(sizeof(kvllite_if4_custom_t) == 2080);

// Records of a main part, in writing order, per group and level row
// (0, 1, 2, 3, 4-5, 6 and up). A negative entry is a register-content record.
constexpr int kEnd = -1000;
// Content records travel in the same int lists as their negated tag: P(24) is -24, which
// Writer::record turns back into 24. Tag 0 could not be marked this way, and kEnd must differ from
// every negated tag.
constexpr int P(int tag) { return -tag; }

constexpr int kTraw0[] = {0, 1, 2, 3, 4, kEnd};
constexpr int kTraw1[] = {0, 1, 2, 3, 4, 204, 205, 206, 207, 208, 209, 210, kEnd};
constexpr int kTraw2[] = {0, 1, 2, 3, 4, 204, 205, 206, 207, 208, 209, 210, 5, 7, P(6), P(8), kEnd};

constexpr int kAice0[] = {9, kEnd};
constexpr int kAice1[] = {9, 204, 205, 206, 207, 208, 209, 210, kEnd};
constexpr int kAice2[] = {9, 23, P(24), 204, 205, 206, 207, 208, 209, 210, kEnd};
// Ends at once, so a frame at such a level holds only the controller's records.
constexpr int kNone[] = {kEnd};

constexpr int kAitm0[] = {9, 2, 10, 3, 11, 13, 14, 214, 215, kEnd};
constexpr int kAitm1[] = {9,  2,   10,  3,   11,  13,  14,  214, 215, 17,  18,
                          19, 219, 220, 204, 205, 206, 207, 208, 209, 210, kEnd};
constexpr int kAitm2[] = {9,   2,   10,  3,   11,  13,  14,  214, 215, 17, 18,    19,    219, 220,
                          204, 205, 206, 207, 208, 209, 210, 20,  25,  27, P(26), P(28), 34,  kEnd};
constexpr int kAitm4[] = {9, 2, 10, 3, 11, 13, 14, 214, 215, 17, 18, 19, 220, kEnd};

constexpr int kKvl0[] = {9,   2,   1,   10,  3,   11,  12,  13,  14,  218, 15,  214,
                         215, 254, 256, 258, 260, 255, 257, 259, 261, 262, kEnd};
constexpr int kKvl1[] = {9,   2,   1,   10,  3,  11, 12, 13,  14,  218, 15,  214, 215, 254, 256, 258, 260, 255,
                         257, 259, 261, 262, 17, 18, 19, 219, 220, 204, 205, 206, 207, 208, 209, 210, kEnd};
constexpr int kKvl2[] = {9,   2,   1,   10,  3,   11, 12, 13,    14,    218,   15,    214, 215, 254, 256, 258, 260,
                         255, 257, 259, 261, 262, 17, 18, 19,    219,   220,   204,   205, 206, 207, 208, 209, 210,
                         20,  21,  22,  23,  25,  27, 29, P(24), P(26), P(28), P(30), 31,  32,  33,  34,  kEnd};
constexpr int kKvl3[] = {9, 34, kEnd};
// The level 0 records plus 17, 18, 19, 220 and 34, which stand before the table records 254 to 262
// here, whereas kKvl1 has its additions after them. Position alone therefore does not identify a
// record; its tag does.
constexpr int kKvl4[] = {9,  2,  1,   10, 3,   11,  12,  13,  14,  218, 15,  214, 215, 17,
                         18, 19, 220, 34, 254, 256, 258, 260, 255, 257, 259, 261, 262, kEnd};

// [group][level row]
constexpr const int* kLists[4][6] = {
    {kTraw0, kTraw1, kTraw2, kTraw0, kTraw0, kTraw0},
    {kAice0, kAice1, kAice2, kNone, kAice0, kNone},
    {kAitm0, kAitm1, kAitm2, kNone, kAitm4, kNone},
    {kKvl0, kKvl1, kKvl2, kKvl3, kKvl4, kNone},
};

// Any level lands inside the six columns of kLists: 5 gives row 4, and 6 or 900 gives row 5.
int level_row(uint32_t level) {
  if (level <= 3u) return static_cast<int>(level);
  if (level <= 5u) return 4;
  return 5;
}

// The register-content records are kept only where the register layout is
// the one the replay tools know: osprey (or an unset chip) on platform v6.
bool register_content_allowed(const kvllite_cmn_t& cmn) {
  return (cmn.m_chip_id == KVLLITE_CHIP_ID_OSPREY || cmn.m_chip_id == 0u) && cmn.m_hw_platform == kPlatformV6;
}

// pos is both the write cursor and the stop flag: it turns null when a record does not fit.
// stat_copy and aiseg_copy feed only records 11 and 12; the buffers themselves are read through
// the handle's pointers, so clearing a pointer in a copy changes only the dumped structure.
struct Writer {
  kvllite_if4_places_t* h;
  uint8_t* pos;
  const uint8_t* end;
  uint32_t level;
  kvllite_dump_group_t group;
  kvllite_if4_stat_t stat_copy;
  kvllite_if4_aiseg_t aiseg_copy;

  // The length comes from the tag's row in kRecordSizes, so a non-null src must cover that many
  // bytes: 32520 for tag 24.
  void copy(uint32_t tag, const void* src) {
    pos = huelite_set_dump_struct(pos, end, src, kvllite_dump_api_record_size(tag), tag, 0u);
  }
  void content(uint32_t tag, const void* src, int64_t n) {
    pos = kvllite_dump_put_content(pos, end, src, n, kvllite_dump_api_record_size(tag), tag, 0u);
  }
  // For buffers that come without a length: a non-null src must cover the full record, 516 bytes
  // for tag 17.
  void whole(uint32_t tag, const void* src) { content(tag, src, kvllite_dump_api_record_size(tag)); }
  // A pipe structure is copied up to its declared size, never past the
  // structure itself: a larger declared size is held, with one line.
  void pipe_content(uint32_t tag, const char* what, const void* pipe, int32_t size, uint32_t full) {
    // The sign is tested before the cast, as a negative size would turn into a huge unsigned one
    // and log a false warning; kvllite_dump_host_bytes then takes it as 0 bytes.
    if (pipe != nullptr && size > 0 && static_cast<uint32_t>(size) > full) {
      KVL_LOGC(&h->cmn, "[warning] %s size %d above %u, dumped as %u\n\n", what, static_cast<int>(size), full, full);
    }
    content(tag, pipe, static_cast<int64_t>(kvllite_dump_host_bytes(size, full)));
  }

  void reg_content(uint32_t tag, const kvllite_reg_out_t& r) {
    // Where the layout is not allowed the record is left out altogether, not written empty. The
    // matching kvllite_reg_out_t record, such as 5 for 6, is still written.
    if (!register_content_allowed(h->cmn)) return;
    copy(tag, r.reg);
  }

  void record(int entry) {
    const bool traw = group == KVLLITE_DUMP_GROUP_TRAW;
    if (entry < 0) {
      switch (-entry) {
        case 6:
          reg_content(6u, h->calctraw_out_kvlsreg);
          break;
        case 8:
          reg_content(8u, h->calctraw_out_smprereg);
          break;
        case 24:
          reg_content(24u, h->calcdip_out_kvlreg);
          break;
        case 26:
          reg_content(26u, h->calcdip_out_dwgreg);
          break;
        case 28:
          reg_content(28u, h->calcdip_out_racreg);
          break;
        case 30:
          reg_content(30u, h->calcdip_out_prereg);
          break;
        default:
          break;
      }
      return;
    }
    const uint32_t tag = static_cast<uint32_t>(entry);
    const kvllite_lut_ptr_block_t& lut = h->calcdip_in_lut.tables;
    switch (tag) {
      case 0:
        copy(tag, &h->calctraw_in_flow);
        break;
      case 1:
        copy(tag, traw ? &h->calctraw_in_fd : &h->calcdip_in_fd);
        break;
      case 2:
        copy(tag, traw ? &h->calctraw_in_db : &h->calcdip_in_db);
        break;
      case 3:
        // Record 3 comes from calctraw_in_crop2 in a TRAW frame, since calctraw_in_crop goes out
        // as record 4. The cast gives the two pointer types a common one for the conditional.
        copy(tag, traw ? static_cast<const void*>(&h->calctraw_in_crop2) : &h->calcdip_in_crop);
        break;
      case 4:
        copy(tag, &h->calctraw_in_crop);
        break;
      case 5:
        copy(tag, &h->calctraw_out_kvlsreg);
        break;
      case 7:
        copy(tag, &h->calctraw_out_smprereg);
        break;
      case 9:
        copy(tag, &h->calcdip_in_flow);
        break;
      case 10:
        copy(tag, &h->calcdip_in_ae);
        break;
      case 11:
        copy(tag, &stat_copy);
        break;
      case 12:
        copy(tag, &aiseg_copy);
        break;
      case 13:
        copy(tag, &h->calcdip_in_aepipe);
        break;
      case 14:
        copy(tag, &h->calcdip_in_ltmpipe);
        break;
      case 15:
        // Writes the structure with its table pointers; what they point to goes out as records 254
        // to 262.
        copy(tag, &h->calcdip_in_lut);
        break;
      case 17:
        whole(tag, h->calcdip_in_stat.kvlsho);
        break;
      case 18:
        whole(tag, h->calcdip_in_stat.kvlsbo);
        break;
      case 19:
        whole(tag, h->calcdip_in_stat.kvlsyo);
        break;
      case 20: {
        // The map's dimensions are held as the statistics preprocessor holds
        // them (it logs the held ones), so the copy stays inside a
        // 680 x 510 map whatever the host declares.
        const kvllite_if4_stat_t& s = h->calcdip_in_stat;
        const uint32_t wd = kvllite_slm_dim_in_use(s.slm_wd, KVLLITE_SLM_WD_MAX);
        const uint32_t ht = kvllite_slm_dim_in_use(s.slm_ht, KVLLITE_SLM_HT_MAX);
        // At two bytes an entry a full 680 x 510 map gives 693600, exactly the payload of record
        // 20.
        content(tag, s.kvlso, static_cast<int64_t>(kvllite_dump_clamp_product(wd, ht, 2, KVLLITE_DUMP_KVLSO_MAX)));
        break;
      }
      case 21:
      case 22: {
        const kvllite_if4_aiseg_t& a = h->calcdip_in_aiseg;
        const uint8_t* map = tag == 21u ? a.labelmap : a.cvmap_p;
        // Both maps need a nonzero map status and a null calcdip_out_racreg.reg. Otherwise the
        // record is still requested, with a null source, instead of being skipped.
        const bool allowed =
            h->calcdip_in_flow.aiseg_mapstatus != 0u && map != nullptr && h->calcdip_out_racreg.reg == nullptr;
        content(tag, allowed ? map : nullptr,
                static_cast<int64_t>(
                    kvllite_dump_clamp_product(a.ai_map_width, a.ai_map_height, 1, KVLLITE_DUMP_AIMAP_MAX)));
        break;
      }
      case 23:
        copy(tag, &h->calcdip_out_kvlreg);
        break;
      case 25:
        copy(tag, &h->calcdip_out_dwgreg);
        break;
      case 27:
        copy(tag, &h->calcdip_out_racreg);
        break;
      case 29:
        copy(tag, &h->calcdip_out_prereg);
        break;
      case 31:
        copy(tag, &h->calcdip_out_gain);
        break;
      case 32:
        copy(tag, &h->calcdip_out_custgain);
        break;
      case 33:
        copy(tag, &h->calcdip_out_kvlgain);
        break;
      case 34:
        copy(tag, &h->calcdip_out_exif);
        break;
      case 204:
        copy(tag, &h->param_aice);
        break;
      case 205:
        copy(tag, &h->param_aitm);
        break;
      case 206:
        copy(tag, &h->param_flow);
        break;
      case 207:
        copy(tag, &h->param_kc2);
        break;
      case 208:
        copy(tag, &h->param_global);
        break;
      case 209:
        copy(tag, &h->param_local);
        break;
      case 210:
        copy(tag, &h->param_face);
        break;
      case 214:
        pipe_content(tag, "aepipe", h->calcdip_in_aepipe.pipe, h->calcdip_in_aepipe.size, sizeof(kvllite_ae_pipe_t));
        break;
      case 215:
        pipe_content(tag, "ltmpipe", h->calcdip_in_ltmpipe.pipe, h->calcdip_in_ltmpipe.size,
                     sizeof(kvllite_ltm_pipe_t));
        break;
      case 218:
        copy(tag, &h->calcdip_in_custom);
        break;
      case 219:
        whole(tag, h->calcdip_in_stat.rsv48);
        break;
      case 220:
        whole(tag, h->calcdip_in_stat.csmcsd2o_yuv_statistics);
        break;
      case 254:
        whole(tag, lut.pTGGM_LUT);
        break;
      case 255:
        whole(tag, lut.pTGGM_END_VAR);
        break;
      case 256:
        whole(tag, lut.pTIGGM_LUT);
        break;
      case 257:
        whole(tag, lut.p_end_rsv40);
        break;
      case 258:
        whole(tag, lut.pP1TGGM_LUT);
        break;
      case 259:
        whole(tag, lut.p_end_rsv48);
        break;
      case 260:
        whole(tag, lut.pTCC_LUT);
        break;
      case 261:
        whole(tag, lut.pTCC_END_VAR);
        break;
      case 262:
        whole(tag, lut.pPF_TARGET_LUT);
        break;
      default:
        break;
    }
  }
};

// The controller's records follow the API-input records, written by the
// controller that owns the tag; a controller not allocated (yet) has none.
uint8_t* controller_records(kvllite_if4_places_t* h, uint8_t* pos, const uint8_t* end, uint32_t tag, uint32_t level,
                            uint32_t dc) {
  if (tag == KVLLITE_CTRL_TAG_TRAW0)
    return kvllite_if4_alg4_traw0_controller_set_dump_data(pos, end, &h->traw0_ctrl, level, dc);
  if (tag == KVLLITE_CTRL_TAG_TRAW1)
    return kvllite_if4_alg4_traw1_controller_set_dump_data(pos, end, &h->traw1_ctrl, level, dc);
  void* block = nullptr;
  // Tags 3 to 9 share the dip2 block, while 10 and 17 each have a block of their own. The rest, 11
  // to 16 and 18 to 23, share dip3, whose writer is given the tag as well; tag 12 ends there.
  if (tag >= 3u && tag <= 9u)
    block = h->p_dip2_ctrl;
  else if (tag == KVLLITE_CTRL_TAG_AITM0)
    block = h->p_dip1_ctrl;
  else if (tag == KVLLITE_CTRL_TAG_KVL0)
    block = h->p_dip0_ctrl;
  else
    block = h->p_dip3_ctrl;
  // pos comes back unchanged and not null, so the frame still ends normally with whatever records
  // it has so far.
  if (block == nullptr) {
    KVL_LOGC(&h->cmn, "controller block of tag %d missing, no controller records\n\n", static_cast<int>(tag));
    return pos;
  }
  if (tag >= 3u && tag <= 9u)
    return kvllite_if4_alg4_dip2_controller_set_dump_data(pos, end, h->p_dip2_ctrl, level, dc);
  if (tag == KVLLITE_CTRL_TAG_AITM0)
    return kvllite_if4_alg4_dip1_controller_set_dump_data(pos, end, h->p_dip1_ctrl, level, dc);
  if (tag == KVLLITE_CTRL_TAG_KVL0)
    return kvllite_if4_alg4_dip0_controller_set_dump_data(pos, end, h->p_dip0_ctrl, level, dc);
  return kvllite_if4_alg4_dip3_controller_set_dump_data(pos, end, h->p_dip3_ctrl, level, dc, static_cast<int32_t>(tag));
}

}  // namespace

// n is tested while still signed, so a negative count gives 0 instead of a huge one. With full =
// 4096, 5000 gives 4096 and 100 gives 100.
uint64_t kvllite_dump_host_bytes(int64_t n, uint64_t full) {
  if (n <= 0) return 0u;
  return static_cast<uint64_t>(n) < full ? static_cast<uint64_t>(n) : full;
}

// Returns the smaller of the true product and cap. Capping a factor first does not change that,
// since the other factors are at least 1 and the product reaches cap anyway. With cap 693600, 700
// x 500 x 2 runs through 350000 and 700000 and returns 693600.
uint64_t kvllite_dump_clamp_product(int64_t a, int64_t b, int64_t mult, uint64_t cap) {
  if (a <= 0 || b <= 0 || mult <= 0) return 0u;
  // Each factor is capped before the next one multiplies it; with a record
  // size as the cap (below 2^32) no partial product leaves 64 bits, whatever
  // the host's counts are.
  uint64_t p = kvllite_dump_host_bytes(a, cap);
  p = p * kvllite_dump_host_bytes(b, cap);
  if (p >= cap) return cap;
  p = p * kvllite_dump_host_bytes(mult, cap);
  return p < cap ? p : cap;
}

uint32_t kvllite_dump_api_record_size(uint32_t type_tag) {
  for (const RecordSize& r : kRecordSizes) {
    if (r.tag == type_tag) return r.size;
  }
  return 0u;
}

// With a null dst this takes the next slot and advances the ring; otherwise it goes on at dst in
// the slot taken last. Bit 0 of dc leaves out the API-input records, and the whole dc value goes
// on to the controller. The result is where the next record would go, the slot end when the slot
// ran full, or dst unchanged when the call was turned away.
uint8_t* kvllite_if4_set_dump_data(kvllite_if4_places_t* handle, kvllite_dump_buff_t* desc, uint32_t dc, uint8_t* dst) {
  if (handle == nullptr || desc == nullptr || desc->buf == nullptr || desc->size < KVLLITE_DUMP_HEADER_BYTES) {
    return dst;
  }
  auto* hdr = reinterpret_cast<kvllite_dump_header_t*>(desc->buf);
  const uint64_t buf_size = static_cast<uint64_t>(desc->size);
  const uint32_t tag = hdr->controller_ver;
  // An unknown tag takes no slot: the ring keeps its frames.
  if (tag < 1u || tag > KVLLITE_CTRL_TAG_MAX) {
    KVL_LOGC(&handle->cmn, "Warning: unrecognized controller tag %d\n\n", static_cast<int>(tag));
    return dst;
  }
  if (!dump_ring_header_valid(hdr, buf_size)) {
    KVL_LOGC(&handle->cmn, "invalid dump buffer header, no frame written\n\n");
    return dst;
  }
  uint8_t* pos = nullptr;
  const uint8_t* end = nullptr;
  if (dst == nullptr) {
    // Read before dump_ring_next_slot moves tail_idx on; afterwards it would name the following
    // slot and give the wrong end.
    const uint32_t slot_idx = hdr->tail_idx;
    pos = dump_ring_next_slot(hdr, buf_size);
    if (pos == nullptr) return dst;
    end = pos + dump_ring_phys_slot_size(hdr, slot_idx);
  } else {
    // A continuation stays inside the slot taken last.
    const uint32_t last = (hdr->tail_idx + hdr->capacity - 1u) % hdr->capacity;
    // last steps back one slot with wrap: with capacity 8, tail_idx 3 gives 2 and tail_idx 0 gives
    // 7.
    uint8_t* slot = desc->buf + dump_ring_phys_slot_offset(hdr, last);
    uint8_t* slot_end = slot + dump_ring_phys_slot_size(hdr, last);
    // dst equal to slot_end is accepted, because that is what a frame that ran full returns.
    if (dst < slot || dst > slot_end) {
      KVL_LOGC(&handle->cmn, "continuation outside the current slot, no records\n\n");
      return dst;
    }
    pos = dst;
    end = slot_end;
  }
  // A period of 0 counts as 1, which avoids a modulo by zero and gives each frame the keyframe
  // level.
  const uint32_t period = hdr->keyframe_period == 0u ? 1u : hdr->keyframe_period;
  const uint32_t t = hdr->tail_idx;
  // tail_idx has already moved past the slot in use, hence the step back by one. With period 4,
  // tail_idx 5 gives 8 % 4 = 0 and keyframe_level, while 6 gives 1 and dump_level. The 64-bit sum
  // cannot wrap, and a continuation reads the same tail_idx and so gets the same level.
  const uint32_t level = (uint64_t{t} + period - 1u) % period == 0u ? hdr->keyframe_level : hdr->dump_level;

  if ((dc & 1u) == 0u) {
    Writer w{handle, pos, end, level, kvllite_dump_group_of(tag), handle->calcdip_in_stat, handle->calcdip_in_aiseg};
    // Below the full level the large buffers stay out of the frame; the
    // copies say so with null pointers, the handle keeps its own.
    if (level != KVLLITE_DUMP_LEVEL_FULL) {
      w.stat_copy.kvlso = nullptr;
      w.aiseg_copy.labelmap = nullptr;
      w.aiseg_copy.cvmap_p = nullptr;
    }
    // The range check on tag matters here: 1 to 23 each belong to one of the four groups, whereas
    // KVLLITE_DUMP_GROUP_NONE has no row in kLists. A null pos ends the loop early and also skips
    // the controller records.
    for (const int* e = kLists[w.group][level_row(level)]; *e != kEnd && w.pos != nullptr; ++e) w.record(*e);
    pos = w.pos;
  }
  if (pos != nullptr) pos = controller_records(handle, pos, end, tag, level, dc);
  if (pos == nullptr) {
    KVL_LOGC(&handle->cmn, "dump frame stopped at the slot end\n\n");
    return const_cast<uint8_t*>(end);
  }
  // The terminator goes at pos and the same pos is returned, so a continuation puts its first
  // record over it.
  kvllite_dump_put_terminator(pos, end);
  return pos;
}
