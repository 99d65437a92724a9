/*
 * Runs the steps that come before a pass's main work: each pass maps its raw in and out pointer
 * tables onto one named view, picks a statistics parser by platform and chip, then calls the
 * adaptors in a fixed order over its own state slots. Later adaptors are handed records that
 * earlier ones fill, so the order carries data as well as control: statistics first, then AE and
 * pipe, then metering, then face detection. Init and calc share the same step runner and differ by
 * a flag. Filter state lives in the caller's state struct, and tagged tables say which bytes of it
 * are saved and restored as dumps. The dip3 pass is called once per scale and spreads its steps
 * over those calls, while dip2 works on one chip alone and the traw passes do nothing.
 */
#include "pipeline/preproc_stages.h"

#include <cstring>

#include "core/cmn.h"
#include "kvllite_if4.h"
#include "pipeline/autodispatch.h"
#include "pipeline/flow_info.h"
#include "pipeline/stage_sets.h"
#include "platform/log.h"
#include "prepro/aiseg.h"
#include "prepro/dbkey.h"
#include "prepro/lut.h"
#include "prepro/pipe.h"

namespace {

// ---- statistics variant per pass, platform and chip --------------------------
// One row per pass: the platform that selects isp8s first (0: none), then the
// chips that take isp9, then what every other chip takes.
struct stat_variant_row_t {
  // Tested before the chip list, so on a matching platform the chip no longer matters. Zero
  // switches the test off.
  uint32_t isp8s_platform;
  // A zero fills an unused place and is skipped by the lookup, so a chip id of 0 can't match it
  // and falls through to the last field.
  uint32_t isp9_chips[2];
  // The value none means that no parser is called and the statistics record keeps what it held.
  kvllite_stat_variant_t otherwise;
};
// The numeric value of the pass is the row index, so the rows must stand in the order of the pass
// enum. Moving a row would give a pass another pass's parser without any build error.
constexpr stat_variant_row_t kStatVariant[] = {
    /* dip0 */ {KVLLITE_PLATFORM_V6, {KVLLITE_CHIP_ID_HARRIER, 0u}, kvllite_stat_variant_t::none},
    /* dip1 */ {0u, {KVLLITE_CHIP_ID_HARRIER, 0u}, kvllite_stat_variant_t::isp8s},
    /* dip2 */ {0u, {KVLLITE_CHIP_ID_HARRIER, 0u}, kvllite_stat_variant_t::none},
    /* dip3 */ {KVLLITE_PLATFORM_V6, {KVLLITE_CHIP_ID_HARRIER, KVLLITE_CHIP_ID_MERLIN}, kvllite_stat_variant_t::none},
    /* p1_0 */ {0u, {KVLLITE_CHIP_ID_HARRIER, KVLLITE_CHIP_ID_MERLIN}, kvllite_stat_variant_t::isp8s},
    // dip3's init always writes the statistics defaults, without a platform test.
    /* dip3_init */ {0u, {KVLLITE_CHIP_ID_HARRIER, KVLLITE_CHIP_ID_MERLIN}, kvllite_stat_variant_t::isp8s},
};

bool is_chip(const kvllite_cmn_t* cmn, uint32_t chip) { return cmn->m_chip_id == chip; }

// Missing property info counts as level 0, not as switched off. The checks around the adaptors are
// skipped for negative levels alone, so they still run when the pointer is null.
int32_t ad_level(const kvllite_cmn_t* cmn) {
  return cmn->m_kvllite_prop_info != nullptr ? cmn->m_kvllite_prop_info->autodispatch_level : 0;
}

// ---- adaptor calls with the blocks of the stage table --------------------------
// Records of the out tables, by kind; the in-table items, by kind. Each pass
// maps its tables onto this view.
struct pre_view_t {
  // Upper-case members point to in-table items and lower-case ones to out-table records, so FD and
  // fd are different blocks. A pass sets the members its tables have; the rest stay null and reach
  // the adaptors as null entries.
  void* FLOW = nullptr;
  void* FD = nullptr;
  void* STAT = nullptr;
  void* AISEG = nullptr;
  void* AE = nullptr;
  void* AEPIPE = nullptr;
  void* LTMPIPE = nullptr;
  void* CROP = nullptr;
  void* LUT = nullptr;
  void* DB = nullptr;
  void* CUSTOM = nullptr;
  void* stat = nullptr;
  void* ae = nullptr;
  void* fd = nullptr;
  void* aiseg = nullptr;
  void* pipe = nullptr;
  void* metering = nullptr;
  void* common = nullptr;
  void* crop = nullptr;
  void* lut = nullptr;
  void* dbkey = nullptr;
};

using adaptor_fn = void (*)(kvllite_cmn_t*, void*, void**, void**, kvllite_flow_info_t*);

// This adaptor has no init call in any pass here, so its slot must already hold a usable state
// before the first calc.
void run_aiseg(kvllite_cmn_t* cmn, void* slot, const pre_view_t& v, kvllite_flow_info_t* flow) {
  void* in[1] = {v.AISEG};
  void* out[1] = {v.aiseg};
  kvllite_if4_aiseg_calc(cmn, slot, in, out, flow);
}

// Does nothing for the variant none: neither the slot nor the record is touched, and later steps
// are handed the record as it was.
void run_stat(kvllite_cmn_t* cmn, void* slot, const pre_view_t& v, kvllite_flow_info_t* flow,
              kvllite_stat_variant_t variant, bool init) {
  // The two parsers take their item and record in different slots.
  if (variant == kvllite_stat_variant_t::isp8s) {
    // The isp8s form has the item in slot 0 of four and the record in slot 0.
    void* in[4] = {v.STAT, nullptr, nullptr, nullptr};
    void* out[1] = {v.stat};
    (init ? kvllite_if4_stat_isp8s_init : kvllite_if4_stat_isp8s_calc)(cmn, slot, in, out, flow);
  } else if (variant == kvllite_stat_variant_t::isp9) {
    // The isp9 form has both one place further: item in slot 1 of five, record in slot 1 of two.
    // Slot 0 stays null in both tables.
    void* in[5] = {nullptr, v.STAT, nullptr, nullptr, nullptr};
    void* out[2] = {nullptr, v.stat};
    (init ? kvllite_if4_stat_isp9_init : kvllite_if4_stat_isp9_calc)(cmn, slot, in, out, flow);
  }
}

// The statistics init of p1_0: no state slot and no input block; it only
// writes the defaults of the statistics record.
void run_stat_defaults(kvllite_cmn_t* cmn, const pre_view_t& v, kvllite_flow_info_t* flow,
                       kvllite_stat_variant_t variant) {
  // The record sits at the same out index as in the calc tables: slot 1 for isp9, slot 0 for
  // isp8s. State and in table are passed as null, so just the record can receive anything.
  if (variant == kvllite_stat_variant_t::isp9) {
    void* o[2] = {nullptr, v.stat};
    kvllite_if4_stat_isp9_init(cmn, nullptr, nullptr, o, flow);
  } else if (variant == kvllite_stat_variant_t::isp8s) {
    void* o[1] = {v.stat};
    kvllite_if4_stat_isp8s_init(cmn, nullptr, nullptr, o, flow);
  }
}

// Wraps one item and one record into one-entry tables for the adaptors that need no other block:
// crop, AE and DB key. The tables live on the stack and end with the call.
void run_one(adaptor_fn fn, kvllite_cmn_t* cmn, void* slot, void* in_item, void* out_rec, kvllite_flow_info_t* flow) {
  void* in[1] = {in_item};
  void* out[1] = {out_rec};
  fn(cmn, slot, in, out, flow);
}

void run_pipe(adaptor_fn fn, kvllite_cmn_t* cmn, void* slot, const pre_view_t& v, kvllite_flow_info_t* flow,
              bool with_custom) {
  // The third entry is null when the step mask lacks the custom bit, even if the view has a CUSTOM
  // item. The dip2 and p1_0 passes run this way.
  void* in[3] = {v.AEPIPE, v.LTMPIPE, with_custom ? v.CUSTOM : nullptr};
  void* out[1] = {v.pipe};
  fn(cmn, slot, in, out, flow);
}

void run_metering(adaptor_fn fn, kvllite_cmn_t* cmn, void* slot, const pre_view_t& v, kvllite_flow_info_t* flow) {
  // The inputs here are out-table records, not raw items. AE, pipe and statistics therefore have
  // to be filled before metering, or it works on values left from an earlier frame.
  void* in[4] = {v.common, v.ae, v.pipe, v.stat};
  void* out[1] = {v.metering};
  fn(cmn, slot, in, out, flow);
}

void run_fd(adaptor_fn fn, kvllite_cmn_t* cmn, void* slot, const pre_view_t& v, kvllite_flow_info_t* flow) {
  // Mixes raw items with the finished AE, pipe, common and metering records, which is why this
  // step comes after metering. The position in the table tells the adaptor which block it gets, so
  // the order of the entries must not change.
  void* in[9] = {v.FD, v.AE, v.CROP, v.FLOW, v.ae, v.pipe, v.common, v.metering, v.STAT};
  void* out[1] = {v.fd};
  fn(cmn, slot, in, out, flow);
}

void run_lut(adaptor_fn fn, kvllite_cmn_t* cmn, void* slot, const pre_view_t& v, kvllite_flow_info_t* flow,
             bool p1) {
  // The item goes into one of two slots and the other is null: slot 0 in the frame passes, slot 1
  // in p1_0.
  void* in[2] = {p1 ? nullptr : v.LUT, p1 ? v.LUT : nullptr};
  void* out[1] = {v.lut};
  fn(cmn, slot, in, out, flow);
}

// The adaptor steps after the statistics, in the one order every pass runs
// them; a pass runs the steps it has, on its own slots.
enum pre_step_t : uint32_t {
  // The bit positions don't set the running order; the sequence of tests in run_steps does. The
  // last two bits are modifiers and do nothing unless the step they modify is set too.
  STEP_CROP = 1u << 0,
  STEP_AE = 1u << 1,
  STEP_PIPE = 1u << 2,
  STEP_METERING = 1u << 3,
  STEP_FD = 1u << 4,
  STEP_LUT = 1u << 5,
  STEP_DBKEY = 1u << 6,
  STEP_PIPE_CUSTOM = 1u << 7,  // the pipe block carries CUSTOM
  STEP_LUT_P1 = 1u << 8,       // the LUT block carries the calcp1 LUT in its second slot
};
// The part of the work that dip3 repeats once per frame group. It also serves as the base of the
// dip0 and dip1 sets.
constexpr uint32_t kFrameSteps = STEP_CROP | STEP_AE | STEP_PIPE | STEP_PIPE_CUSTOM | STEP_METERING;
constexpr uint32_t kDip0Steps = kFrameSteps | STEP_FD | STEP_LUT | STEP_DBKEY;
// Leaves out the custom, LUT and DB key bits, since the dip2 view fills none of those items.
constexpr uint32_t kDip2Steps = STEP_CROP | STEP_AE | STEP_PIPE | STEP_METERING | STEP_FD;
// No crop step: the p1_0 view has neither a crop item nor a crop record.
constexpr uint32_t kP1Steps = STEP_AE | STEP_PIPE | STEP_METERING | STEP_LUT | STEP_LUT_P1;

struct pre_slots_t {
  void* crop = nullptr;
  void* ae = nullptr;
  void* pipe = nullptr;
  void* metering = nullptr;
  void* fd = nullptr;
  void* lut = nullptr;
  void* dbkey = nullptr;
};
// Collects slot addresses from any pass state by testing at compile time which members it has. The
// ae, pipe and metering members are required, and a state without them doesn't build. A missing
// optional member leaves a null slot, so a pass's step mask must name steps whose slots its state
// really has.
template <typename S>
pre_slots_t slots_of(S* s) {
  pre_slots_t p;
  if constexpr (requires { s->crop; }) p.crop = &s->crop;
  p.ae = &s->ae;
  p.pipe = &s->pipe;
  p.metering = &s->metering;
  if constexpr (requires { s->fd; }) p.fd = &s->fd;
  if constexpr (requires { s->lut; }) p.lut = &s->lut;
  if constexpr (requires { s->dbkey; }) p.dbkey = &s->dbkey;
  return p;
}

// One call may run a whole pass or just some steps; dip1 and dip3 split their work over several
// calls. Within one call the order is fixed, but across calls the caller must keep it, for example
// metering before face detection.
void run_steps(kvllite_cmn_t* cmn, const pre_slots_t& p, const pre_view_t& v, kvllite_flow_info_t* flow, bool init,
               uint32_t steps) {
  if ((steps & STEP_CROP) != 0u) run_one(init ? kvllite_if4_crop_init : kvllite_if4_crop_calc, cmn, p.crop, v.CROP, v.crop, flow);
  if ((steps & STEP_AE) != 0u) run_one(init ? kvllite_if4_ae_init : kvllite_if4_ae_calc, cmn, p.ae, v.AE, v.ae, flow);
  if ((steps & STEP_PIPE) != 0u) {
    run_pipe(init ? kvllite_if4_pipe_init : kvllite_if4_pipe_calc, cmn, p.pipe, v, flow,
             (steps & STEP_PIPE_CUSTOM) != 0u);
  }
  if ((steps & STEP_METERING) != 0u) run_metering(init ? kvllite_init_metering : kvllite_calc_metering, cmn, p.metering, v, flow);
  if ((steps & STEP_FD) != 0u) run_fd(init ? kvllite_if4_fd_init : kvllite_if4_fd_calc, cmn, p.fd, v, flow);
  if ((steps & STEP_LUT) != 0u) {
    run_lut(init ? kvllite_if4_lut_init : kvllite_if4_lut_calc, cmn, p.lut, v, flow, (steps & STEP_LUT_P1) != 0u);
  }
  if ((steps & STEP_DBKEY) != 0u) run_one(init ? kvllite_if4_dbkey_init : kvllite_if4_dbkey_calc, cmn, p.dbkey, v.DB, v.dbkey, flow);
}

// Both tables are read without a null test on the tables themselves, so they must have all the
// slots named here. Single entries may be null as far as this function goes.
pre_view_t view_dip0(void** in, void** out) {
  pre_view_t v;
  v.FLOW = in[KVL_D0PI_FLOW];
  v.FD = in[KVL_D0PI_FD];
  v.STAT = in[KVL_D0PI_STAT];
  v.AISEG = in[KVL_D0PI_AISEG];
  v.AE = in[KVL_D0PI_AE];
  v.AEPIPE = in[KVL_D0PI_AEPIPE];
  v.LTMPIPE = in[KVL_D0PI_LTMPIPE];
  v.CROP = in[KVL_D0PI_CROP];
  v.LUT = in[KVL_D0PI_LUT];
  v.DB = in[KVL_D0PI_DB];
  v.CUSTOM = in[KVL_D0PI_CUSTOM];
  v.stat = out[KVL_D0PO_STAT];
  v.ae = out[KVL_D0PO_AE];
  v.fd = out[KVL_D0PO_FD];
  v.aiseg = out[KVL_D0PO_AISEG];
  v.pipe = out[KVL_D0PO_PIPE];
  v.metering = out[KVL_D0PO_METERING];
  v.common = out[KVL_D0PO_COMMON];
  v.crop = out[KVL_D0PO_CROP];
  v.lut = out[KVL_D0PO_LUT];
  v.dbkey = out[KVL_D0PO_DBKEY];
  return v;
}

pre_view_t view_dip3(void** in, void** out) {
  // The out table and the leading in slots match dip0, so its view is the base. Four items sit at
  // other indices in dip3's in table and are replaced below; until then those members hold
  // whatever the dip0 index pointed at, so none may be used before the four assignments.
  pre_view_t v = view_dip0(in, out);
  v.CUSTOM = in[KVL_D3PI_CUSTOM];
  v.CROP = in[KVL_D3PI_CROP];
  v.LUT = in[KVL_D3PI_LUT];
  v.DB = in[KVL_D3PI_DB];
  return v;
}

// FD, AISEG and LUT and their records stay null here, matching the steps that dip1 leaves out.
pre_view_t view_dip1(void** in, void** out) {
  pre_view_t v;
  v.FLOW = in[KVL_D1PI_FLOW];
  v.STAT = in[KVL_D1PI_STAT];
  v.AE = in[KVL_D1PI_AE];
  v.AEPIPE = in[KVL_D1PI_AEPIPE];
  v.LTMPIPE = in[KVL_D1PI_LTMPIPE];
  v.CUSTOM = in[KVL_D1PI_CUSTOM];
  v.CROP = in[KVL_D1PI_CROP];
  v.DB = in[KVL_D1PI_DB];
  v.stat = out[KVL_D1PO_STAT];
  v.ae = out[KVL_D1PO_AE];
  v.pipe = out[KVL_D1PO_PIPE];
  v.metering = out[KVL_D1PO_METERING];
  v.common = out[KVL_D1PO_COMMON];
  v.crop = out[KVL_D1PO_CROP];
  v.dbkey = out[KVL_D1PO_DBKEY];
  return v;
}

// CUSTOM, LUT and DB stay null; the LUT and DB key steps must not be added to the dip2 mask
// without filling them here.
pre_view_t view_dip2(void** in, void** out) {
  pre_view_t v;
  v.FLOW = in[KVL_D2PI_FLOW];
  v.STAT = in[KVL_D2PI_STAT];
  v.AE = in[KVL_D2PI_AE];
  v.AEPIPE = in[KVL_D2PI_AEPIPE];
  v.LTMPIPE = in[KVL_D2PI_LTMPIPE];
  v.FD = in[KVL_D2PI_FD];
  v.CROP = in[KVL_D2PI_CROP];
  v.AISEG = in[KVL_D2PI_AISEG];
  v.stat = out[KVL_D2PO_STAT];
  v.ae = out[KVL_D2PO_AE];
  v.pipe = out[KVL_D2PO_PIPE];
  v.metering = out[KVL_D2PO_METERING];
  v.common = out[KVL_D2PO_COMMON];
  v.fd = out[KVL_D2PO_FD];
  v.crop = out[KVL_D2PO_CROP];
  v.aiseg = out[KVL_D2PO_AISEG];
  return v;
}

// There is no STAT item, yet the statistics record is mapped: init writes defaults into it and
// metering takes it as an input.
pre_view_t view_p1(void** in, void** out) {
  pre_view_t v;
  v.AE = in[KVL_P1PI_AE];
  v.AEPIPE = in[KVL_P1PI_AEPIPE];
  v.LTMPIPE = in[KVL_P1PI_LTMPIPE];
  v.LUT = in[KVL_P1PI_LUT];
  v.stat = out[KVL_P1PO_STAT];
  v.ae = out[KVL_P1PO_AE];
  v.pipe = out[KVL_P1PO_PIPE];
  v.metering = out[KVL_P1PO_METERING];
  v.common = out[KVL_P1PO_COMMON];
  v.lut = out[KVL_P1PO_LUT];
  return v;
}

// The checks of dip0 and dip3 around the adaptors.
void ad_pre(kvllite_cmn_t* cmn, kvllite_ad_pass_t pass, const pre_view_t& v, const kvllite_flow_info_t* flow) {
  // Runs before the adaptors and looks at raw items alone. A null flow is passed on as a valid
  // pipe, with the flag 0.
  const int32_t level = ad_level(cmn);
  if (level < 0) return;
  kvllite_ad_pre_checks(cmn, pass, level, static_cast<const kvllite_if4_crop_t*>(v.CROP),
                        static_cast<const kvllite_if4_aiseg_t*>(v.AISEG), flow != nullptr ? flow->is_pipe_invalid : 0u,
                        static_cast<const kvllite_if4_ae_t*>(v.AE));
}

// Must come after metering, because it reads the full-level indices from the metering record. With
// a null record the indices are 0 and the statistics pointers null. If no parser ran in this call,
// the checks see the statistics record as it was left before.
void ad_post(kvllite_cmn_t* cmn, kvllite_ad_pass_t pass, const pre_view_t& v) {
  const int32_t level = ad_level(cmn);
  if (level < 0) return;
  const auto* met = static_cast<const kvllite_prepro_metering_t*>(v.metering);
  const auto* stat = static_cast<const kvllite_prepro_stat_t*>(v.stat);
  kvllite_ad_post_in_t in{};
  in.full_idx_low = met != nullptr ? met->full_lv_idx_low : 0;
  in.full_idx_high = met != nullptr ? met->full_lv_idx_high : 0;
  in.bce_apl = stat != nullptr ? stat->bce_apl : nullptr;
  in.bce_detail_hist = stat != nullptr ? stat->bce_detail_hist : nullptr;
  kvllite_ad_post_checks(cmn, pass, level, in);
}

// The variant none logs nothing, so a missing line in the log means the parser was skipped.
void log_stat_run(const kvllite_cmn_t* cmn, kvllite_stat_variant_t variant) {
  if (variant == kvllite_stat_variant_t::isp8s) {
    KVL_LOGC(cmn, "m_hw_platform:%d, run stat_isp8s.\n\n", static_cast<int>(cmn->m_hw_platform));
  } else if (variant == kvllite_stat_variant_t::isp9) {
    KVL_LOGC(cmn, "m_hw_platform:%d, run stat_isp9.\n\n", static_cast<int>(cmn->m_hw_platform));
  }
}

// ---- dump sets ---------------------------------------------------------------
using D0 = kvllite_dip0_preproc_state_t;
using D1 = kvllite_dip1_preproc_state_t;

// Bytes in one state word. Most slots put their first word into the main set and the rest into the
// DC set.
constexpr uint32_t kW = 4u;

// dip0 and dip3 (tag 18) sets over the dip0 layout.
constexpr kvllite_stage_rec_t kDip0Main[] = {
    {70, 0, offsetof(D0, lead), kW},
    {71, 0, offsetof(D0, aiseg), kW},
    {72, 0, offsetof(D0, stat), kW},
    {73, 0, offsetof(D0, ae), kW},
    {74, 0, offsetof(D0, fd), KVLLITE_PREPRO_FD_MAIN_BYTES},
    {75, 0, offsetof(D0, pipe), kW},
    {76, 0, offsetof(D0, metering), KVLLITE_PREPRO_METERING_MAIN_BYTES},
    {77, 0, offsetof(D0, crop), kW},
};
// Each row continues a row of the main set: its offset starts where the main part of that slot
// ends, and its tag is eight lower, so 70 pairs with 62 and 77 with 69. If a main row changes
// size, the matching row here must move by the same amount, or bytes are saved twice or not at
// all.
constexpr kvllite_stage_rec_t kDip0Dc[] = {
    {62, 0, offsetof(D0, lead) + kW, kW},
    {63, 0, offsetof(D0, aiseg) + kW, kW},
    {64, 0, offsetof(D0, stat) + kW, kW},
    {65, 0, offsetof(D0, ae) + kW, sizeof(kvllite_prepro_ae_state_t) - kW},
    {66, 0, offsetof(D0, fd) + KVLLITE_PREPRO_FD_MAIN_BYTES, KVLLITE_PREPRO_FD_DC_BYTES},
    {67, 0, offsetof(D0, pipe) + kW, kW},
    {68, 0, offsetof(D0, metering) + KVLLITE_PREPRO_METERING_MAIN_BYTES, kW},
    {69, 0, offsetof(D0, crop) + kW, sizeof(kvllite_prepro_crop_state_t) - kW},
};
// These totals tie the saved format to the state layout: a change in a slot's size stops the build
// here instead of silently changing the length of a dump.
static_assert(kvllite_stage_set_bytes(kDip0Main) == 1720u);
static_assert(kvllite_stage_set_bytes(kDip0Dc) == 5556u);

// dip1 sets, over the dip1 layout and (dip3 with tag 11) over the dip0 layout.
constexpr kvllite_stage_rec_t kDip1Main[] = {
    {72, 0, offsetof(D1, stat), kW},
    {73, 0, offsetof(D1, ae), kW},
    {75, 0, offsetof(D1, pipe), kW},
    {76, 0, offsetof(D1, metering), KVLLITE_PREPRO_METERING_MAIN_BYTES},
    {77, 0, offsetof(D1, crop), kW},
};
// The tags are those of the matching dip0 rows, but the offsets belong to dip1's own, shorter
// state, so the two tables can't replace each other.
constexpr kvllite_stage_rec_t kDip1Dc[] = {
    {64, 0, offsetof(D1, stat) + kW, kW},
    {65, 0, offsetof(D1, ae) + kW, sizeof(kvllite_prepro_ae_state_t) - kW},
    {67, 0, offsetof(D1, pipe) + kW, kW},
    {68, 0, offsetof(D1, metering) + KVLLITE_PREPRO_METERING_MAIN_BYTES, kW},
    {69, 0, offsetof(D1, crop) + kW, sizeof(kvllite_prepro_crop_state_t) - kW},
};
// Picks dip0 rows by position: 2, 3, 5, 6 and 7 are tags 72, 73, 75, 76 and 77, the same tags as
// the dip1 set but with dip0 offsets. Reordering the dip0 table changes the choice, and the size
// check below misses a swap of equal rows, such as positions 2 and 5.
constexpr kvllite_stage_rec_t kDip3AitmMain[] = {kDip0Main[2], kDip0Main[3], kDip0Main[5], kDip0Main[6], kDip0Main[7]};
constexpr kvllite_stage_rec_t kDip3AitmDc[] = {kDip0Dc[2], kDip0Dc[3], kDip0Dc[5], kDip0Dc[6], kDip0Dc[7]};
static_assert(kvllite_stage_set_bytes(kDip1Main) == 684u);
static_assert(kvllite_stage_set_bytes(kDip1Dc) == 5040u);
// Equal totals to the dip1 sets above show that both layouts save the same amount for these slots.
static_assert(kvllite_stage_set_bytes(kDip3AitmMain) == 684u);
static_assert(kvllite_stage_set_bytes(kDip3AitmDc) == 5040u);

constexpr kvllite_stage_sets_t kDip0Sets = kvllite_stage_sets(kDip0Main, kDip0Dc);
constexpr kvllite_stage_sets_t kDip1Sets = kvllite_stage_sets(kDip1Main, kDip1Dc);
constexpr kvllite_stage_sets_t kDip3AitmSets = kvllite_stage_sets(kDip3AitmMain, kDip3AitmDc);

// dip3 writes and counts the dip0 sets for tag 18 and the dip1 sets for 11.
const kvllite_stage_sets_t* dip3_sets(uint32_t controller_tag) {
  // An unknown tag gives null, and the callers then log it and write or count nothing.
  if (controller_tag == KVLLITE_CTRL_TAG_KVL1) return &kDip0Sets;
  return controller_tag == KVLLITE_CTRL_TAG_AITM1 ? &kDip3AitmSets : nullptr;
}

}  // namespace

