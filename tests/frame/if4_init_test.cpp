/*
 * Drives the init, calc and delete calls of the dip, traw and p1 families, then reads the handle
 * behind a camera and user pair to see what they left there. The item lists point at the fixture's
 * flow and function records, so a test sets those records before the init call. The three families
 * share one handle per pair: their inits add references, their deletes drop them, and the last one
 * releases the handle. Some loops reset the pool so that a row starts with a fresh handle, while
 * others build on what the previous row left.
 */
#include "frame/if4_init.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/handle.h"
#include "frame/handle_pool.h"
#include "kvllite_if4.h"
#include "platform/log.h"
#include "support/if4_fixture.h"
#include "support/log_capture.h"

namespace {

class If4Init : public kvltest::If4Fixture {
 protected:
  // The returned list points into items_, so it stays valid until the next items() call or the end
  // of the test. The items hold the addresses of flow_ and fns_, not copies of them.
  kvllite_if4_item_list_t items() {
    items_ = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof flow_, &flow_},
              {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns_, &fns_}};
    return {static_cast<uint32_t>(items_.size()), items_.data()};
  }
  // Zero stands for no handle under this pair. Otherwise the handle's own idx leads to its slot in
  // g_handle_array, where the count is kept.
  static int32_t refs(uint32_t cam, uint64_t user) {
    kvllite_if4_handle* h = memory_select(cam, user);
    return h != nullptr ? g_handle_array[h->idx].ref_cnt : 0;
  }

 private:
  std::vector<kvllite_if4_item_t> items_;
};

TEST_F(If4Init, EmptyListGivesADefaultHandle) {
  // A zero count with a null array is a valid list, so what the handle holds afterwards comes from
  // defaults alone.
  const kvllite_if4_item_list_t none{0, nullptr};
  kvllite_if4_initdip(3, 5, &none);
  kvllite_if4_handle* h = memory_select(3, 5);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(refs(3, 5), 1);
  EXPECT_EQ(h->cmn.m_hw_platform, KVLLITE_PLATFORM_V5);
  EXPECT_EQ(h->cmn.m_chip_id, 0u);
  EXPECT_EQ(h->cmn.m_dip_flow_mode, KVLLITE_DIP_FLOW_MODE_DIP3);
  EXPECT_EQ(h->cmn.mw_req_num, KVLLITE_REQ_NUM_NONE);
  EXPECT_EQ(h->cmn.cb_ver, KVLLITE_REVISION);
  EXPECT_EQ(h->crossbuild_version, KVLLITE_REVISION);
  // The count of 33 goes with the V5 default; the v6 and v7 platforms in a later test use 17.
  EXPECT_EQ(h->cmn.m_hw_related.knot_count, 33u);
  // This and the next pointers lead into the same handle, so a byte copy of a handle would still
  // point at the members of the old one.
  EXPECT_EQ(h->cmn.p_param_using_flow, &h->param_flow);
  EXPECT_EQ(h->cmn.p_param_using_local, &h->param_local);
  EXPECT_EQ(h->cmn.p_common_param, h->p_common_param_default);
  EXPECT_EQ(h->cmn.m_kvllite_prop_info, &h->kvllite_prop_info);
  EXPECT_NE(h->cmn.get_prop, nullptr);  // the platform default
  // The dip tables point at the item places.
  EXPECT_EQ(h->dip0_in[2], &h->calcdip_in_flow);
  EXPECT_EQ(h->dip0_out[2], &h->calcdip_out_kvlreg);
  // A slot without a place holds null, so code that walks these tables has to expect gaps.
  EXPECT_EQ(h->dip1_out[0], nullptr);
  EXPECT_EQ(h->dip2_out[1], &h->calcdip_out_kvlreg);
  EXPECT_EQ(h->dip3_in[11], &h->calcdip_in_dbg0);
}

