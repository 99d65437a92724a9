// calctraw and calcp1 through the exported calls, with the module doubles.
#include <gtest/gtest.h>

#include <vector>

#include "support/if4_fixture.h"
#include "tests/pipeline_doubles/dip_fixture.h"

namespace {

constexpr uint32_t kCam = 0;
constexpr uint64_t kUser = 5;

// Fixture for the exported init, calc and delete calls. iflow_ and idb_ are members, so the init
// input stays alive for the whole test, past the init call itself.
class TrawP1Trace : public kvltest::If4Fixture {
 protected:
  kvllite_if4_init_flow_t iflow_{"v6", KVLLITE_CHIP_ID_OSPREY, 1};
  kvllite_if4_init_db_t idb_{"db_main", "db_aux"};
  // Takes the init function as an argument, since inittraw and initp1 accept the same three items.
  // The item array lives only for the duration of the call.
  void init(void (*fn)(uint32_t, uint64_t, const kvllite_if4_item_list_t*)) {
    kvllite_if4_item_t items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof iflow_, &iflow_},
                                  {KVLLITE_IF4_INITDIP_IN_DB, sizeof idb_, &idb_},
                                  {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns_, &fns_}};
    const kvllite_if4_item_list_t in{3, items};
    fn(kCam, kUser, &in);
  }
  void SetUp() override {
    If4Fixture::SetUp();
    kvltrace::clear();
    // The watched pointer is global, so one left by an earlier test could point at a CAE output
    // that is gone by the next record.
    kvltrace::watch_cae(nullptr);
  }
};

// Builds the output list from the non-null arguments alone, packed from index 0. With both null
// the list is still passed, with a count of 0, which is how the test asks for a calc without new
// descriptors.
void calctraw(kvllite_reg_out_t* kvls, kvllite_reg_out_t* smpre) {
  kvllite_if4_traw_flow_t flow{};
  kvllite_if4_item_t in_item{KVLLITE_IF4_CALCTRAW_IN_FLOW, sizeof flow, &flow};
  const kvllite_if4_item_list_t in{1, &in_item};
  kvllite_if4_item_t outs[2];
  uint32_t n = 0;
  if (kvls != nullptr) outs[n++] = {KVLLITE_IF4_CALCTRAW_OUT_KVLSREG, sizeof *kvls, kvls};
  if (smpre != nullptr) outs[n++] = {KVLLITE_IF4_CALCTRAW_OUT_SMPREREG, sizeof *smpre, smpre};
  kvllite_if4_item_list_t out{n, outs};
  kvllite_if4_calctraw(kCam, kUser, &in, nullptr, &out);
}

bool ran(const char* name) { return kvltrace::find(name) != nullptr; }

// Each row hands over just one of the two outputs, so a stage that runs without its own descriptor
// shows up.
TEST_F(TrawP1Trace, TrawPassesFollowTheDescriptors) {
  uint32_t kvls_img[64] = {}, smpre_img[64] = {};
  kvllite_reg_out_t kvls{kvls_img, 0, 0}, smpre{smpre_img, 0, 0};
  struct row_t {
    bool kvls, smpre;
  };
  // Every row does its own init and delete, so descriptors kept from the first row can't decide
  // which stages run in the second.
  for (const row_t r : {row_t{false, true}, row_t{true, false}}) {
    kvltest::reset_frame_state();
    init(kvllite_if4_inittraw);
    kvltrace::clear();
    calctraw(r.kvls ? &kvls : nullptr, r.smpre ? &smpre : nullptr);
    EXPECT_EQ(ran("kvllite_if4_kvls_calc"), r.kvls);
    EXPECT_EQ(ran("kvllite_if4_smpre_calc"), r.smpre);
    // The traw stages see flow 0 and get no flow argument.
    if (r.smpre) {
      EXPECT_EQ(kvltrace::find("kvllite_if4_smpre_calc")->flow_enum, kvltrace::kNoFlow);
    }
    // A later call without outputs follows the kept descriptors.
    kvltrace::clear();
    // The trace was cleared just before, so a stage found now must have been started by this call.
    calctraw(nullptr, nullptr);
    EXPECT_EQ(ran("kvllite_if4_kvls_calc"), r.kvls);
    EXPECT_EQ(ran("kvllite_if4_smpre_calc"), r.smpre);
    kvllite_if4_deletetraw(kCam, kUser);
  }
}

TEST_F(TrawP1Trace, CalcP1PacksIntoTheHostImage) {
  init(kvllite_if4_initp1);
  // All ones make cleared bits visible. 0xFFFFFFFF turning into 0xF800F800 means that the low 11
  // bits of each 16-bit half were written as 0 and the upper 5 were left alone. The words past the
  // register block serve as a guard against writes beyond it.
  std::vector<uint32_t> img(40, 0xFFFFFFFFu);
  kvllite_if4_p1_out_t tcy{img.data()};
  kvllite_if4_p1_flow_t flow{};
  kvllite_if4_item_t in_item{KVLLITE_IF4_CALCP1_IN_FLOW, sizeof flow, &flow};
  kvllite_if4_item_t out_item{KVLLITE_IF4_CALCP1_OUT_TCYREG, sizeof tcy, &tcy};
  const kvllite_if4_item_list_t in{1, &in_item};
  kvllite_if4_item_list_t out{1, &out_item};
  kvllite_if4_calcp1(kCam, kUser, &in, nullptr, &out);
  EXPECT_NE(kvltrace::find("adaptor_tcy_calc"), nullptr);
  // The double leaves the curve at 0: the fields are cleared, the rest kept.
  for (uint32_t k = 0; k < KVLLITE_IF4_TCY_REG_WORDS; ++k) EXPECT_EQ(img[k], 0xF800F800u) << k;
  for (uint32_t k = KVLLITE_IF4_TCY_REG_WORDS; k < img.size(); ++k) EXPECT_EQ(img[k], 0xFFFFFFFFu) << k;
  kvllite_if4_deletep1(kCam, kUser);
}

}  // namespace