// The first match wins: platform, then chips, then the fallback. For dip0 on the V6 platform a
// harrier chip gets isp8s, while on another platform it gets isp9 and a merlin chip gets none. For
// dip3 off V6, merlin gets isp9. The pass must be one that has a row.
kvllite_stat_variant_t kvllite_preproc_stat_variant(kvllite_pre_pass_t pass, uint32_t hw_platform,
                                                    uint32_t chip_id) {
  const stat_variant_row_t& row = kStatVariant[static_cast<uint32_t>(pass)];
  if (row.isp8s_platform != 0u && hw_platform == row.isp8s_platform) return kvllite_stat_variant_t::isp8s;
  for (uint32_t chip : row.isp9_chips) {
    if (chip != 0u && chip == chip_id) return kvllite_stat_variant_t::isp9;
  }
  return row.otherwise;
}

// ---- dip0 ----------------------------------------------------------------------
void kvllite_if4_alg4_dip0_preproc_init(kvllite_cmn_t* cmn, kvllite_dip0_preproc_state_t* s, void** in, void** out,
                                        kvllite_flow_info_t* flow) {
  const pre_view_t v = view_dip0(in, out);
  // Comes before the steps because metering's init is handed the statistics record. When the
  // variant is none, the record gets no defaults here.
  run_stat(cmn, &s->stat, v, flow,
           kvllite_preproc_stat_variant(kvllite_pre_pass_t::dip0, cmn->m_hw_platform, cmn->m_chip_id), true);
  run_steps(cmn, slots_of(s), v, flow, true, kDip0Steps);
}

