/*
 * Ends each pass by turning its results into register words, and moves the state of those fills in
 * and out of dump frames. A calc function gathers pointers from the in and out tables into small
 * argument blocks and hands them, with a slot of the pass state, to the fill functions; the chip
 * id, the scale index and the buffers present decide which fills run. Where a pass writes EXIF
 * data, that step comes last, since it reads the gain record the KVL fill writes. The dump
 * functions share constant record tables that map record ids to offsets in the state, so writer,
 * reader and size stay in step.
 */
#include "pipeline/postproc_stages.h"

#include <cstring>
#include <iterator>

#include "core/cmn.h"
#include "kvllite_if4.h"
#include "pipeline/flow_info.h"
#include "pipeline/stage_sets.h"
#include "platform/log.h"
#include "regout/csce10_fill.h"
#include "regout/dwg_fill.h"
#include "regout/exif_if4.h"
#include "regout/kvl_image.h"
#include "regout/kvls_fill.h"
#include "regout/pre_fills.h"
#include "regout/rac_fill.h"
#include "regout/reg_field.h"

namespace {

// The host contract on register-buffer sizes covers every word the fills write.
constexpr uint32_t contract_kvl_words(uint32_t chip) {
  // A chip id that matches none of the three tests gets the Osprey size. A new chip row is thus
  // measured against Osprey until it has a branch of its own here.
  return chip == KVLLITE_CHIP_ID_KESTREL  ? KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_KESTREL
         : chip == KVLLITE_CHIP_ID_MERLIN ? KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN
         : chip == KVLLITE_CHIP_ID_HARRIER ? KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_HARRIER
                                           : KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_OSPREY;
}
// Runs at compile time through the static_assert below. One chip row whose image is longer than
// the promised minimum makes the build fail, so a fill cannot outgrow the host's buffer unnoticed.
constexpr bool kvl_contract_holds() {
  for (const kvllite_kvl_chip_row_t& r : KVLLITE_KVL_CHIP_ROWS) {
    if (r.image_words > contract_kvl_words(r.chip_id)) return false;
  }
  return true;
}
static_assert(kvl_contract_holds());
// The contract counts words and the dump copy counts bytes, hence the factor 4. The copy reads
// that many bytes of the image, so the smallest permitted Osprey buffer must be at least as long.
static_assert(KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_OSPREY * 4u >= KVLLITE_KVL_DUMP_COPY_BYTES);
static_assert(KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_MERLIN >= KVLLITE_DWG_IMAGE_WORDS);
static_assert(KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_OSPREY >= KVLLITE_DWG_IMAGE_WORDS_OSPREY);
static_assert(KVLLITE_IF4_RAC_IMAGE_MIN_WORDS >= KVLLITE_RAC_IMAGE_WORDS);
static_assert(KVLLITE_IF4_PRE_IMAGE_MIN_WORDS >= KVLLITE_CSMCPRE_IMAGE_WORDS);
// The Harrier pre buffer is checked against the CSKVLPRE image and the general one against
// CSMCPRE, matching the choice of fill by chip in the calc functions.
static_assert(KVLLITE_IF4_PRE_IMAGE_MIN_WORDS_HARRIER >= KVLLITE_CSKVLPRE_IMAGE_WORDS);
static_assert(KVLLITE_IF4_KVLS_IMAGE_MIN_WORDS >= KVLLITE_KVLS_IMAGE_WORDS);
static_assert(KVLLITE_IF4_SMPRE_IMAGE_MIN_WORDS >= KVLLITE_SMPRE_IMAGE_WORDS);

bool is_chip(const kvllite_cmn_t* cmn, uint32_t chip) { return cmn->m_chip_id == chip; }

// The descriptor is tested before it is read, so an empty out slot and a descriptor without a
// buffer both count as absent. Pass only slots that hold a kvllite_reg_out_t, as the cast cannot
// check the type.
bool reg_present(void* desc) {
  return desc != nullptr && static_cast<const kvllite_reg_out_t*>(desc)->reg != nullptr;
}

// A missing flow item counts as scale index 0, so the KVL fill gets a defined value.
uint32_t flow_scale_index(const void* flow_item) {
  return flow_item != nullptr ? static_cast<const kvllite_if4_calc_flow_t*>(flow_item)->cstm_scale_index : 0u;
}

// Slot positions of the dip0 and dip3 in tables: the same kinds, dip3 with the
// RAC result after the DWG result.
struct post_slots_t {
  uint32_t rac;  // KVL_D0QI_NUM when the pass has none
  uint32_t shift;
  // Translates a dip0 slot number to the table in use. Slots up to and including KVL_D0QI_DWG keep
  // their number and later ones move by shift. If DWG were slot 3, dip3 would keep 3 and turn 4
  // into 5, leaving 4 for the RAC result.
  uint32_t at(uint32_t dip0_slot) const { return dip0_slot > KVL_D0QI_DWG ? dip0_slot + shift : dip0_slot; }
};
constexpr post_slots_t kDip0Slots{KVL_D0QI_NUM, 0u};
constexpr post_slots_t kDip3Slots{KVLLITE_DIP3_POST_IN_RAC, 1u};

void* in_at(void** in, const post_slots_t& s, uint32_t dip0_slot) { return in[s.at(dip0_slot)]; }

// Maps the untyped in table to the typed inputs of the KVL fill. Each slot must hold the type it
// is cast to, since nothing verifies it. In the paired arrays index 0 is the FG entry and index 1
// the BG entry. Slots go through in_at, so the same code serves dip0 and dip3; reading in[]
// directly would pick the wrong entry for dip3 after the DWG slot.
kvllite_kvl_fill_in_t kvl_block(void** in, const post_slots_t& s) {
  kvllite_kvl_fill_in_t b{};
  b.scale_index = flow_scale_index(in_at(in, s, KVL_D0QI_FLOW_ITEM));
  b.in_kc_tpf = static_cast<const kvllite_kc_tpf_out_t*>(in_at(in, s, KVL_D0QI_KC_TPF));
  b.in_local_normal[0] = static_cast<const kvllite_local_normal_out_t*>(in_at(in, s, KVL_D0QI_NORMAL_FG));
  b.in_local_normal[1] = static_cast<const kvllite_local_normal_out_t*>(in_at(in, s, KVL_D0QI_NORMAL_BG));
  b.in_spf_result[0] = static_cast<const kvllite_bce_blk_curves_t*>(in_at(in, s, KVL_D0QI_SPF_FG));
  b.in_spf_result[1] = static_cast<const kvllite_bce_blk_curves_t*>(in_at(in, s, KVL_D0QI_SPF_BG));
  b.in_local_result[0] = static_cast<const kvllite_bce_blk_curves_t*>(in_at(in, s, KVL_D0QI_TPF_FG));
  b.in_local_result[1] = static_cast<const kvllite_bce_blk_curves_t*>(in_at(in, s, KVL_D0QI_TPF_BG));
  b.in_local_stat = static_cast<const kvllite_local_stat_t*>(in_at(in, s, KVL_D0QI_CAE_STAT));
  b.in_ae = static_cast<const kvllite_if4_ae_t*>(in_at(in, s, KVL_D0QI_AE_ITEM));
  b.in_db_key = static_cast<const kvllite_db_key_t*>(in_at(in, s, KVL_D0QI_DB_ITEM));
  b.in_pipe = static_cast<const kvllite_prepro_pipe_t*>(in_at(in, s, KVL_D0QI_PIPE));
  b.in_stat = static_cast<const kvllite_prepro_stat_t*>(in_at(in, s, KVL_D0QI_STAT));
  b.in_cae = static_cast<const kvllite_cae_out_t*>(in_at(in, s, KVL_D0QI_CAE));
  b.in_csce20_target = static_cast<const kvllite_csce20_target_t*>(in_at(in, s, KVL_D0QI_CSCE20));
  b.in_crop = static_cast<const kvllite_if4_crop_t*>(in_at(in, s, KVL_D0QI_CROP_ITEM));
  b.in_kcfus_bce_result[0] = static_cast<const kvllite_bce_blk_curves_t*>(in_at(in, s, KVL_D0QI_FUSED_FG));
  b.in_kcfus_bce_result[1] = static_cast<const kvllite_bce_blk_curves_t*>(in_at(in, s, KVL_D0QI_FUSED_BG));
  b.in_kcfus = static_cast<const kvllite_hwkc_t*>(in_at(in, s, KVL_D0QI_HWKC));
  return b;
}

// Only the pointers are gathered here, so the fill writes straight into the caller's records. The
// gain slot matters beyond this fill, because run_exif takes it as an input.
kvllite_kvl_fill_out_t kvl_out(void** out) {
  kvllite_kvl_fill_out_t o{};
  o.reg_out = static_cast<kvllite_reg_out_t*>(out[KVL_D0QO_KVLREG]);
  o.ctrl_gain = static_cast<kvllite_ctrl_gain_t*>(out[KVL_D0QO_GAIN]);
  o.cust_gain = static_cast<kvllite_cust_gain_t*>(out[KVL_D0QO_CUSTGAIN]);
  o.kvl_gain = static_cast<uint32_t*>(out[KVL_D0QO_KVLGAIN]);
  return o;
}

// The slot has two parts that are dumped separately: state goes into the main set and precheck
// into the dc set. Both are passed by address, so the fill works on what the next dump will save.
void run_kvl(kvllite_cmn_t* cmn, kvllite_kvl_fill_slot_t* slot, void** in, void** out, const post_slots_t& s,
             kvllite_flow_info_t* flow) {
  const kvllite_kvl_fill_in_t b = kvl_block(in, s);
  kvllite_kvl_fill_out_t o = kvl_out(out);
  kvllite_if4_kvl_calc(cmn, &slot->state, &slot->precheck, &b, &o, flow);
}

// The fill finds its arguments by position in these one-entry tables. The tables live only for the
// call, while slot points into the pass state and outlasts it.
void run_dwg(kvllite_cmn_t* cmn, uint32_t* slot, void* dwg, void* reg, kvllite_flow_info_t* flow) {
  void* const in[1] = {dwg};
  void* const o[1] = {reg};
  kvllite_if4_dwg_calc(cmn, slot, in, o, flow);
}

// The order inside the table is RAC result first, flow item second. Both are void pointers, so the
// compiler would accept them swapped.
void run_rac(kvllite_cmn_t* cmn, uint32_t* slot, void* rac, void* flow_item, void* reg, kvllite_flow_info_t* flow) {
  void* const in[2] = {rac, flow_item};
  void* const o[1] = {reg};
  kvllite_if4_rac_calc(cmn, slot, in, o, flow);
}

void run_csce10(kvllite_cmn_t* cmn, uint32_t* slot, void* result, void* reg, kvllite_flow_info_t* flow) {
  void* const in[1] = {result};
  void* const o[1] = {reg};
  kvllite_if4_csce10_calc(cmn, slot, in, o, flow);
}

// This fill gets no pass result, but it still receives a table with one null entry and not a null
// table.
void run_csmcpre(kvllite_cmn_t* cmn, uint32_t* slot, void* reg, kvllite_flow_info_t* flow) {
  void* const in[1] = {nullptr};
  void* const o[1] = {reg};
  kvllite_if4_csmcpre_calc(cmn, slot, in, o, flow);
}

void run_cskvlpre(kvllite_cmn_t* cmn, uint32_t* slot, void** in, const post_slots_t& s, void* reg,
                  kvllite_flow_info_t* flow) {
  void* const b[3] = {in_at(in, s, KVL_D0QI_CSCE20), in_at(in, s, KVL_D0QI_METERING), in_at(in, s, KVL_D0QI_AISEG)};
  void* const o[1] = {reg};
  kvllite_if4_cskvlpre_calc(cmn, slot, b, o, flow);
}

// Entry 10 is taken from the out table: it is the gain record that the KVL fill writes, so run_kvl
// has to come first in the same call. The other entries are pass inputs in the order the EXIF calc
// expects.
void run_exif(kvllite_cmn_t* cmn, uint32_t* slot, void** in, void** out, const post_slots_t& s, bool dip3,
              kvllite_flow_info_t* flow) {
  // dip0 leaves the KC fusion and CSCE20 slots empty.
  void* const b[14] = {in_at(in, s, KVL_D0QI_NORMAL_FG), in_at(in, s, KVL_D0QI_NORMAL_BG),
                       in_at(in, s, KVL_D0QI_FACE_FG),   in_at(in, s, KVL_D0QI_DWG),
                       in_at(in, s, KVL_D0QI_METERING),  in_at(in, s, KVL_D0QI_PIPE),
                       in_at(in, s, KVL_D0QI_KC_TARGET), in_at(in, s, KVL_D0QI_FD),
                       in_at(in, s, KVL_D0QI_CROP),      in_at(in, s, KVL_D0QI_DB_ITEM),
                       out[KVL_D0QO_GAIN],               in_at(in, s, KVL_D0QI_CAE),
                       dip3 ? in_at(in, s, KVL_D0QI_HWKC) : nullptr,
                       dip3 ? in_at(in, s, KVL_D0QI_CSCE20) : nullptr};
  void* const o[1] = {out[KVL_D0QO_EXIF]};
  kvllite_if4_exif_calc(cmn, slot, b, o, flow);
}

// ---- dump sets ---------------------------------------------------------------
using Q0 = kvllite_dip0_postproc_state_t;
using Q1 = kvllite_dip1_postproc_state_t;
using Q2 = kvllite_dip2_postproc_state_t;
using QT = kvllite_traw_postproc_state_t;
// Size of one state word in bytes. Each small slot is an array whose first word belongs to the
// main set and whose second, at offset kW, belongs to the dc set.
constexpr uint32_t kW = 4u;

// In a row the first number is the record id and the last two are the offset and length in the
// state. The KVL row starts at the slot itself, so the fill state must stay the first member of
// kvllite_kvl_fill_slot_t. The cskvlpre and exif slots have no row and are not dumped.
constexpr kvllite_stage_rec_t kDip0Main[] = {
    {109, 0, offsetof(Q0, kvl), sizeof(kvllite_kvl_fill_state_t)},
    {110, 0, offsetof(Q0, dwg), kW},
    {111, 0, offsetof(Q0, rac), kW},
    {112, 0, offsetof(Q0, csmcpre), kW},
    {113, 0, offsetof(Q0, csce10), kW},
};
// Each id is 6 below its main counterpart, for example 109 and 103 for KVL or 113 and 107 for
// CSCE10. The one-word rows point at the second word of the slot.
constexpr kvllite_stage_rec_t kDip0Dc[] = {
    {103, 0, offsetof(Q0, kvl) + offsetof(kvllite_kvl_fill_slot_t, precheck), sizeof(kvllite_kvl_bplu_precheck_t)},
    {104, 0, offsetof(Q0, dwg) + kW, kW},
    {105, 0, offsetof(Q0, rac) + kW, kW},
    {106, 0, offsetof(Q0, csmcpre) + kW, kW},
    {107, 0, offsetof(Q0, csce10) + kW, kW},
};
// Pins the size of the set in the frame. If the KVL fill state grows or a row is added, the build
// stops here, before frames of a different length can be written.
static_assert(kvllite_stage_set_bytes(kDip0Main) == 31192u);
static_assert(kvllite_stage_set_bytes(kDip0Dc) == 952u);
// dip3 with tag 11: the DWG and RAC words of the dip0 layout.
constexpr kvllite_stage_rec_t kDip3AitmMain[] = {kDip0Main[1], kDip0Main[2]};
// The rows are picked by position, 1 for DWG and 2 for RAC. A row inserted ahead of them in the
// dip0 tables would silently change what this set holds.
constexpr kvllite_stage_rec_t kDip3AitmDc[] = {kDip0Dc[1], kDip0Dc[2]};

constexpr kvllite_stage_rec_t kDip1Main[] = {{110, 0, offsetof(Q1, dwg), kW}, {111, 0, offsetof(Q1, rac), kW}};
constexpr kvllite_stage_rec_t kDip1Dc[] = {{104, 0, offsetof(Q1, dwg) + kW, kW}, {105, 0, offsetof(Q1, rac) + kW, kW}};
// Two one-word records hold 8 bytes of state but count as 32, so 24 bytes of the total are not
// state. Adding a row or widening a word breaks the check.
static_assert(kvllite_stage_set_bytes(kDip1Main) == 32u && kvllite_stage_set_bytes(kDip1Dc) == 32u);
// dip2 reads the dip1 words into its four leading words: 110, 104, 111, 105.
constexpr kvllite_stage_rec_t kDip2All[] = {{110, 0, offsetof(Q2, lead) + 0 * kW, kW},
                                            {104, 0, offsetof(Q2, lead) + 1 * kW, kW},
                                            {111, 0, offsetof(Q2, lead) + 2 * kW, kW},
                                            {105, 0, offsetof(Q2, lead) + 3 * kW, kW}};

// The main and dc ids of a traw slot differ by 3: 59 and 56 for kvls, 61 and 58 for smpre.
constexpr kvllite_stage_rec_t kTraw0Main[] = {{59, 0, offsetof(QT, kvls), kW}, {61, 0, offsetof(QT, smpre), kW}};
constexpr kvllite_stage_rec_t kTraw0Dc[] = {{56, 0, offsetof(QT, kvls) + kW, kW}, {58, 0, offsetof(QT, smpre) + kW, kW}};
// The kvls ids are the same as in traw0, but smpre has its own pair, 60 and 57. A traw1 reader
// therefore does not ask for the smpre records of a traw0 frame.
constexpr kvllite_stage_rec_t kTraw1Main[] = {{59, 0, offsetof(QT, kvls), kW}, {60, 0, offsetof(QT, smpre), kW}};
constexpr kvllite_stage_rec_t kTraw1Dc[] = {{56, 0, offsetof(QT, kvls) + kW, kW}, {57, 0, offsetof(QT, smpre) + kW, kW}};

constexpr kvllite_stage_sets_t kDip0Sets = kvllite_stage_sets(kDip0Main, kDip0Dc);
constexpr kvllite_stage_sets_t kDip1Sets = kvllite_stage_sets(kDip1Main, kDip1Dc);
constexpr kvllite_stage_sets_t kDip3AitmSets = kvllite_stage_sets(kDip3AitmMain, kDip3AitmDc);
constexpr kvllite_stage_sets_t kTraw0Sets = kvllite_stage_sets(kTraw0Main, kTraw0Dc);
constexpr kvllite_stage_sets_t kTraw1Sets = kvllite_stage_sets(kTraw1Main, kTraw1Dc);
// dip2 reads the dip1 words but has no sets to write.
constexpr kvllite_stage_sets_t kDip2Read{kDip2All, std::size(kDip2All), nullptr, 0};

// Returns null for a tag without a set, and both callers must test for it before they use the
// result. The pointer refers to a constant table, so nobody has to release it.
const kvllite_stage_sets_t* dip3_sets(uint32_t controller_tag) {
  if (controller_tag == KVLLITE_CTRL_TAG_KVL1) return &kDip0Sets;
  return controller_tag == KVLLITE_CTRL_TAG_AITM1 ? &kDip3AitmSets : nullptr;
}

// The traw stages write their dc pair at every level.
uint8_t* write_traw(uint8_t* pos, const uint8_t* end, const void* state, uint32_t level, uint32_t dc,
                    const kvllite_stage_sets_t& sets) {
  // Only bit 0 of dc is looked at, and it wins over level: dc 1 at level 0 writes the dc pair, and
  // the main pair is not added even at the full level.
  if ((dc & 1u) != 0u) return kvllite_stage_write_set(pos, end, state, sets.dc, sets.dc_n);
  return level == KVLLITE_DUMP_LEVEL_FULL ? kvllite_stage_write_set(pos, end, state, sets.main, sets.main_n) : pos;
}
// Has to follow the same branches as write_traw, or the announced size and the written bytes would
// differ. It measures the traw0 tables but answers for traw1 as well, which holds as long as the
// asserts below do.
constexpr uint32_t size_traw(uint32_t level, uint32_t dc) {
  if ((dc & 1u) != 0u) return kvllite_stage_set_bytes(kTraw0Dc);
  return level == KVLLITE_DUMP_LEVEL_FULL ? kvllite_stage_set_bytes(kTraw0Main) : 0u;
}
// The second half also fixes KVLLITE_DUMP_LEVEL_FULL at 2, since with another value size_traw(2,
// 0) would give 0.
static_assert(size_traw(0, 1) == 32u && size_traw(2, 0) == 32u);
// Lets traw1 use size_traw. A row added to only one of the traw pairs fails here or in the line
// above.
static_assert(kvllite_stage_set_bytes(kTraw1Dc) == 32u && kvllite_stage_set_bytes(kTraw1Main) == 32u);

}  // namespace

