// calcdip dispatch through the exported calls, with recording doubles in
// place of the modules: which controllers run, the copies between them, the
// end-of-frame steps, the camera-switch copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "frame/camera_switch.h"
#include "frame/handle.h"
#include "frame/handle_pool.h"
#include "support/if4_fixture.h"
#include "tests/pipeline_doubles/dip_fixture.h"

namespace {

// Every Camera in this file is initialised under this one user id and differs only in its camera
// number. The switch tests depend on that, because state passes between cameras of the same user
// id.
constexpr uint64_t kUser = 7;

// Owns everything the item lists of initdip and calcdip point at. The lists themselves are locals
// of init and calc, while the structures are members, so a test can change flow or key between two
// calls and the next calc passes the new values.
struct Camera {
  uint32_t cam;
  kvllite_if4_init_flow_t init_flow;
  kvllite_if4_init_db_t init_db{"db_main", "db_aux"};
  kvllite_if4_init_function_t fns{kvltest::capture_print, nullptr, kvltest::test_get_prop, kvltest::test_set_prop};
  kvllite_if4_calc_flow_t flow{};
  kvllite_db_key_t key{};
  kvllite_if4_stat_t stat{};
  uint32_t stat_words[16] = {};
  // Both images keep one size whatever chip the constructor gets, and start as zeros. The zeros
  // matter to ReadBackLinesByChip, where a register read back from the image prints as 0.
  std::vector<uint32_t> kvl_img = std::vector<uint32_t>(KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN, 0u);
  std::vector<uint32_t> rac_img = std::vector<uint32_t>(KVLLITE_IF4_RAC_IMAGE_MIN_WORDS_OSPREY, 0u);
  kvllite_reg_out_t kvlreg{}, racreg{};

  Camera(uint32_t c, const char* platform, uint32_t chip) : cam(c), init_flow{platform, chip, 1} {
    // The three statistics pointers share one array of 16 zero words, so each calc is given
    // non-null statistics with no content of their own.
    stat.kvlsho = stat_words;
    stat.kvlsbo = reinterpret_cast<const uint8_t*>(stat_words);
    stat.kvlsyo = stat_words;
    // Three scales make 0, 1 and 2 the indices of a frame, with 2 as the last one. The tests count
    // on this when they treat index 2 as the bottom scale.
    flow.cstm_scale_num = 3;
  }
  void init() {
    kvllite_if4_item_t items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof init_flow, &init_flow},
                                  {KVLLITE_IF4_INITDIP_IN_DB, sizeof init_db, &init_db},
                                  {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns, &fns}};
    const kvllite_if4_item_list_t in{3, items};
    kvllite_if4_initdip(cam, kUser, &in);
  }
  // Runs one calcdip for one scale index. Both output items are in the list on each call, and a
  // missing pass is expressed by a null reg inside its item, not by leaving the item out.
  void calc(uint64_t req, uint32_t idx, bool kvl, bool rac) {
    flow.mw_req_num = req;
    flow.cstm_scale_index = idx;
    // Both pointers are set again on each call, so a buffer given to an earlier calc cannot stay
    // behind and switch on a pass that this call meant to leave out.
    kvlreg.reg = kvl ? kvl_img.data() : nullptr;
    racreg.reg = rac ? rac_img.data() : nullptr;
    kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof flow, &flow},
                                     {KVLLITE_IF4_CALCDIP_IN_DB, sizeof key, &key},
                                     {KVLLITE_IF4_CALCDIP_IN_STAT, sizeof stat, &stat}};
    kvllite_if4_item_t out_items[] = {{KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof kvlreg, &kvlreg},
                                      {KVLLITE_IF4_CALCDIP_OUT_RACREG, sizeof racreg, &racreg}};
    const kvllite_if4_item_list_t in{3, in_items};
    kvllite_if4_item_list_t out{2, out_items};
    kvllite_if4_calcdip(cam, kUser, &in, nullptr, &out);
  }
  kvllite_if4_handle* handle() const { return memory_select(cam, kUser); }
};