void kvllite_if4_alg4_dip0_preproc_calc(kvllite_cmn_t* cmn, kvllite_dip0_preproc_state_t* s, void** in, void** out,
                                        kvllite_flow_info_t* flow) {
  const pre_view_t v = view_dip0(in, out);
  // The checks enclose the adaptors: this one sees the raw items, the one at the end sees the
  // finished records.
  ad_pre(cmn, kvllite_ad_pass_t::dip0, v, flow);
  run_aiseg(cmn, &s->aiseg, v, flow);
  // Chosen again on each call with the same inputs as in init, so both use the same parser as long
  // as platform and chip don't change.
  const kvllite_stat_variant_t variant =
      kvllite_preproc_stat_variant(kvllite_pre_pass_t::dip0, cmn->m_hw_platform, cmn->m_chip_id);
  log_stat_run(cmn, variant);
  run_stat(cmn, &s->stat, v, flow, variant, false);
  run_steps(cmn, slots_of(s), v, flow, false, kDip0Steps);
  ad_post(cmn, kvllite_ad_pass_t::dip0, v);
}

void kvllite_if4_alg4_dip0_preproc_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                 kvllite_dip0_preproc_state_t* s, uint32_t frame_len) {
  kvllite_stage_read_sets(__func__, KVLLITE_READER_STAGE, true, frame, header, frame_len, s, kDip0Sets);
}