// Two curve points go into each register word, so word k takes points 2k and 2k + 1; word 3, for
// instance, takes points 6 and 7. The caller must supply a buffer of at least
// KVLLITE_IF4_TCY_REG_WORDS words, as no null or length check is made here.
void kvllite_p1_0_pack_tcy(uint32_t* reg, const uint32_t tcy_crv_buf[KVLLITE_TCY_POINTS]) {
  for (uint32_t k = 0; k < KVLLITE_IF4_TCY_REG_WORDS; ++k) {
    // The present register value is the starting point, so the fields are put into existing
    // contents and the buffer must hold readable words beforehand.
    uint32_t w = reg[k];
    w = kvllite_reg_put(w, KVLLITE_TCY_EVEN_LO, KVLLITE_TCY_FIELD_BITS, tcy_crv_buf[2 * k]);
    w = kvllite_reg_put(w, KVLLITE_TCY_ODD_LO, KVLLITE_TCY_FIELD_BITS, tcy_crv_buf[2 * k + 1]);
    reg[k] = w;
  }
}

// ---- dip0 ----------------------------------------------------------------------
void kvllite_if4_alg4_dip0_postproc_init(kvllite_cmn_t*, kvllite_dip0_postproc_state_t*, void**, void**,
                                         kvllite_flow_info_t*) {}