TEST_F(If4Init, ChipChoosesFlowModeAndBlocks) {
  struct Case {
    uint32_t chip;
    uint32_t mode;
  };
  // The row with chip 0 covers an id that names no chip: it falls to DIP3, as the empty list does.
  const Case cases[] = {{KVLLITE_CHIP_ID_KESTREL, KVLLITE_DIP_FLOW_MODE_DIP012},
                        {KVLLITE_CHIP_ID_OSPREY, KVLLITE_DIP_FLOW_MODE_DIP012},
                        {KVLLITE_CHIP_ID_MERLIN, KVLLITE_DIP_FLOW_MODE_DIP3},
                        {KVLLITE_CHIP_ID_HARRIER, KVLLITE_DIP_FLOW_MODE_DIP3},
                        {0u, KVLLITE_DIP_FLOW_MODE_DIP3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    // Without the reset the next init would find the handle of the previous row and only add a
    // reference, so blocks of the other flow mode could still be there.
    kvllite_pool_reset();
    flow_.chip_id = c.chip;
    const kvllite_if4_item_list_t in = items();
    kvllite_if4_initdip(0, 5, &in);
    kvllite_if4_handle* h = memory_select(0, 5);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->cmn.m_dip_flow_mode, c.mode);
    const bool dip012 = c.mode == KVLLITE_DIP_FLOW_MODE_DIP012;
    // Comparing two booleans checks both directions at once: in DIP012 mode the first three blocks
    // exist and the dip3 block does not, and in DIP3 mode it is the other way round.
    EXPECT_EQ(h->p_dip0_ctrl != nullptr, dip012);
    EXPECT_EQ(h->p_dip1_ctrl != nullptr, dip012);
    EXPECT_EQ(h->p_dip2_ctrl != nullptr, dip012);
    EXPECT_EQ(h->p_dip3_ctrl != nullptr, !dip012);
  }
}

TEST_F(If4Init, DelayPropertyDefersTheControllersToTheFirstCalc) {
  struct Case {
    const char* delay;
    uint64_t user;
    bool deferred;
  };
  // The property acts together with the user id: "0" defers for user 0 but not for user 5, "2"
  // defers for user 5, and "1" does not defer even for user 0.
  const Case cases[] = {{"0", 0, true}, {"0", 5, false}, {"2", 5, true}, {"1", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.delay) + " user " + std::to_string(c.user));
    kvllite_pool_reset();
    kvllite_if4_family_reset();
    // The property has to be in place before the inits below, because they decide whether the
    // blocks are allocated at once.
    kvltest::set_prop("vendor.debug.kvl.delay.data.malloc", c.delay);
    kvltest::clear_lines();
    const kvllite_if4_item_list_t in = items();
    kvllite_if4_initdip(0, c.user, &in);
    kvllite_if4_initp1(0, c.user, &in);
    kvllite_if4_handle* h = memory_select(0, c.user);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->p_dip3_ctrl == nullptr, c.deferred);
    EXPECT_EQ(h->p_p1_ctrl == nullptr, c.deferred);
    // Two inits run in a row of the table, dip and p1, so a deferred row logs the line twice.
    EXPECT_EQ(kvltest::count_lines("core data later malloc"), c.deferred ? 2 : 0);
    // The first calc of each family brings the blocks in.
    kvllite_if4_calcdip(0, c.user, nullptr, nullptr, nullptr);
    kvllite_if4_calcp1(0, c.user, nullptr, nullptr, nullptr);
    EXPECT_NE(h->p_dip3_ctrl, nullptr);
    EXPECT_NE(h->p_p1_ctrl, nullptr);
  }
}

TEST_F(If4Init, SecondInitReReferencesTheHandle) {
  const kvllite_if4_item_list_t in = items();
  kvllite_if4_initdip(1, 9, &in);
  kvllite_if4_handle* h = memory_select(1, 9);
  ASSERT_NE(h, nullptr);
  // Kept to show below that the second init neither frees nor replaces the controller block.
  kvllite_if4_dip3_controller_t* block = h->p_dip3_ctrl;
  ASSERT_NE(block, nullptr);
  h->calcdip_in_flow.mw_req_num = 77;  // the handle is not cleared
  kvllite_if4_initdip(1, 9, &in);
  EXPECT_EQ(memory_select(1, 9), h);
  EXPECT_EQ(refs(1, 9), 2);
  EXPECT_EQ(h->p_dip3_ctrl, block);
  EXPECT_EQ(h->calcdip_in_flow.mw_req_num, 77u);
  // The dip family counts its own references beside the total of the handle; both reach 2 here
  // because no other family has inited.
  EXPECT_EQ(kvllite_if4_family_refs(h, kvllite_if4_family_t::dip), 2u);
}