class DispatchTrace : public kvltest::If4Fixture {
 protected:
  // The recorded calls live outside the fixture object, so they are cleared here. Otherwise a
  // controller run of an earlier test could satisfy a search, or break a check that a call is
  // absent.
  void SetUp() override {
    If4Fixture::SetUp();
    kvltrace::clear();
    kvltrace::watch_cae(nullptr);
  }
};

// Matches on the address of the state as well as the function name. The same function serves
// several controllers, so the name alone would not tell which of them ran.
bool ran_with_state(const char* name, const void* state) {
  for (const auto& c : kvltrace::calls()) {
    if (c.name == name && c.state == state) return true;
  }
  return false;
}

// The KVL fill is handed its slot's state and precheck records, each by itself.
bool ran_with_records(const char* name, const void* state, const void* state2) {
  for (const auto& c : kvltrace::calls()) {
    if (c.name == name && c.state == state && c.state2 == state2) return true;
  }
  return false;
}

// Walks all 12 combinations of KVL buffer, RAC buffer and scale index on one handle. Each
// expectation compares a yes or no result with the condition for it, so a step that runs when it
// should not fails just like one that is missing.
TEST_F(DispatchTrace, Mode0MatrixOfControllersAndCopies) {
  Camera cam(0, "v6", KVLLITE_CHIP_ID_OSPREY);
  cam.init();
  kvllite_if4_handle* h = cam.handle();
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->p_dip0_ctrl, nullptr);
  auto* d0 = h->p_dip0_ctrl;
  auto* d1 = h->p_dip1_ctrl;
  auto* d2 = h->p_dip2_ctrl;
  for (uint32_t kvl = 0; kvl < 2; ++kvl) {
    for (uint32_t rac = 0; rac < 2; ++rac) {
      for (uint32_t idx = 0; idx < 3; ++idx) {
        // The sources get a pattern that depends on the index: at index 1 they hold 0x12, 0x22 and
        // 0x32. None of the patterns is zero, so a target that was zeroed and not copied can never
        // compare equal.
        std::memset(&d1->dwg, 0x11 + idx, sizeof d1->dwg);
        std::memset(&d1->work.cg.cross, 0x21 + idx, sizeof d1->work.cg.cross);
        std::memset(&d2->work.csce20, 0x31 + idx, sizeof d2->work.csce20);
        std::memset(&d0->dwg, 0, sizeof d0->dwg);
        std::memset(&d2->dwg, 0, sizeof d2->dwg);
        std::memset(&d0->work.head.cg.cross, 0, sizeof d0->work.head.cg.cross);
        std::memset(&d0->work.head.csce20, 0, sizeof d0->work.head.csce20);
        kvltrace::clear();
        kvltest::clear_lines();
        cam.calc(100 + idx, idx, kvl != 0u, rac != 0u);
        SCOPED_TRACE(testing::Message() << "kvl " << kvl << " rac " << rac << " idx " << idx);
        // The fwrac calculation belongs to the last scale only, while the RAC fill runs at each
        // index that has a RAC buffer. With a RAC buffer at index 0, the fill is expected and
        // fwrac is not.
        const bool bottom = idx == 2u;
        EXPECT_EQ(ran_with_state("kvllite_calc_fwrac", &d1->work.rac), rac != 0u && bottom);
        EXPECT_EQ(ran_with_state("kvllite_if4_rac_calc", d1->postproc.rac), rac != 0u);
        // One KVL fill function serves two controllers, split by index: index 2 must use the
        // records of dip2, indices 0 and 1 those of dip0.
        EXPECT_EQ(ran_with_records("kvllite_if4_kvl_calc", &d2->postproc.kvl.state, &d2->postproc.kvl.precheck),
                  kvl != 0u && idx >= 2u);
        EXPECT_EQ(ran_with_records("kvllite_if4_kvl_calc", &d0->postproc.kvl.state, &d0->postproc.kvl.precheck),
                  kvl != 0u && idx <= 1u);
        const bool dip0_runs = kvl != 0u && idx <= 1u;
        EXPECT_EQ(std::memcmp(&d0->dwg, &d1->dwg, sizeof d0->dwg) == 0, dip0_runs);
        EXPECT_EQ(std::memcmp(&d2->dwg, &d1->dwg, sizeof d2->dwg) == 0, kvl != 0u && idx >= 2u);
        // Two copies into dip0 depend on the exact index. With a KVL buffer at index 1, csce20
        // arrives as 0x32 bytes while the cross data stays zero; at index 0 it is the other way
        // round.
        EXPECT_EQ(std::memcmp(&d0->work.head.cg.cross, &d1->work.cg.cross, sizeof d1->work.cg.cross) == 0,
                  dip0_runs && idx == 0u);
        EXPECT_EQ(std::memcmp(&d0->work.head.csce20, &d2->work.csce20, sizeof d2->work.csce20) == 0,
                  dip0_runs && idx == 1u);
        EXPECT_EQ(kvltest::has_line("KVL_LME_EN"), kvl != 0u);
        EXPECT_EQ(kvltest::has_line("RAC_PYR_STG"), rac != 0u);
        EXPECT_EQ(kvltest::has_line("kvllite_g_log_plu:"), dip0_runs);
      }
    }
  }
}