void kvllite_if4_alg4_dip0_postproc_calc(kvllite_cmn_t* cmn, kvllite_dip0_postproc_state_t* s, void** in, void** out,
                                         kvllite_flow_info_t* flow) {
  // The fill itself deals with a KVL buffer that is not there.
  run_kvl(cmn, &s->kvl, in, out, kDip0Slots, flow);
  // Harrier has its own pre fill and gets no CSCE10 fill. The other chips get CSMCPRE and CSCE10.
  // Both pre fills write through the same PREREG slot, so only one of them may run.
  if (is_chip(cmn, KVLLITE_CHIP_ID_HARRIER)) {
    run_cskvlpre(cmn, s->cskvlpre, in, kDip0Slots, out[KVL_D0QO_PREREG], flow);
  } else {
    run_csmcpre(cmn, s->csmcpre, out[KVL_D0QO_PREREG], flow);
    // Goes through the same register descriptor as the KVL fill above. Keep it after run_kvl,
    // because the later fill decides the value of a word that both write.
    run_csce10(cmn, s->csce10, in[KVL_D0QI_CSCE10], out[KVL_D0QO_KVLREG], flow);
  }
  // Must stay behind run_kvl, which has by now filled the gain record that is passed in. The flag
  // false leaves the KC fusion and CSCE20 entries null.
  run_exif(cmn, s->exif, in, out, kDip0Slots, false, flow);
}