TEST_F(If4Init, PlatformTextChoosesTheHardwareKnots) {
  struct Case {
    const char* platform;
    uint32_t code, knots, x_step, y_step;
    const char* line;
  };
  // Knot count and step belong together: 32 steps of 8 or 16 steps of 16 both end at x 256, and 32
  // steps of 128 or 16 steps of 256 both end at y 4096. The unknown text "v9" and a null text give
  // the same result as "v5".
  const Case cases[] = {{"v5", 800, 33, 8, 128, "set 8 hw_related register"},
                        {"v6", 802, 17, 16, 256, "set 8s/9 hw_related register"},
                        {"v7", 900, 17, 16, 256, "set 8s/9 hw_related register"},
                        {"v9", 800, 33, 8, 128, "set 8 hw_related register"},
                        {nullptr, 800, 33, 8, 128, "set 8 hw_related register"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform != nullptr ? c.platform : "null");
    kvllite_pool_reset();
    kvllite_if4_family_reset();
    kvllite_log_install_print(kvltest::capture_print);  // the knots are set before the host's print
    kvltest::clear_lines();
    flow_.platform = c.platform;
    const kvllite_if4_item_list_t in = items();
    kvllite_if4_inittraw(0, 5, &in);
    kvllite_if4_handle* h = memory_select(0, 5);
    ASSERT_NE(h, nullptr);
    const kvllite_hw_related_t& hw = h->cmn.m_hw_related;
    EXPECT_EQ(h->cmn.m_hw_platform, c.code);
    EXPECT_EQ(hw.first, 129u);
    EXPECT_EQ(hw.knot_count, c.knots);
    EXPECT_EQ(hw.x[1], c.x_step);
    EXPECT_EQ(hw.y[1], c.y_step);
    EXPECT_EQ(hw.x[c.knots - 1], 256u);
    EXPECT_EQ(hw.y[c.knots - 1], 4096u);
    EXPECT_EQ(hw.last0, 17u);
    EXPECT_EQ(hw.last1, 17u);
    EXPECT_EQ(kvltest::count_lines(c.line), 1) << kvltest::dump_lines();
  }
  // 17 knots leave knots 17..32 of an earlier 33-knot init as they were
  // (v5: x = 8k, y = 128k).
  flow_.platform = "v7";
  // The pool is not reset here, so this init works on the handle of the last row, whose null
  // platform wrote 33 knots.
  const kvllite_if4_item_list_t in = items();
  kvllite_if4_inittraw(0, 5, &in);
  const kvllite_hw_related_t& hw = memory_select(0, 5)->cmn.m_hw_related;
  EXPECT_EQ(hw.knot_count, 17u);
  // Knot 16 was 8 * 16 = 128 after the 33-knot init, so 256 shows that it was rewritten as the
  // last of the 17.
  EXPECT_EQ(hw.x[16], 256u);
  // Knot 20 lies past the new count and still has the old spacing: 8 * 20 = 160 here and 128 * 20
  // = 2560 for y.
  EXPECT_EQ(hw.x[20], 160u);
  EXPECT_EQ(hw.y[20], 2560u);
  EXPECT_EQ(hw.y[32], 4096u);
}