uint8_t* kvllite_if4_alg4_dip0_preproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                     const kvllite_dip0_preproc_state_t* s, uint32_t level,
                                                     uint32_t dc) {
  return kvllite_stage_write_sets(pos, end, s, kDip0Sets, level, dc);
}

uint32_t kvllite_if4_alg4_dip0_preproc_get_dump_size(uint32_t level, uint32_t dc) {
  return kvllite_stage_sets_bytes(kDip0Sets, level, dc);
}

// ---- dip1 ----------------------------------------------------------------------
void kvllite_if4_alg4_dip1_preproc_init(kvllite_cmn_t* cmn, kvllite_dip1_preproc_state_t* s, void** in, void** out,
                                        kvllite_flow_info_t* flow) {
  const pre_view_t v = view_dip1(in, out);
  run_stat(cmn, &s->stat, v, flow,
           kvllite_preproc_stat_variant(kvllite_pre_pass_t::dip1, cmn->m_hw_platform, cmn->m_chip_id), true);
  run_steps(cmn, slots_of(s), v, flow, true, kFrameSteps | STEP_DBKEY);
}

void kvllite_if4_alg4_dip1_preproc_calc(kvllite_cmn_t* cmn, kvllite_dip1_preproc_state_t* s, void** in, void** out,
                                        kvllite_flow_info_t* flow) {
  const pre_view_t v = view_dip1(in, out);
  const kvllite_stat_variant_t variant =
      kvllite_preproc_stat_variant(kvllite_pre_pass_t::dip1, cmn->m_hw_platform, cmn->m_chip_id);
  // A plain else is enough for the log, since the dip1 row yields isp9 or isp8s and never none.
  if (variant == kvllite_stat_variant_t::isp9) {
    KVL_LOGC(cmn, "m_chip_id:%d, run stat_isp9.\n\n", static_cast<int>(cmn->m_chip_id));
  } else {
    KVL_LOGC(cmn, "m_chip_id:%d, run stat_isp8s.\n\n", static_cast<int>(cmn->m_chip_id));
  }
  run_stat(cmn, &s->stat, v, flow, variant, false);
  const pre_slots_t slots = slots_of(s);
  // Stops before metering so that the flow can be changed in between. These steps still see the
  // flow value the caller passed in.
  run_steps(cmn, slots, v, flow, false, STEP_CROP | STEP_AE | STEP_PIPE | STEP_PIPE_CUSTOM);
  // Metering restarts its filters on a first, capture or switch frame; the
  // rest of the pass then sees flow 2 whatever the decision was.
  if (flow != nullptr) {
    // Writes into the caller's flow struct. On an ordinary frame metering sees the normal flow and
    // the DB key step then sees reset; with the capture flag set both see reset. The caller finds
    // reset in the struct afterwards, so it must not rely on the value it put in.
    flow->flow_enum = (flow->is_1st_frame != 0u || flow->is_capture != 0u || flow->is_sat_1st_frame != 0u)
                          ? KVLLITE_FLOW_RESET
                          : KVLLITE_FLOW_NORMAL;
  }
  run_steps(cmn, slots, v, flow, false, STEP_METERING);
  if (flow != nullptr) flow->flow_enum = KVLLITE_FLOW_RESET;
  run_steps(cmn, slots, v, flow, false, STEP_DBKEY);
}