void kvllite_if4_alg4_dip0_postproc_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                  kvllite_dip0_postproc_state_t* s, uint32_t frame_len) {
  // Reader, writer and size function name the same sets object, so a row added to the tables
  // reaches the three of them together.
  kvllite_stage_read_sets(__func__, KVLLITE_READER_STAGE, false, frame, header, frame_len, s, kDip0Sets);
}
uint8_t* kvllite_if4_alg4_dip0_postproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                      const kvllite_dip0_postproc_state_t* s, uint32_t level,
                                                      uint32_t dc) {
  return kvllite_stage_write_sets(pos, end, s, kDip0Sets, level, dc);
}
uint32_t kvllite_if4_alg4_dip0_postproc_get_dump_size(uint32_t level, uint32_t dc) {
  return kvllite_stage_sets_bytes(kDip0Sets, level, dc);
}

// ---- dip1 ----------------------------------------------------------------------
void kvllite_if4_alg4_dip1_postproc_init(kvllite_cmn_t*, kvllite_dip1_postproc_state_t*, void**, void**,
                                         kvllite_flow_info_t*) {}
// The two fills have separate slots and separate register outputs. Neither is guarded here, so a
// missing buffer is passed on to the fill, whereas dip3 tests for it first.
void kvllite_if4_alg4_dip1_postproc_calc(kvllite_cmn_t* cmn, kvllite_dip1_postproc_state_t* s, void** in, void** out,
                                         kvllite_flow_info_t* flow) {
  run_dwg(cmn, s->dwg, in[KVL_D1QI_DWG], out[KVL_D1QO_DWGREG], flow);
  run_rac(cmn, s->rac, in[KVL_D1QI_RAC], in[KVL_D1QI_FLOW_ITEM], out[KVL_D1QO_RACREG], flow);
}
void kvllite_if4_alg4_dip1_postproc_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                  kvllite_dip1_postproc_state_t* s, uint32_t frame_len) {
  kvllite_stage_read_sets(__func__, KVLLITE_READER_STAGE, false, frame, header, frame_len, s, kDip1Sets);
}
uint8_t* kvllite_if4_alg4_dip1_postproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                      const kvllite_dip1_postproc_state_t* s, uint32_t level,
                                                      uint32_t dc) {
  return kvllite_stage_write_sets(pos, end, s, kDip1Sets, level, dc);
}
uint32_t kvllite_if4_alg4_dip1_postproc_get_dump_size(uint32_t level, uint32_t dc) {
  return kvllite_stage_sets_bytes(kDip1Sets, level, dc);
}

