// The dip0 pass against recording doubles: module order, layers, state
// slots, null slots, chip matrix, the controller's gate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump/debug_text.h"
#include "tests/pipeline_doubles/dip_fixture.h"

namespace {

using kvltest::DipItems;
using Names = std::vector<std::string>;

// Runs the dip0 controller's init and calc against doubles that record each call, then compares
// the record with the expected names, state addresses, null slots and flags. A test makes a
// CaptureLog first and a Dip0 second, because the CaptureLog constructor drops the cae watch that
// the Dip0 constructor sets. Dip0 wires the items, runs init and then empties the trace, so what
// is found there comes from calc; the init test builds its controller by hand to keep those calls.
// Tests then change items or the log level, and calc meets the new values through the same
// pointers.
struct Dip0 {
  DipItems items;
  decltype(kvltest::zeroed_block<kvllite_if4_dip0_controller_t>()) ctrl = kvltest::zeroed_block<kvllite_if4_dip0_controller_t>();
  explicit Dip0(uint32_t chip, uint32_t platform = KVLLITE_PLATFORM_V6) : items(chip, platform) {
    kvllite_if4_alg4_dip0_controller_init(&items.cmn, ctrl.get(), items.in, items.out);
    kvltrace::watch_cae(&ctrl->cae);
    kvltrace::clear();
  }
  void calc(uint32_t scale_index) {
    items.flow.cstm_scale_index = scale_index;
    kvllite_if4_alg4_dip0_controller_calc(&items.cmn, ctrl.get(), items.in, items.out);
  }
};

const Names kPre802 = {"kvllite_if4_aiseg_calc", "kvllite_if4_stat_isp8s_calc", "kvllite_if4_crop_calc",
                       "kvllite_if4_ae_calc",    "kvllite_if4_pipe_calc",       "kvllite_calc_metering",
                       "kvllite_if4_fd_calc",    "kvllite_if4_lut_calc",        "kvllite_if4_dbkey_calc"};
// One layer's six calls; the expected order lists this block twice, once per layer, so a call
// added to the layer belongs here once.
const Names kLayer = {"kvllite_calc_local_normal", "kvllite_calc_local_face", "kvllite_calc_curve_blend",
                      "kvllite_calc_local_spf",    "kvllite_calc_local_tpf",  "kvllite_calc_kcfus"};

Names concat(std::initializer_list<Names> parts) {
  Names all;
  for (const Names& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(Dip0Trace, OneCalcRunsEveryStepInOrderWithLayersAndSlots) {
  kvltest::CaptureLog log;
  Dip0 p(KVLLITE_CHIP_ID_OSPREY);
  p.calc(1);
  const Names want = concat({kPre802,
                             {"kvllite_calc_fwdwg", "kvllite_calc_cae", "kvllite_calc_kc_target", "kvllite_calc_kc_tpf"},
                             kLayer,
                             kLayer,
                             {"kvllite_calc_fwcsce10", "kvllite_if4_kvl_calc", "kvllite_if4_csmcpre_calc",
                              "kvllite_if4_csce10_calc", "kvllite_if4_exif_calc"}});
  ASSERT_EQ(kvltrace::names(), want);

  // Foreground first with is_bce_bg 0, then the background with 1; distinct
  // states per layer, one KC fusion slot for both.
  for (const std::string& m : kLayer) {
    // The second argument of find picks the occurrence, counted from 0: 0 is the foreground run of
    // this module, 1 the background run.
    const kvltrace::call_t* fg = kvltrace::find(m, 0);
    const kvltrace::call_t* bg = kvltrace::find(m, 1);
    ASSERT_NE(fg, nullptr);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(fg->is_bce_bg, 0u) << m;
    EXPECT_EQ(bg->is_bce_bg, 1u) << m;
    if (m == "kvllite_calc_kcfus") {
      EXPECT_EQ(fg->state, bg->state);
    } else {
      EXPECT_NE(fg->state, bg->state) << m;
    }
  }
  EXPECT_EQ(kvltrace::find("kvllite_calc_fwdwg")->is_bce_bg, 0u);
  // Read after calc has returned: the flag still holds the background's 1, while fwdwg, which ran
  // ahead of both layers, saw 0.
  EXPECT_EQ(p.ctrl->cae.is_bce_bg, 1u);
  EXPECT_EQ(kvltrace::find("kvllite_calc_fwdwg")->state, &p.ctrl->work.head.cg);
  EXPECT_EQ(kvltrace::find("kvllite_calc_local_tpf", 1)->state, &p.ctrl->work.tail.tpf[1]);

  // Null slots: every module block fully wired; the KVL fill's slot 15 and
  // the exif fill's KC fusion and CSCE20 slots stay empty in dip0.
  for (const auto& c : kvltrace::calls()) {
    // null_slots has bit n set when slot n of the block was null. The stat_isp8s value 0xE is
    // binary 1110, so slots 1 to 3 are null and slot 0 is filled; for csmcpre the value 1 marks
    // slot 0 itself.
    if (c.name == "kvllite_if4_kvl_calc") {
      EXPECT_EQ(c.null_slots, 1u << 15);
    } else if (c.name == "kvllite_if4_exif_calc") {
      EXPECT_EQ(c.null_slots, (1u << 12) | (1u << 13));
    } else if (c.name == "kvllite_if4_lut_calc") {
      EXPECT_EQ(c.null_slots, 1u << 1);
    } else if (c.name == "kvllite_if4_stat_isp8s_calc") {
      EXPECT_EQ(c.null_slots, 0xEu);
    } else if (c.name == "kvllite_if4_csmcpre_calc") {
      EXPECT_EQ(c.null_slots, 1u);
    } else {
      EXPECT_EQ(c.null_slots, 0u) << c.name;
    }
    EXPECT_EQ(c.flow_enum, p.ctrl->flow.flow_enum) << c.name;
  }
}

TEST(Dip0Trace, ChipMatrixOfTheCompanionBlocks) {
  struct row_t {
    uint32_t chip;
    bool csce10_fw, csce20, csmcpre, cskvlpre, csce10_fill;
  };
  // Harrier swaps both companions: csce20 in place of fwcsce10, and cskvlpre in place of csmcpre.
  // Kestrel runs neither fwcsce10 nor csce20, yet its csce10 fill is still expected.
  const row_t rows[] = {
      {KVLLITE_CHIP_ID_KESTREL, false, false, true, false, true},
      {KVLLITE_CHIP_ID_OSPREY, true, false, true, false, true},
      {KVLLITE_CHIP_ID_HARRIER, false, true, false, true, false},
  };
  for (const row_t& r : rows) {
    kvltest::CaptureLog log;
    Dip0 p(r.chip);
    p.calc(1);
    EXPECT_EQ(kvltrace::find("kvllite_calc_fwcsce10") != nullptr, r.csce10_fw) << r.chip;
    EXPECT_EQ(kvltrace::find("kvllite_calc_csce20_target") != nullptr, r.csce20) << r.chip;
    EXPECT_EQ(kvltrace::find("kvllite_if4_csmcpre_calc") != nullptr, r.csmcpre) << r.chip;
    EXPECT_EQ(kvltrace::find("kvllite_if4_cskvlpre_calc") != nullptr, r.cskvlpre) << r.chip;
    EXPECT_EQ(kvltrace::find("kvllite_if4_csce10_calc") != nullptr, r.csce10_fill) << r.chip;
  }
}

TEST(Dip0Trace, InitCallsTheModuleInitsInOrder) {
  kvltest::CaptureLog log;
  DipItems items(KVLLITE_CHIP_ID_HARRIER, KVLLITE_PLATFORM_V7);
  auto ctrl = kvltest::zeroed_block<kvllite_if4_dip0_controller_t>();
  kvllite_if4_alg4_dip0_controller_init(&items.cmn, ctrl.get(), items.in, items.out);
  // Inits go module by module, not layer by layer: normal, face, blend, spf and tpf come twice in
  // a row, once for each layer's state, while kcfus comes once because both layers share its slot.
  // Harrier gets the fwcsce10 init too, although the chip matrix expects no fwcsce10 calc for it.
  const Names want = {"kvllite_if4_stat_isp9_init", "kvllite_if4_crop_init", "kvllite_if4_ae_init",
                      "kvllite_if4_pipe_init", "kvllite_init_metering", "kvllite_if4_fd_init", "kvllite_if4_lut_init",
                      "kvllite_if4_dbkey_init", "kvllite_init_cae", "kvllite_init_kc_target", "kvllite_init_kc_tpf",
                      "kvllite_init_fwdwg", "kvllite_init_local_normal", "kvllite_init_local_normal",
                      "kvllite_init_local_face", "kvllite_init_local_face", "kvllite_init_curve_blend",
                      "kvllite_init_curve_blend", "kvllite_init_local_spf", "kvllite_init_local_spf",
                      "kvllite_init_local_tpf", "kvllite_init_local_tpf", "kvllite_init_kcfus", "kvllite_init_csce20",
                      "kvllite_init_fwcsce10"};
  EXPECT_EQ(kvltrace::names(), want);
  // The block came zeroed, so init itself must have stored the 2.
  EXPECT_EQ(ctrl->flow.flow_enum, 2u);
}

// kestrel or osprey on a platform other than 802: no statistics parser runs
// in init or calc, and the pass still runs.
TEST(Dip0Trace, NoStatisticsParserOffPlatform802) {
  kvltest::CaptureLog log;
  Dip0 p(KVLLITE_CHIP_ID_KESTREL, KVLLITE_PLATFORM_V7);
  p.calc(1);
  for (const auto& c : kvltrace::calls()) EXPECT_EQ(c.name.find("stat_isp"), std::string::npos) << c.name;
  EXPECT_NE(kvltrace::find("kvllite_calc_fwdwg"), nullptr);
  EXPECT_NE(kvltrace::find("kvllite_if4_kvl_calc"), nullptr);
}

// Sixteen combinations of four switches. With statistics present, the gate stays closed just for
// index 0 with both other switches off, so 7 of the 16 compute; without statistics none do. The
// KVL fill and the copy into prev are expected in every case, gate open or closed.
TEST(Dip0Trace, GateMatrixAndPreviousFrameRefill) {
  for (uint32_t idx = 0; idx < 2; ++idx) {
    for (uint32_t f0 = 0; f0 < 2; ++f0) {
      for (uint32_t sim = 0; sim < 2; ++sim) {
        for (uint32_t stat_null = 0; stat_null < 2; ++stat_null) {
          kvltest::CaptureLog log;
          Dip0 p(KVLLITE_CHIP_ID_OSPREY);
          p.items.cmn.is_kvl_f0_only = f0;
          p.items.cmn.sim_use_hint[KVLLITE_SIM_FW_F0_ON] = sim;
          p.items.set_stat(stat_null == 0u);
          // A different lv for each combination, from 100 to 115, ties prev to this frame's item:
          // index 1, f0 0, sim 1 and statistics present give 100 + 1 + 4 = 105.
          p.items.ae.lv = static_cast<int32_t>(100 + idx + 2 * f0 + 4 * sim + 8 * stat_null);
          p.calc(idx);
          const bool computes = (idx == 1u || f0 != 0u || sim == 1u) && stat_null == 0u;
          SCOPED_TRACE(testing::Message() << idx << f0 << sim << stat_null);
          EXPECT_EQ(kvltrace::find("kvllite_calc_fwdwg") != nullptr, computes);
          EXPECT_EQ(kvltrace::find("kvllite_if4_ae_calc") != nullptr, computes);
          EXPECT_NE(kvltrace::find("kvllite_if4_kvl_calc"), nullptr);
          EXPECT_EQ(p.ctrl->prev.lv, p.items.ae.lv);
        }
      }
    }
  }
}

TEST(Dip0Trace, ParameterLineAtLevelOneOnlyOnScaleIndexOne) {
  kvltest::CaptureLog log;
  Dip0 p(KVLLITE_CHIP_ID_OSPREY);
  kvllite_g_log_level.store(1u);
  p.calc(0);
  EXPECT_EQ(kvltest::count_lines("k9314 cam"), 0);
  p.calc(1);
  EXPECT_EQ(kvltest::count_lines("k9314 cam"), 1);
  EXPECT_EQ(kvltest::count_lines("kvlsbo: "), 0);
}

// The enable argument each call of the print callback got for the parameter line.
std::vector<int32_t> g_param_enables;
// Tests the format rather than the finished text, so the marker has to be a literal part of the
// format string. The callback is a plain function and can hold no state, hence the global vector.
int enable_print(int32_t enable, const char*, const char* format, ...) {
  if (std::string(format).find("k9314 cam") != std::string::npos) g_param_enables.push_back(enable);
  return 0;
}

TEST(Dip0Trace, ParameterLineEnableArgumentAndLogCopy) {
  kvltest::CaptureLog log;
  Dip0 p(KVLLITE_CHIP_ID_OSPREY);
  kvllite_log_install_print(enable_print);
  g_param_enables.clear();
  // Scale index 1: the callback decides by the level word; other layers are gated.
  const struct {
    // An empty list means the callback is not called for the line; {0} means it is called with
    // enable 0 and left to drop it. At the gate level index 0 gets through as well, with enable 1.
    uint32_t level, scale_index;
    std::vector<int32_t> enables;
  } cases[] = {{0u, 1u, {0}}, {1u, 1u, {1}}, {1u, 0u, {}}, {0u, 0u, {}}, {KVLLITE_LOG_LEVEL_GATE, 0u, {1}}};
  for (const auto& c : cases) {
    g_param_enables.clear();
    kvllite_g_log_level.store(c.level);
    p.calc(c.scale_index);
    EXPECT_EQ(g_param_enables, c.enables) << c.level << "/" << c.scale_index;
  }
  // A printed parameter line reaches the embedding program's log copy too.
  std::FILE* copy = std::tmpfile();
  ASSERT_NE(copy, nullptr);
  // enable_print writes nothing, so a line found in the copy was put there by the log itself.
  kvllite_dbg_streams_install(nullptr, nullptr, copy);
  kvllite_g_log_level.store(1u);
  p.calc(1);
  kvllite_g_log_level.store(0u);
  p.calc(1);  // enable 0: not printed, not copied
  // Detached before fclose, so the log keeps no pointer to a closed stream.
  kvllite_dbg_streams_install(nullptr, nullptr, nullptr);
  std::rewind(copy);
  std::string text;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, copy) != nullptr) text += buf;
  std::fclose(copy);
  size_t hits = 0;
  for (size_t at = text.find("k9314 cam"); at != std::string::npos; at = text.find("k9314 cam", at + 1)) ++hits;
  EXPECT_EQ(hits, 1u) << text;
}

}  // namespace