TEST_F(DispatchTrace, EndOfFrameStepsOnlyWithTheKvlPassAtIndexZero) {
  Camera cam(0, "v6", KVLLITE_CHIP_ID_OSPREY);
  cam.init();
  // The RAC buffer is present in all three rows, so the last row also shows that a RAC pass at
  // index 0 does not start the end-of-frame steps by itself.
  for (const auto& [idx, kvl, want] : {std::tuple{0u, true, true}, std::tuple{1u, true, false},
                                       std::tuple{0u, false, false}}) {
    kvltest::clear_props();
    kvltest::set_prop("vendor.debug.kvl.log.level", "65535");
    (void)kvltest::props_read();
    // The list of property reads grows over time, so its length is taken just before the call and
    // only names added after that point are searched. Reads made by initdip therefore do not
    // count.
    const size_t before = kvltest::props_read().size();
    cam.calc(200, idx, kvl, true);
    const auto read = kvltest::props_read();
    const bool reread = std::find(read.begin() + static_cast<long>(before), read.end(),
                                  "vendor.debug.kvl.perframe_prop.enable") != read.end();
    EXPECT_EQ(reread, want) << idx << kvl;
  }
}

TEST_F(DispatchTrace, Mode1RunsDip3WhenABufferIsPresent) {
  Camera cam(0, "v7", KVLLITE_CHIP_ID_MERLIN);
  cam.init();
  kvllite_if4_handle* h = cam.handle();
  ASSERT_NE(h->p_dip3_ctrl, nullptr);
  // With neither buffer the exif step must stay out, yet the flow fields are still collected. This
  // call has to come before the one with a buffer, as the recorded calls are not cleared in
  // between.
  cam.calc(300, 1, false, false);
  EXPECT_EQ(kvltrace::find("kvllite_if4_exif_calc"), nullptr);
  EXPECT_EQ(h->p_dip3_ctrl->flow.scale_index, 1);  // the collection still ran
  cam.calc(301, 1, true, false);
  EXPECT_NE(kvltrace::find("kvllite_if4_exif_calc"), nullptr);
  EXPECT_EQ(h->p_dip3_ctrl->flow.is_out_reg0_valid, 1u);
}

// A switch frame of one user: camera 0, then camera 2.
struct SwitchPair {
  Camera a{0, "v6", KVLLITE_CHIP_ID_OSPREY};
  Camera b{2, "v6", KVLLITE_CHIP_ID_OSPREY};
  void frame(Camera& c, uint64_t req) {
    // Counts 2, 1, 0, so index 0, which carries the end-of-frame steps, comes last. The decrement
    // sits in the condition because idx is unsigned and a test for idx >= 0 would never end.
    for (uint32_t idx = 3; idx-- > 0;) c.calc(req, idx, true, true);
  }
};