// ---- dip2 ----------------------------------------------------------------------
void kvllite_if4_alg4_dip2_postproc_init(kvllite_cmn_t*, kvllite_dip2_postproc_state_t*, void**, void**,
                                         kvllite_flow_info_t*) {}
// Builds a reduced KVL input: the members not set below stay null from the value initialisation,
// as do the custom gain and KVL gain outputs. It cannot use kvl_block, because the dip2 tables
// have their own slot numbers.
void kvllite_if4_alg4_dip2_postproc_calc(kvllite_cmn_t* cmn, kvllite_dip2_postproc_state_t* s, void** in, void** out,
                                         kvllite_flow_info_t* flow) {
  kvllite_kvl_fill_in_t b{};
  b.scale_index = flow_scale_index(in[KVL_D2QI_FLOW_ITEM]);
  b.in_ae = static_cast<const kvllite_if4_ae_t*>(in[KVL_D2QI_AE_ITEM]);
  b.in_db_key = static_cast<const kvllite_db_key_t*>(in[KVL_D2QI_DB_ITEM]);
  b.in_csce20_target = static_cast<const kvllite_csce20_target_t*>(in[KVL_D2QI_CSCE20]);
  kvllite_kvl_fill_out_t o{};
  o.reg_out = static_cast<kvllite_reg_out_t*>(out[KVL_D2QO_KVLREG]);
  o.ctrl_gain = static_cast<kvllite_ctrl_gain_t*>(out[KVL_D2QO_GAIN]);
  kvllite_if4_kvl_calc(cmn, &s->kvl.state, &s->kvl.precheck, &b, &o, flow);
}
void kvllite_if4_alg4_dip2_postproc_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                  kvllite_dip2_postproc_state_t* s, uint32_t frame_len) {
  // Uses a read-only table that puts the four dip1 words in lead in the order DWG main, DWG dc,
  // RAC main, RAC dc.
  kvllite_stage_read_sets(__func__, KVLLITE_READER_STAGE, false, frame, header, frame_len, s, kDip2Read);
}
uint8_t* kvllite_if4_alg4_dip2_postproc_set_dump_data(uint8_t* pos, const uint8_t*,
                                                      const kvllite_dip2_postproc_state_t*, uint32_t, uint32_t) {
  // Handing pos back unchanged matches the size of 0 reported below. If one of the two starts to
  // count bytes, the other has to follow.
  return pos;
}
uint32_t kvllite_if4_alg4_dip2_postproc_get_dump_size(uint32_t, uint32_t) { return 0u; }