void kvllite_if4_alg4_dip1_preproc_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                 kvllite_dip1_preproc_state_t* s, uint32_t frame_len) {
  kvllite_stage_read_sets(__func__, KVLLITE_READER_STAGE, false, frame, header, frame_len, s, kDip1Sets);
}

uint8_t* kvllite_if4_alg4_dip1_preproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                     const kvllite_dip1_preproc_state_t* s, uint32_t level,
                                                     uint32_t dc) {
  return kvllite_stage_write_sets(pos, end, s, kDip1Sets, level, dc);
}

uint32_t kvllite_if4_alg4_dip1_preproc_get_dump_size(uint32_t level, uint32_t dc) {
  return kvllite_stage_sets_bytes(kDip1Sets, level, dc);
}

// ---- dip2 (harrier only) -------------------------------------------------------
void kvllite_if4_alg4_dip2_preproc_init(kvllite_cmn_t* cmn, kvllite_dip2_preproc_state_t* s, void** in, void** out,
                                        kvllite_flow_info_t* flow) {
  // Tested before the tables are read, so on other chips the pointers aren't touched and the out
  // records keep their contents.
  if (!is_chip(cmn, KVLLITE_CHIP_ID_HARRIER)) return;
  const pre_view_t v = view_dip2(in, out);
  // Passes isp9 directly, which is also what the variant table gives for dip2 on this chip.
  run_stat(cmn, &s->stat, v, flow, kvllite_stat_variant_t::isp9, true);
  run_steps(cmn, slots_of(s), v, flow, true, kDip2Steps);
}