TEST_F(DispatchTrace, SwitchFrameCopiesTheListedFields) {
  SwitchPair p;
  p.a.init();
  p.b.init();
  p.frame(p.a, 10);
  kvllite_if4_handle* ha = p.a.handle();
  kvllite_if4_handle* hb = p.b.handle();
  auto* s0 = ha->p_dip0_ctrl;
  auto* t0 = hb->p_dip0_ctrl;
  // Source pattern and a different target pattern.
  std::memset(&s0->work.tail.tpf, 0x5A, sizeof s0->work.tail.tpf);
  std::memset(&s0->work.head.kc_tpf, 0x5B, sizeof s0->work.head.kc_tpf);
  std::memset(&s0->preproc.crop, 0x5C, sizeof s0->preproc.crop);
  std::memset(&s0->preproc.ae, 0x5D, sizeof s0->preproc.ae);
  std::memset(&s0->pipe, 0x5E, sizeof s0->pipe);
  // As if the source's frame had ended with these blocks.
  kvllite_if4_switch_publish(ha);
  // The target patterns differ from the source patterns in each block, so after the copy a byte
  // tells where it came from: 0x5A to 0x5E from camera 0, 0x01 to 0x05 left from camera 2.
  std::memset(&t0->work.tail.tpf, 0x01, sizeof t0->work.tail.tpf);
  std::memset(&t0->work.head.kc_tpf, 0x02, sizeof t0->work.head.kc_tpf);
  std::memset(&t0->preproc.crop, 0x03, sizeof t0->preproc.crop);
  std::memset(&t0->preproc.ae, 0x04, sizeof t0->preproc.ae);
  std::memset(&t0->pipe, 0x05, sizeof t0->pipe);
  p.b.calc(11, 2, true, true);
  EXPECT_EQ(hb->p_dip0_ctrl->flow.is_sat_1st_frame, 1u);
  p.b.calc(11, 1, true, true);  // dip0_data_sync runs here
  EXPECT_EQ(t0->flow.is_sat_1st_frame, 1u);
  auto field_is = [&](const void* f, size_t n, uint8_t v) {
    const auto* q = static_cast<const uint8_t*>(f);
    return std::all_of(q, q + n, [v](uint8_t x) { return x == v; });
  };
  // Each layer is split in two: the main part must keep the target's 0x01 and only the DC part
  // behind it takes the source's 0x5A.
  for (int l = 0; l < KVLLITE_LAYERS; ++l) {
    const auto* tp = reinterpret_cast<const uint8_t*>(&t0->work.tail.tpf[l]);
    EXPECT_TRUE(field_is(tp, KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES, 0x01));
    EXPECT_TRUE(field_is(tp + KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES, KVLLITE_LOCAL_TPF_STATE_DC_BYTES, 0x5A));
  }
  EXPECT_TRUE(field_is(&t0->work.head.kc_tpf.state, sizeof t0->work.head.kc_tpf.state, 0x02));
  EXPECT_TRUE(field_is(&t0->work.head.kc_tpf.dc, sizeof t0->work.head.kc_tpf.dc, 0x5B));
  EXPECT_TRUE(field_is(&t0->preproc.crop, 8, 0x03));
  EXPECT_TRUE(field_is(&t0->preproc.crop.fov_x_start, 40, 0x5C));
  EXPECT_TRUE(field_is(&t0->preproc.ae.lead, 8, 0x04));
  EXPECT_TRUE(field_is(&t0->preproc.ae.queues, sizeof t0->preproc.ae.queues, 0x5D));
  EXPECT_TRUE(field_is(&t0->pipe.ltm_x_axis, sizeof t0->pipe.ltm_x_axis, 0x5E));
  // This field must be cleared, not copied or kept: it reads 0, while the source held 0x5E bytes
  // and the target 0x05 bytes. The four bytes of pre_evc_curve_enable stay as they were.
  EXPECT_EQ(t0->pipe.evc_curve_enable, 0u);  // LocalRsvLut2[11] is not 1
  EXPECT_TRUE(field_is(&t0->pipe.pre_evc_curve_enable, 4, 0x05));

  // The next frame copies nothing and carries flag 0.
  p.b.calc(12, 2, true, true);
  EXPECT_EQ(t0->flow.is_sat_1st_frame, 0u);
}