// ---- dip3 ----------------------------------------------------------------------
void kvllite_if4_alg4_dip3_postproc_init(kvllite_cmn_t*, kvllite_dip3_postproc_state_t*, void**, void**,
                                         kvllite_flow_info_t*) {}
void kvllite_if4_alg4_dip3_postproc_calc(kvllite_cmn_t* cmn, kvllite_dip3_postproc_state_t* s, void** in, void** out,
                                         kvllite_flow_info_t* flow) {
  // Taken from the flow info and not from the flow item that kvl_block reads. Without flow info
  // the value is 0, which passes the tests for at most 1 below.
  const int32_t scale_index = flow != nullptr ? flow->scale_index : 0;
  // Fills of buffers the host did not give are skipped here.
  if (reg_present(out[KVL_D0QO_DWGREG])) run_dwg(cmn, s->dwg, in[KVL_D0QI_DWG], out[KVL_D0QO_DWGREG], flow);
  if (reg_present(out[KVL_D0QO_RACREG])) {
    // The RAC result has no dip0 slot number, so it is read by its dip3 index directly. The flow
    // item does have one and must go through in_at to be shifted.
    run_rac(cmn, s->rac, in[KVLLITE_DIP3_POST_IN_RAC], in_at(in, kDip3Slots, KVL_D0QI_FLOW_ITEM),
            out[KVL_D0QO_RACREG], flow);
  }
  if (reg_present(out[KVL_D0QO_KVLREG])) {
    run_kvl(cmn, &s->kvl, in, out, kDip3Slots, flow);
    // At scale index 0 or 1 Osprey adds the CSCE10 fill; at index 2 the KVL fill above still runs,
    // but this one does not. It sits inside the buffer test because it writes to the same KVL
    // registers.
    if (scale_index <= 1 && is_chip(cmn, KVLLITE_CHIP_ID_OSPREY)) {
      run_csce10(cmn, s->csce10, in_at(in, kDip3Slots, KVL_D0QI_CSCE10), out[KVL_D0QO_KVLREG], flow);
    }
  }
  if (reg_present(out[KVL_D0QO_PREREG]) && scale_index <= 1) {
    // Chips other than Osprey and Harrier leave the pre buffer untouched here, unlike dip0, where
    // each chip but Harrier gets CSMCPRE.
    if (is_chip(cmn, KVLLITE_CHIP_ID_OSPREY)) {
      run_csmcpre(cmn, s->csmcpre, out[KVL_D0QO_PREREG], flow);
    } else if (is_chip(cmn, KVLLITE_CHIP_ID_HARRIER)) {
      run_cskvlpre(cmn, s->cskvlpre, in, kDip3Slots, out[KVL_D0QO_PREREG], flow);
    }
  }
  // Runs whichever register buffers are present. If the KVL fill was skipped above, the gain
  // record passed in holds what it held before this call.
  run_exif(cmn, s->exif, in, out, kDip3Slots, true, flow);
}
void kvllite_if4_alg4_dip3_postproc_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                  kvllite_dip3_postproc_state_t* s, uint32_t frame_len) {
  // The dip0 sets are a superset of the ones for the AITM1 tag, so one table serves both. Their
  // offsets are computed from the dip0 state, so the dip3 state must keep the listed members in
  // the same places.
  kvllite_stage_read_sets(__func__, KVLLITE_READER_STAGE, false, frame, header, frame_len, s, kDip0Sets);
}
uint8_t* kvllite_if4_alg4_dip3_postproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                      const kvllite_dip3_postproc_state_t* s, uint32_t level,
                                                      uint32_t dc, uint32_t controller_tag) {
  // The tag is resolved before anything is written, so an unsupported one leaves the buffer
  // untouched. That agrees with the 0 bytes which get_dump_size reports for it.
  if (const kvllite_stage_sets_t* sets = dip3_sets(controller_tag)) {
    return kvllite_stage_write_sets(pos, end, s, *sets, level, dc);
  }
  KVL_LOGS("unsupported controller_tag: %d\n", static_cast<int>(controller_tag));
  return pos;
}
uint32_t kvllite_if4_alg4_dip3_postproc_get_dump_size(uint32_t level, uint32_t controller_tag, uint32_t dc) {
  if (const kvllite_stage_sets_t* sets = dip3_sets(controller_tag)) return kvllite_stage_sets_bytes(*sets, level, dc);
  // Only the log text depends on dc here; the result is 0 in both cases.
  if ((dc & 1u) != 0u) {
    KVL_LOGS("[dc] unsupported controller_tag: %d\n", static_cast<int>(controller_tag));
  } else {
    KVL_LOGS("unsupported controller_tag: %d\n", static_cast<int>(controller_tag));
  }
  return 0u;
}