void kvllite_if4_alg4_dip2_preproc_calc(kvllite_cmn_t* cmn, kvllite_dip2_preproc_state_t* s, void** in, void** out,
                                        kvllite_flow_info_t* flow) {
  if (!is_chip(cmn, KVLLITE_CHIP_ID_HARRIER)) return;
  const pre_view_t v = view_dip2(in, out);
  KVL_LOGC(cmn, "m_hw_platform:%d, run dip2 prepro.\n", static_cast<int>(cmn->m_hw_platform));
  run_aiseg(cmn, &s->aiseg, v, flow);
  run_stat(cmn, &s->stat, v, flow, kvllite_stat_variant_t::isp9, false);
  run_steps(cmn, slots_of(s), v, flow, false, kDip2Steps);
}

void kvllite_if4_alg4_dip2_preproc_get_dump_data(const uint8_t*, const kvllite_dump_header_t*,
                                                 kvllite_dip2_preproc_state_t*, uint32_t) {}

// Writes nothing and returns the position unchanged, in step with the size of 0 below, so a caller
// that sums sizes and then writes stays aligned.
uint8_t* kvllite_if4_alg4_dip2_preproc_set_dump_data(uint8_t* pos, const uint8_t*, const kvllite_dip2_preproc_state_t*,
                                                     uint32_t, uint32_t) {
  return pos;
}