// A source without blocks at the end of its frame has published nothing: the
// copy fails. A source in the middle of its next frame (its calc lock held)
// still hands over what its last frame published.
TEST_F(DispatchTrace, SwitchWithoutPublishedSourceFailsAndABusySourceStillCopies) {
  for (int variant = 0; variant < 2; ++variant) {
    // SetUp runs once for the whole test, so the second variant has to drop the state left by the
    // first one itself.
    kvltest::reset_frame_state();
    SwitchPair p;
    p.a.init();
    p.b.init();
    p.frame(p.a, 20);
    kvllite_if4_handle* ha = p.a.handle();
    kvllite_if4_dip0_controller_t* saved = ha->p_dip0_ctrl;
    if (variant == 0) {
      ha->p_dip0_ctrl = nullptr;
      kvllite_if4_switch_publish(ha);
    } else {
      // The lock is held by plain store and cleared only at the end of this variant, on this same
      // thread. A copy that waited for the source's calc lock would therefore hang here instead of
      // finishing.
      ha->calc_lock.store(1u);
    }
    kvltest::clear_lines();
    p.b.calc(21, 2, true, true);
    p.b.calc(21, 1, true, true);
    EXPECT_EQ(kvltest::has_line("sync_memory fail"), variant == 0) << variant;
    EXPECT_EQ(p.b.handle()->p_dip0_ctrl->flow.is_sat_1st_frame, variant == 0 ? 0u : 1u) << variant;
    // The block pointer and the lock go back before the next round, because variant 0 took the
    // block away from its handle and variant 1 left the handle locked.
    ha->p_dip0_ctrl = saved;
    ha->calc_lock.store(0u);
  }
}

// The DC part of both TPF layers of a dip0 block holds v in every byte.
bool tpf_dc_is(const kvllite_if4_dip0_controller_t* c, uint8_t v) {
  for (int l = 0; l < KVLLITE_LAYERS; ++l) {
    const auto* q = reinterpret_cast<const uint8_t*>(&c->work.tail.tpf[l]) + KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES;
    if (!std::all_of(q, q + KVLLITE_LOCAL_TPF_STATE_DC_BYTES, [v](uint8_t x) { return x == v; })) return false;
  }
  return true;
}

// Writes that begin after a publish never reach a copy: with another camera
// of the user id about, the published state is taken out of the blocks
// before they are written.
TEST_F(DispatchTrace, SwitchCopyTakesThePublishedStateNotTheNextCalcsWrites) {
  SwitchPair p;
  p.a.init();
  p.b.init();
  p.frame(p.a, 30);
  kvllite_if4_handle* ha = p.a.handle();
  kvllite_if4_dip0_controller_t* s0 = ha->p_dip0_ctrl;
  std::memset(&s0->work.tail.tpf, 0x5A, sizeof s0->work.tail.tpf);
  kvllite_if4_switch_publish(ha);
  // Must come after the publish and before the 0x77 writes: this is the step that takes the
  // published 0x5A state out of the blocks. The later publish closes the write phase opened here.
  kvllite_if4_switch_begin_write(ha);
  std::memset(&s0->work.tail.tpf, 0x77, sizeof s0->work.tail.tpf);
  p.b.calc(31, 2, true, true);
  p.b.calc(31, 1, true, true);
  EXPECT_TRUE(tpf_dc_is(p.b.handle()->p_dip0_ctrl, 0x5A));
  kvllite_if4_switch_publish(ha);
}