// ---- p1_0 ----------------------------------------------------------------------
void kvllite_if4_alg4_p1_0_postproc_init(kvllite_cmn_t* cmn, kvllite_p1_0_postproc_state_t* s, void** in, void**,
                                         kvllite_flow_info_t* flow) {
  // Uses the same input order as calc, KC_TPF and then CAE. The outputs are null because no curve
  // is produced yet; only the adaptor state in s is prepared.
  void* const b[2] = {in[KVL_P1QI_KC_TPF], in[KVL_P1QI_CAE]};
  void* const o[2] = {nullptr, nullptr};
  adaptor_tcy_init(cmn, &s->tcy, b, o, flow);
}

void kvllite_if4_alg4_p1_0_postproc_calc(kvllite_cmn_t* cmn, kvllite_p1_0_postproc_state_t* s, void** in, void** out,
                                         kvllite_flow_info_t* flow) {
  // Zeroed first, so a point the adaptor does not write is packed as 0 and not as leftover stack
  // contents.
  uint32_t tcy_crv_buf[KVLLITE_TCY_POINTS] = {};
  void* const b[2] = {in[KVL_P1QI_KC_TPF], in[KVL_P1QI_CAE]};
  void* const o[2] = {tcy_crv_buf, nullptr};
  // Comes before the register check on purpose of order: the adaptor and its state are run on each
  // call, even when there is no buffer to fill afterwards.
  adaptor_tcy_calc(cmn, &s->tcy, b, o, flow);
  const auto* item = static_cast<const kvllite_if4_p1_out_t*>(out[0]);
  uint32_t* reg = item != nullptr ? item->reg : nullptr;
  // Covers a missing out item as well as an item without a buffer. The function then logs and
  // returns, leaving the registers alone.
  if (reg == nullptr) {
    // The label depends on the chip only for Kestrel; other chips are logged under the Osprey
    // name.
    const char* name = is_chip(cmn, KVLLITE_CHIP_ID_KESTREL) ? "kvllite_if4_alg4_p1_0_postproc_calc_kestrel"
                                                             : "kvllite_if4_alg4_p1_0_postproc_calc_osprey";
    KVL_LOG("[%s][%u][%lu][%lu][%d] Error: reg0(%p) null or tcy_crv_buf(%p) null, not filling any value\n\n", name,
            static_cast<unsigned>(cmn->cam_id), static_cast<unsigned long>(cmn->user_id),
            static_cast<unsigned long>(cmn->mw_req_num), __LINE__, static_cast<void*>(reg),
            static_cast<void*>(tcy_crv_buf));
    return;
  }
  kvllite_p1_0_pack_tcy(reg, tcy_crv_buf);
}