uint32_t kvllite_if4_alg4_dip2_preproc_get_dump_size(uint32_t, uint32_t) { return 0u; }

// ---- dip3 ----------------------------------------------------------------------
void kvllite_if4_alg4_dip3_preproc_init(kvllite_cmn_t* cmn, kvllite_dip3_preproc_state_t* s, void** in, void** out,
                                        kvllite_flow_info_t* flow) {
  const pre_view_t v = view_dip3(in, out);
  // The init always writes the statistics defaults: harrier and merlin take
  // the isp9 form, every other chip the isp8s form.
  run_stat(cmn, &s->stat, v, flow,
           kvllite_preproc_stat_variant(kvllite_pre_pass_t::dip3_init, cmn->m_hw_platform, cmn->m_chip_id), true);
  run_steps(cmn, slots_of(s), v, flow, true, kDip0Steps);
}

void kvllite_if4_alg4_dip3_preproc_calc(kvllite_cmn_t* cmn, kvllite_dip3_preproc_state_t* s, void** in, void** out,
                                        kvllite_flow_info_t* flow) {
  const pre_view_t v = view_dip3(in, out);
  const pre_slots_t slots = slots_of(s);
  ad_pre(cmn, kvllite_ad_pass_t::dip3, v, flow);
  // Stands in for a null flow so that the conditions below can be read without further tests: both
  // outputs then count as not requested. The adaptors still get the original pointer, null
  // included.
  static const kvllite_flow_info_t zero{};
  const kvllite_flow_info_t& f = flow != nullptr ? *flow : zero;
  const bool calc_kvl = f.is_out_reg0_valid != 0u;
  // Used for the log line alone; no step below depends on it.
  const bool calc_aitmd = f.is_out_reg1_valid != 0u;
  KVL_LOGC(cmn, "preprocess, is_calcAITMD:%d, is_calcKVL:%d\n", calc_aitmd ? 1 : 0, calc_kvl ? 1 : 0);

  // When this group isn't due, its records aren't rewritten and the steps below use what the out
  // table still holds. The caller must therefore keep the table's records alive between the calls
  // of one frame.
  if (kvllite_dip3_frame_group_due(f)) {
    KVL_LOGC(cmn, "preprocess, once perframe, scale_index:%d, total_scale_no:%d\n", f.scale_index, f.total_scale_no);
    const kvllite_stat_variant_t variant =
        kvllite_preproc_stat_variant(kvllite_pre_pass_t::dip3, cmn->m_hw_platform, cmn->m_chip_id);
    run_stat(cmn, &s->stat, v, flow, variant, false);
    run_steps(cmn, slots, v, flow, false, kFrameSteps);
  }
  // With KVL requested, scale index 1 runs this group, and so does any index when the F0-only flag
  // is set. Index 3 without that flag skips it. Face detection comes first here and takes the AE,
  // pipe and metering records of the frame group, so that group has to stand above.
  if (calc_kvl && (f.scale_index == 1 || f.is_kvl_f0_only != 0u)) {
    KVL_LOGC(cmn, "preprocess, once perframe in F1, scale_index:%d, total_scale_no:%d\n", f.scale_index,
             f.total_scale_no);
    run_steps(cmn, slots, v, flow, false, STEP_FD);
    run_aiseg(cmn, &s->aiseg, v, flow);
    run_steps(cmn, slots, v, flow, false, STEP_DBKEY);
  }
  // Independent of the group above: a call with scale index 3 and the bottom-layer flag set runs
  // the LUT step but not face detection.
  if (f.is_bottom_layer_calckvl != 0u && calc_kvl) run_steps(cmn, slots, v, flow, false, STEP_LUT);
  if (calc_kvl) {
    KVL_LOGC(cmn, "preprocess, perscale perframe when calcKVL, scale_index:%d, total_scale_no:%d\n", f.scale_index,
             f.total_scale_no);
    // Repeated for each KVL scale because the crop step itself belongs to the frame group. Without
    // this copy, a scale that skips that group would leave an earlier layer's size in the record.
    kvllite_dip3_crop_fn_copy(static_cast<kvllite_prepro_crop_t*>(v.crop),
                              static_cast<const kvllite_if4_crop_t*>(v.CROP));
  }
  // Runs on every call, also when no group was due; the checks then see records from an earlier
  // call.
  ad_post(cmn, kvllite_ad_pass_t::dip3, v);
}

// Changes two words and leaves the rest of the record as it was. A null record or item makes it a
// no-op.
void kvllite_dip3_crop_fn_copy(kvllite_prepro_crop_t* crop, const kvllite_if4_crop_t* item) {
  if (crop == nullptr || item == nullptr) return;
  // Words 31 and 32 of the crop record carry the size of this call's layer.
  uint32_t words[sizeof(kvllite_prepro_crop_t) / 4];
  // Copies the record to a word array and back, which allows access by word index without casting
  // the struct pointer and breaking the aliasing rules. Word 31, for example, starts at byte 124.
  std::memcpy(words, crop, sizeof(words));
  words[KVLLITE_PREPRO_CROP_FN_WIDTH_WORD] = static_cast<uint32_t>(item->kvl_width_fn);
  words[KVLLITE_PREPRO_CROP_FN_HEIGHT_WORD] = static_cast<uint32_t>(item->kvl_height_fn);
  std::memcpy(crop, words, sizeof(words));
}