TEST_F(If4Init, InfoPrintTakesOverOnlyWithToneLogEnable2) {
  struct Case {
    const char* enable;
    kvllite_print_fn logd;
    kvllite_print_fn want;
    const char* test_line;
  };
  // Without logd the print already installed (the previous case's) stays.
  const Case cases[] = {{"2", kvltest::capture_print, kvltest::capture_info_print, "logi print test"},
                        {"1", kvltest::capture_print, kvltest::capture_print, "logd print test"},
                        {"1", nullptr, kvltest::capture_print, "logd print test"}};
  // The rows depend on their order and share one handle. The second row puts capture_print back
  // after the info print of the first, and the third, with a null logd, expects to find it still
  // installed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enable);
    kvltest::set_prop("vendor.debug.tone.log.enable", c.enable);
    kvltest::clear_lines();
    fns_.logd = c.logd;
    fns_.logi = kvltest::capture_info_print;
    const kvllite_if4_item_list_t in = items();
    kvllite_if4_initdip(0, 5, &in);
    // Both callback tables and the function slots in the handle must agree, otherwise parts of the
    // library would print through different functions.
    EXPECT_EQ(kvllite_platform_cb_table.print.load(), c.want);
    EXPECT_EQ(aeutil_platform_cb_table.print.load(), c.want);
    kvllite_if4_handle* h = memory_select(0, 5);
    EXPECT_EQ(h->cmn.log_fn[0], c.want);
    EXPECT_EQ(h->cmn.log_fn[3], c.want);
    EXPECT_EQ(kvltest::count_lines(c.test_line), 1);
  }
}

TEST_F(If4Init, ShortFlowItemKeepsTheEarlierLoadType) {
  flow_.load_type = 4;
  kvllite_if4_item_list_t in = items();
  kvllite_if4_initdip(0, 5, &in);
  // The item below claims 12 bytes: 8 for the platform pointer and 4 for the chip id. The load
  // type 9 starts at byte 12, so it is not taken and the earlier 4 stays.
  kvllite_if4_init_flow_t second{"v5", KVLLITE_CHIP_ID_OSPREY, 9};
  kvllite_if4_item_t item{KVLLITE_IF4_INITDIP_IN_FLOW, 12, &second};
  const kvllite_if4_item_list_t in2{1, &item};
  kvltest::clear_lines();
  kvllite_if4_initdip(0, 5, &in2);
  kvllite_if4_handle* h = memory_select(0, 5);
  EXPECT_EQ(h->cmn.m_chip_id, KVLLITE_CHIP_ID_OSPREY);
  EXPECT_EQ(h->cmn.m_load_type, 4u);
  EXPECT_EQ(h->cmn.m_hw_platform, KVLLITE_PLATFORM_V5);
  EXPECT_STREQ(h->cmn.m_msg_text, "item mismatch, type:0, size:12/16\n");
  EXPECT_TRUE(kvltest::has_line("item mismatch, type:0, size:12/16"));
}

TEST_F(If4Init, CallsOfAFamilyThatNeverInitedTouchNothing) {
  const kvllite_if4_item_list_t in = items();
  kvllite_if4_initdip(0, 5, &in);
  kvllite_if4_handle* h = memory_select(0, 5);
  ASSERT_NE(h, nullptr);

  kvllite_if4_traw_flow_t tflow{};
  // A value the handle does not hold, so a copy made by the refused calc would show up in
  // calctraw_in_flow.
  tflow.mw_req_num = 99;
  kvllite_if4_item_t titem{KVLLITE_IF4_CALCTRAW_IN_FLOW, sizeof tflow, &tflow};
  const kvllite_if4_item_list_t tin{1, &titem};
  kvltest::clear_lines();
  kvllite_if4_calctraw(0, 5, &tin, nullptr, nullptr);
  kvllite_if4_calcp1(0, 5, &tin, nullptr, nullptr);
  // One line from the traw calc and one from the p1 calc; a handle that exists through the dip
  // init is not enough for them.
  EXPECT_EQ(kvltest::count_lines("algo data invalid, cam_id:0"), 2);
  EXPECT_EQ(h->calctraw_in_flow.mw_req_num, 0u);
  EXPECT_EQ(h->cmn.mw_req_num, KVLLITE_REQ_NUM_NONE);

  kvllite_if4_deletep1(0, 5);
  kvllite_if4_deletetraw(0, 5);
  // A delete from a family without an init must not consume a reference that belongs to another
  // family, or the handle would vanish under dip.
  EXPECT_EQ(refs(0, 5), 1) << "the dip reference stays";
  EXPECT_NE(h->p_dip3_ctrl, nullptr);
  kvllite_if4_deletedip(0, 5);
  EXPECT_EQ(memory_select(0, 5), nullptr);
}