// ---- traw0, traw1 ----------------------------------------------------------------
void kvllite_if4_alg4_traw0_postproc_init(kvllite_cmn_t*, kvllite_traw_postproc_state_t*, void**, void**,
                                          kvllite_flow_info_t*) {}
void kvllite_if4_alg4_traw0_postproc_calc(kvllite_cmn_t* cmn, kvllite_traw_postproc_state_t* s, void** in, void** out,
                                          kvllite_flow_info_t*) {
  // Aggregate initialisation goes by member order, crop before flow, so reordering the members of
  // kvllite_kvls_in_t would affect this line.
  const kvllite_kvls_in_t b{static_cast<const kvllite_if4_kvls_crop_t*>(in[KVL_T0QI_CROP]),
                            static_cast<const kvllite_if4_traw_flow_t*>(in[KVL_T0QI_FLOW])};
  kvllite_kvls_out_t o{static_cast<kvllite_reg_out_t*>(out[KVL_T0QO_KVLSREG]),
                       static_cast<kvllite_if4_traw_itune_out_t*>(out[KVL_T0QO_ITUNE])};
  // Only the kvls slot is handed on. The smpre slot of the shared traw state is not touched by
  // this calc, although the traw0 sets dump it.
  kvllite_if4_kvls_calc(cmn, s->kvls, &b, &o);
}
void kvllite_if4_alg4_traw0_postproc_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                   kvllite_traw_postproc_state_t* s, uint32_t frame_len) {
  kvllite_stage_read_sets(__func__, KVLLITE_READER_STAGE, false, frame, header, frame_len, s, kTraw0Sets);
}
uint8_t* kvllite_if4_alg4_traw0_postproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                       const kvllite_traw_postproc_state_t* s, uint32_t level,
                                                       uint32_t dc) {
  return write_traw(pos, end, s, level, dc, kTraw0Sets);
}
uint32_t kvllite_if4_alg4_traw0_postproc_get_dump_size(uint32_t level, uint32_t dc) { return size_traw(level, dc); }

void kvllite_if4_alg4_traw1_postproc_init(kvllite_cmn_t*, kvllite_traw_postproc_state_t*, void**, void**,
                                          kvllite_flow_info_t*) {}
// Takes nothing from the in table and passes a single null input. The fill works with the common
// record, the smpre slot of the state and the output descriptor.
void kvllite_if4_alg4_traw1_postproc_calc(kvllite_cmn_t* cmn, kvllite_traw_postproc_state_t* s, void**, void** out,
                                          kvllite_flow_info_t*) {
  void* const b[1] = {nullptr};
  void* const o[1] = {out[KVLLITE_TRAW1_POST_OUT_SMPRE]};
  kvllite_if4_smpre_calc(cmn, s->smpre, b, o, nullptr);
}
void kvllite_if4_alg4_traw1_postproc_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                   kvllite_traw_postproc_state_t* s, uint32_t frame_len) {
  kvllite_stage_read_sets(__func__, KVLLITE_READER_STAGE, false, frame, header, frame_len, s, kTraw1Sets);
}
uint8_t* kvllite_if4_alg4_traw1_postproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                       const kvllite_traw_postproc_state_t* s, uint32_t level,
                                                       uint32_t dc) {
  return write_traw(pos, end, s, level, dc, kTraw1Sets);
}
// Shares the size function with traw0, although its writer uses kTraw1Sets; the asserts beside
// size_traw keep the two equal.
uint32_t kvllite_if4_alg4_traw1_postproc_get_dump_size(uint32_t level, uint32_t dc) { return size_traw(level, dc); }