void kvllite_if4_alg4_dip3_preproc_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                 kvllite_dip3_preproc_state_t* s, uint32_t frame_len) {
  // There is no controller tag here, and none is needed: the tag 11 rows are copies of dip0 rows,
  // so this one table knows the place of any record that either choice writes.
  kvllite_stage_read_sets(__func__, KVLLITE_READER_STAGE, true, frame, header, frame_len, s, kDip0Sets);
}

uint8_t* kvllite_if4_alg4_dip3_preproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                     const kvllite_dip3_preproc_state_t* s, uint32_t level,
                                                     uint32_t dc, uint32_t controller_tag) {
  // An unsupported tag leaves the buffer untouched and returns the position as it came, matching
  // the size of 0 that the size function reports for it.
  if (const kvllite_stage_sets_t* sets = dip3_sets(controller_tag)) {
    return kvllite_stage_write_sets(pos, end, s, *sets, level, dc);
  }
  KVL_LOGS("unsupported controller_tag: %d\n", static_cast<int>(controller_tag));
  return pos;
}

// The tag is the second argument here but the last one in the write function. All are plain 32-bit
// integers, so swapped arguments compile without a warning.
uint32_t kvllite_if4_alg4_dip3_preproc_get_dump_size(uint32_t level, uint32_t controller_tag, uint32_t dc) {
  if (const kvllite_stage_sets_t* sets = dip3_sets(controller_tag)) return kvllite_stage_sets_bytes(*sets, level, dc);
  // The DC bit just selects the log text here; both branches end in the same result of 0.
  if ((dc & 1u) != 0u) {
    KVL_LOGS("[kvllite_if4_alg4_dip3_preproc_get_dump_size][dc] unsupported controller_tag: %d\n",
             static_cast<int>(controller_tag));
  } else {
    KVL_LOGS("[kvllite_if4_alg4_dip3_preproc_get_dump_size] unsupported controller_tag: %d\n",
             static_cast<int>(controller_tag));
  }
  return 0u;
}

// ---- p1_0 ----------------------------------------------------------------------
void kvllite_if4_alg4_p1_0_preproc_init(kvllite_cmn_t* cmn, kvllite_p1_0_preproc_state_t* s, void** in, void** out,
                                        kvllite_flow_info_t* flow) {
  const pre_view_t v = view_p1(in, out);
  // Only the statistics defaults: p1_0 parses no statistics.
  run_stat_defaults(cmn, v, flow,
                    kvllite_preproc_stat_variant(kvllite_pre_pass_t::p1_0, cmn->m_hw_platform, cmn->m_chip_id));
  // Runs after the defaults are written, since metering's init is handed that record.
  run_steps(cmn, slots_of(s), v, flow, true, kP1Steps);
}

void kvllite_if4_alg4_p1_0_preproc_calc(kvllite_cmn_t* cmn, kvllite_p1_0_preproc_state_t* s, void** in, void** out,
                                        kvllite_flow_info_t* flow) {
  const pre_view_t v = view_p1(in, out);
  // No statistics call here: metering keeps getting the record that init filled, so the same out
  // record must still be in place when calc runs.
  run_steps(cmn, slots_of(s), v, flow, false, kP1Steps);
}

// ---- traw0, traw1: empty -------------------------------------------------------
void kvllite_if4_alg4_traw0_preproc_init(kvllite_cmn_t*, kvllite_traw_preproc_state_t*, void**, void**,
                                         kvllite_flow_info_t*) {}
// Leaves state and tables alone, so nothing may expect records from the preprocessing of this
// pass.
void kvllite_if4_alg4_traw0_preproc_calc(kvllite_cmn_t*, kvllite_traw_preproc_state_t*, void**, void**,
                                         kvllite_flow_info_t*) {}
void kvllite_if4_alg4_traw0_preproc_get_dump_data(const uint8_t*, const kvllite_dump_header_t*,
                                                  kvllite_traw_preproc_state_t*, uint32_t) {}
// Returns the position unchanged, which agrees with the size of 0 below; if one of the two ever
// saves state, the other must change with it.
uint8_t* kvllite_if4_alg4_traw0_preproc_set_dump_data(uint8_t* pos, const uint8_t*, const kvllite_traw_preproc_state_t*,
                                                      uint32_t, uint32_t) {
  return pos;
}
uint32_t kvllite_if4_alg4_traw0_preproc_get_dump_size(uint32_t, uint32_t) { return 0u; }
void kvllite_if4_alg4_traw1_preproc_init(kvllite_cmn_t*, kvllite_traw_preproc_state_t*, void**, void**,
                                         kvllite_flow_info_t*) {}
void kvllite_if4_alg4_traw1_preproc_calc(kvllite_cmn_t*, kvllite_traw_preproc_state_t*, void**, void**,
                                         kvllite_flow_info_t*) {}
void kvllite_if4_alg4_traw1_preproc_get_dump_data(const uint8_t*, const kvllite_dump_header_t*,
                                                  kvllite_traw_preproc_state_t*, uint32_t) {}
// Follows the same rule as traw0: no bytes written and a size of 0.
uint8_t* kvllite_if4_alg4_traw1_preproc_set_dump_data(uint8_t* pos, const uint8_t*, const kvllite_traw_preproc_state_t*,
                                                      uint32_t, uint32_t) {
  return pos;
}
uint32_t kvllite_if4_alg4_traw1_preproc_get_dump_size(uint32_t, uint32_t) { return 0u; }