// A family's delete frees its blocks; while other references hold the handle,
// the family's next calc brings them back and runs (its tables stay wired).
TEST_F(If4Init, CalcAfterItsOwnDeleteBringsTheBlocksBack) {
  // Three inits give three references. The traw one keeps the handle alive while dip and p1 are
  // deleted and calculate again.
  const kvllite_if4_item_list_t in = items();
  kvllite_if4_initdip(0, 5, &in);
  kvllite_if4_initp1(0, 5, &in);
  kvllite_if4_inittraw(0, 5, &in);
  kvllite_if4_handle* h = memory_select(0, 5);
  ASSERT_NE(h, nullptr);
  kvllite_if4_deletedip(0, 5);
  kvllite_if4_deletep1(0, 5);
  EXPECT_EQ(h->p_dip3_ctrl, nullptr);
  EXPECT_EQ(h->p_p1_ctrl, nullptr);
  EXPECT_EQ(refs(0, 5), 1);

  kvltest::clear_lines();
  kvllite_if4_calcdip(0, 5, nullptr, nullptr, nullptr);
  kvllite_if4_calcp1(0, 5, nullptr, nullptr, nullptr);
  // Here the calcs are accepted although their own references are gone, unlike those of a family
  // that has not inited on this handle.
  EXPECT_EQ(kvltest::count_lines("algo data invalid"), 0) << kvltest::dump_lines();
  EXPECT_NE(h->p_dip3_ctrl, nullptr);
  EXPECT_NE(h->p_p1_ctrl, nullptr);
  EXPECT_EQ(kvltest::count_lines("Allocating memory for dip3 data"), 1);
  EXPECT_EQ(kvltest::count_lines("Allocating memory for p1_0 data"), 1);

  // Their deletes are spent: a second one would drop the traw reference.
  kvllite_if4_deletedip(0, 5);
  kvllite_if4_deletep1(0, 5);
  EXPECT_EQ(refs(0, 5), 1);
  // Both repeated deletes are refused with a line, which is why the count above is still 1 and not
  // below.
  EXPECT_EQ(kvltest::count_lines("algo data invalid"), 2);
  // The last reference goes with the traw delete: the blocks the calcs
  // brought back go with the handle (no leak).
  kvltest::clear_lines();
  kvllite_if4_deletetraw(0, 5);
  EXPECT_EQ(memory_select(0, 5), nullptr);
  EXPECT_EQ(kvltest::count_lines("Freeing memory of dip3 controller data"), 1);
  EXPECT_EQ(kvltest::count_lines("Freeing memory of p1_0 controller data"), 1);
}

TEST_F(If4Init, DeletesReleaseTheirOwnFamilysBlocks) {
  const kvllite_if4_item_list_t in = items();
  kvllite_if4_initdip(0, 5, &in);
  kvllite_if4_inittraw(0, 5, &in);
  kvllite_if4_initp1(0, 5, &in);
  kvllite_if4_handle* h = memory_select(0, 5);
  ASSERT_NE(h, nullptr);
  // One reference from each of the three inits on the same camera and user.
  EXPECT_EQ(refs(0, 5), 3);
  EXPECT_EQ(h->traw1_out[0], &h->calctraw_out_smprereg);
  EXPECT_EQ(h->p1_0_out[0], &h->calcp1_out_p1_0);
  kvllite_if4_deletep1(0, 5);
  EXPECT_EQ(h->p_p1_ctrl, nullptr);
  kvllite_if4_deletetraw(0, 5);
  EXPECT_EQ(refs(0, 5), 1);
  // The dip block has to outlive the deletes of p1 and traw, since a delete frees blocks of its
  // own family only.
  EXPECT_NE(h->p_dip3_ctrl, nullptr);
  // This drops the last reference, so h must not be read from here on; the check below goes
  // through memory_select instead.
  kvllite_if4_deletedip(0, 5);
  EXPECT_EQ(memory_select(0, 5), nullptr);
}

}  // namespace