// A lone camera takes nothing out of its blocks when it writes them; a
// camera of its user id that appears meanwhile waits for the publish that
// ends the writes and copies that state, never a half-written one.
TEST_F(DispatchTrace, CameraAppearingDuringALoneSourcesWritesCopiesItsNextPublish) {
  SwitchPair p;
  p.a.init();
  p.frame(p.a, 40);
  kvllite_if4_handle* ha = p.a.handle();
  kvllite_if4_dip0_controller_t* s0 = ha->p_dip0_ctrl;
  kvllite_if4_calc_lock(ha);
  kvllite_if4_switch_begin_write(ha);
  std::memset(&s0->work.tail.tpf, 0x66, sizeof s0->work.tail.tpf);
  // Camera 2 is created only after begin_write, so at that moment camera 0 was alone and nothing
  // was set aside. The 0x66 bytes in the block stand for a half-written state that must not be
  // copied.
  p.b.init();
  std::thread reader([&p] {
    p.b.calc(41, 2, true, true);
    p.b.calc(41, 1, true, true);
  });
  // Gives the reader time to reach its wait while the block still holds 0x66. If the thread starts
  // later than that, it finds the 0x5A state already published and the expectations still hold.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::memset(&s0->work.tail.tpf, 0x5A, sizeof s0->work.tail.tpf);
  kvllite_if4_switch_publish(ha);
  kvllite_if4_calc_unlock(ha);
  // The join comes before the checks because they read blocks that the reader thread writes.
  reader.join();
  EXPECT_EQ(p.b.handle()->p_dip0_ctrl->flow.is_sat_1st_frame, 1u);
  EXPECT_TRUE(tpf_dc_is(p.b.handle()->p_dip0_ctrl, 0x5A));
}

TEST_F(DispatchTrace, CameraOneOrCaptureCopiesNothing) {
  Camera a(0, "v6", KVLLITE_CHIP_ID_OSPREY), one(1, "v6", KVLLITE_CHIP_ID_OSPREY);
  a.init();
  one.init();
  for (uint32_t idx = 3; idx-- > 0;) a.calc(30, idx, true, true);
  kvltest::clear_lines();
  one.calc(31, 2, true, true);
  one.calc(31, 1, true, true);
  EXPECT_EQ(one.handle()->p_dip0_ctrl->flow.is_sat_1st_frame, 0u);
  EXPECT_FALSE(kvltest::has_line("copy data from sync_memory"));

  // A capture frame at the switch records nothing, and the next frame of the
  // new camera already links to itself.
  Camera two(2, "v6", KVLLITE_CHIP_ID_OSPREY);
  two.init();
  for (uint32_t idx = 3; idx-- > 0;) a.calc(32, idx, true, true);
  two.flow.is_capture = 1;
  for (uint32_t idx = 3; idx-- > 0;) two.calc(33, idx, true, true);
  EXPECT_EQ(two.handle()->p_dip0_ctrl->flow.is_sat_1st_frame, 0u);
  two.flow.is_capture = 0;
  for (uint32_t idx = 3; idx-- > 0;) two.calc(34, idx, true, true);
  EXPECT_EQ(two.handle()->p_dip0_ctrl->flow.is_sat_1st_frame, 0u);
  EXPECT_FALSE(kvltest::has_line("copy data from sync_memory"));
}

TEST_F(DispatchTrace, ReadBackLinesByChip) {
  struct row_t {
    const char* platform;
    uint32_t chip;
    const char* kvl_line;
    const char* rac_line;
  };
  const row_t rows[] = {
      {"v5", KVLLITE_CHIP_ID_KESTREL, "KVL_LME_EN NA KVL_MRG_EN NA KVL_BCE_EN", "RAC_PYR_STG NA"},
      {"v6", KVLLITE_CHIP_ID_OSPREY, "KVL_LME_EN 0 KVL_MRG_EN", "RAC_PYR_STG 0"},
  };
  for (const row_t& r : rows) {
    kvltest::reset_frame_state();
    Camera cam(0, r.platform, r.chip);
    cam.init();
    kvltest::clear_lines();
    // With no RAC buffer, KESTREL still prints its RAC line with NA, while OSPREY prints none. In
    // the opposite call below, neither chip prints a KVL line.
    cam.calc(40, 1, true, false);
    EXPECT_TRUE(kvltest::has_line(r.kvl_line)) << r.chip;
    EXPECT_EQ(kvltest::has_line(r.rac_line), r.chip == KVLLITE_CHIP_ID_KESTREL) << r.chip;
    kvltest::clear_lines();
    cam.calc(41, 1, false, true);
    EXPECT_TRUE(kvltest::has_line(r.rac_line)) << r.chip;
    EXPECT_FALSE(kvltest::has_line("KVL_LME_EN")) << r.chip;
  }
}

}  // namespace
