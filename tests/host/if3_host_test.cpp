// The older family as a camera host drives it: sizes, allocation with the
// reported alignment, init, calcs and uninit through the exported calls of
// vizeve_kvllite.so, with only the public header.
#include "kvl_lite_if3.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "support/log_capture.h"

namespace {

// Runs the size, init, calc and uninit calls of the KVLS, KVL and TCY kinds on raw memory,
// checking return codes, block contents and chosen output words. Block asks a size query how much
// aligned memory a kind wants and owns it, while the fixture holds the init record and builds
// frame inputs that point into its own tuning and pipe arrays. A block has to be inited before its
// calcs and uninited before it leaves scope, since Block itself only frees memory. The poison fill
// is nonzero, so untouched bytes can be told from zeros that a call wrote.
constexpr unsigned char kPoison = 0x5C;
// Two parameter sets of ten groups and the 38-word configuration record: a
// lower bound for every block, whatever else it holds.
constexpr uint32_t kTwoSetsAndConfig = 2u * 77740u + 38u * 4u;

using SizeQuery = uint32_t (*)(kvllite_alloc_size_t*);

struct Block {
  // A failed query is recorded with EXPECT because the fatal ASSERT macros return from the
  // function and cannot be used in a constructor.
  explicit Block(SizeQuery query) {
    kvllite_alloc_size_t sz{};
    EXPECT_EQ(query(&sz), 0u);
    size = sz.size;
    alignment = sz.alignment;
    mem = static_cast<unsigned char*>(::operator new(size, std::align_val_t{alignment}));
    std::memset(mem, kPoison, size);
  }
  // Memory from the aligned operator new must be released by the aligned delete with the same
  // alignment, which is why the block keeps it.
  ~Block() { ::operator delete(mem, std::align_val_t{alignment}); }
  // A plain cast that constructs nothing: the state is poison until the matching init call has
  // run.
  template <typename T>
  T* as() {
    return reinterpret_cast<T*>(mem);
  }
  // Returns a copy, so a snapshot taken before some calls can be compared with the live block
  // after them.
  std::vector<unsigned char> bytes() const { return {mem, mem + size}; }
  unsigned char* mem = nullptr;
  size_t size = 0;
  size_t alignment = 1;
};

// Copies the raw bytes, padding included. Comparing two copies is exact only if the padding was
// set too, as a memset of the record does.
template <typename T>
std::vector<unsigned char> bytes_of(const T& v) {
  const auto* p = reinterpret_cast<const unsigned char*>(&v);
  return {p, p + sizeof(T)};
}

class If3HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Properties are kept outside the fixture, so they are cleared before and after each test to
    // keep one test's settings from reaching the next.
    kvltest::clear_props();
    kvltest::clear_lines();
    tuning_.assign(KVLLITE_IF3_TUNING_WORDS, 0);
    // A repeating ramp from 0 to 96: word 96 holds 96 and word 97 is 0 again.
    for (size_t i = 0; i < tuning_.size(); ++i) tuning_[i] = static_cast<int32_t>(i % 97);
    init_ = {};
    init_.cam_id = 1;
    init_.raw_type = 0;
    init_.platform = "v6";
    init_.print = kvltest::capture_msg_print;
    init_.print_logE = kvltest::capture_msg_print;
    init_.print_logPLU = kvltest::capture_msg_print;
    init_.get_prop = kvltest::test_get_prop;
    init_.set_prop = kvltest::test_set_prop;
    // The descriptor borrows the vector's storage, so tuning_ must not be resized while init_ or
    // an input built from it is in use.
    init_.tuning = {tuning_.data(), KVLLITE_IF3_TUNING_WORDS, 11};
  }
  void TearDown() override { kvltest::clear_props(); }

  // Fields not set here stay zero, crop and dump enable among them. The tuning is taken from init_
  // at the time of the call, so a test that changes init_.tuning first gets the changed one.
  kvllite_if3_kvl_in_t kvl_in(int32_t req) {
    kvllite_if3_kvl_in_t in{};
    in.tuning = init_.tuning;
    in.flow.req_num = req;
    in.flow.kvl_frame_no = req;
    in.ae_pipe = {pipe_, sizeof(pipe_), 0};
    in.ltm_pipe = {pipe_, sizeof(pipe_), 0};
    return in;
  }
  // Unlike kvl_in, this leaves flow.kvl_frame_no at zero and sets only the request number.
  kvllite_if3_tcy_in_t tcy_in(int32_t req) {
    kvllite_if3_tcy_in_t in{};
    in.tuning = init_.tuning;
    in.flow.req_num = req;
    in.ae_pipe = {pipe_, sizeof(pipe_), 0};
    in.ltm_pipe = {pipe_, sizeof(pipe_), 0};
    return in;
  }

  std::vector<int32_t> tuning_;
  kvllite_if3_init_in_t init_{};
  // Both pipe descriptors point at these 256 zero bytes. The calcs refuse a null pipe, so even a
  // test with no pipe data needs a real address.
  uint32_t pipe_[64] = {};
};

TEST_F(If3HostTest, SizesAndAlignment) {
  const SizeQuery queries[] = {kvl_lite_GetAllocateSizeKVLS, kvl_lite_GetAllocateSizeKVL, kvl_lite_GetAllocateSizeTCY};
  for (SizeQuery q : queries) {
    // The starting values expose a query that returns 0 without writing: 0xdeadbeef is not 8, and
    // as a size it leaves remainder 7 when divided by 8, though it would pass the lower bound of
    // 155632.
    kvllite_alloc_size_t sz{0xdeadbeef, 0xdeadbeef};
    ASSERT_EQ(q(&sz), 0u);
    EXPECT_EQ(sz.alignment, 8u);
    EXPECT_GE(sz.size, kTwoSetsAndConfig);
    EXPECT_EQ(sz.size % sz.alignment, 0u);
    EXPECT_EQ(q(nullptr), 1u);
  }
}

// Whatever the host's memory held, init gives the same block (the block is
// reused so that addresses inside it agree).
TEST_F(If3HostTest, PoisonedMemoryInitsLikeZeroedMemory) {
  // Wraps the typed calls behind void pointers so one loop can cover the three kinds. The lambdas
  // capture nothing, which lets them convert to plain function pointers.
  struct Kind {
    SizeQuery query;
    uint32_t (*init)(void*, const kvllite_if3_init_in_t*);
    uint32_t (*uninit)(void*);
  };
  const Kind kinds[] = {
      {kvl_lite_GetAllocateSizeKVLS,
       [](void* b, const kvllite_if3_init_in_t* in) {
         return kvl_lite_InitKVLS(static_cast<kvllite_if3_kvls_data_t*>(b), in);
       },
       [](void* b) { return kvl_lite_UninitKVLS(static_cast<kvllite_if3_kvls_data_t*>(b)); }},
      {kvl_lite_GetAllocateSizeKVL,
       [](void* b, const kvllite_if3_init_in_t* in) {
         return kvl_lite_InitKVL(static_cast<kvllite_if3_kvl_data_t*>(b), in);
       },
       [](void* b) { return kvl_lite_UninitKVL(static_cast<kvllite_if3_kvl_data_t*>(b)); }},
      {kvl_lite_GetAllocateSizeTCY,
       [](void* b, const kvllite_if3_init_in_t* in) {
         return kvl_lite_InitTCY(static_cast<kvllite_if3_tcy_data_t*>(b), in);
       },
       [](void* b) { return kvl_lite_UninitTCY(static_cast<kvllite_if3_tcy_data_t*>(b)); }},
  };
  for (const char* platform : {"v5", "v7"}) {
    init_.platform = platform;
    for (const Kind& k : kinds) {
      Block b(k.query);
      // Replaces the poison from the constructor, so the first init starts from zeros.
      std::memset(b.mem, 0, b.size);
      ASSERT_EQ(k.init(b.mem, &init_), 0u);
      const auto from_zero = b.bytes();
      // Wipes the first init's result as well. A byte that init leaves unwritten would now read
      // 0x5C against 0 in the snapshot and fail the comparison.
      std::memset(b.mem, kPoison, b.size);
      ASSERT_EQ(k.init(b.mem, &init_), 0u);
      EXPECT_TRUE(from_zero == b.bytes()) << platform << " block of " << b.size << " bytes";
      EXPECT_EQ(k.uninit(b.mem), 0u);
    }
  }
}

TEST_F(If3HostTest, MissingArgumentsReturnOneAndTouchNothing) {
  Block kvls(kvl_lite_GetAllocateSizeKVLS), kvl(kvl_lite_GetAllocateSizeKVL), tcy(kvl_lite_GetAllocateSizeTCY);
  ASSERT_EQ(kvl_lite_InitKVLS(kvls.as<kvllite_if3_kvls_data_t>(), &init_), 0u);
  ASSERT_EQ(kvl_lite_InitKVL(kvl.as<kvllite_if3_kvl_data_t>(), &init_), 0u);
  ASSERT_EQ(kvl_lite_InitTCY(tcy.as<kvllite_if3_tcy_data_t>(), &init_), 0u);
  // Taken after init, so the comparison at the end covers live state and not just the poison fill.
  const auto kvls0 = kvls.bytes(), kvl0 = kvl.bytes(), tcy0 = tcy.bytes();

  kvllite_if3_kvls_in_t sin{};
  kvllite_if3_kvls_out_t sout;
  std::memset(&sout, kPoison, sizeof(sout));
  auto kin = kvl_in(4);
  auto kout = std::make_unique<kvllite_if3_kvl_out_t>();
  std::memset(kout.get(), kPoison, sizeof(*kout));
  auto tin = tcy_in(4);
  kvllite_if3_tcy_out_t tout;
  std::memset(&tout, kPoison, sizeof(tout));
  const auto sout0 = bytes_of(sout), kout0 = bytes_of(*kout), tout0 = bytes_of(tout);

  auto* s = kvls.as<kvllite_if3_kvls_data_t>();
  auto* k = kvl.as<kvllite_if3_kvl_data_t>();
  auto* t = tcy.as<kvllite_if3_tcy_data_t>();
  // A null input on an already inited block must be refused before any state is reset, or the byte
  // comparison below fails.
  EXPECT_EQ(kvl_lite_InitKVLS(s, nullptr), 1u);
  EXPECT_EQ(kvl_lite_InitKVL(k, nullptr), 1u);
  EXPECT_EQ(kvl_lite_InitTCY(t, nullptr), 1u);
  EXPECT_EQ(kvl_lite_CalcKVLS(nullptr, &sin, &sout), 1u);
  EXPECT_EQ(kvl_lite_CalcKVLS(s, nullptr, &sout), 1u);
  EXPECT_EQ(kvl_lite_CalcKVLS(s, &sin, nullptr), 1u);
  EXPECT_EQ(kvl_lite_CalcKVL(nullptr, &kin, kout.get()), 1u);
  EXPECT_EQ(kvl_lite_CalcKVL(k, nullptr, kout.get()), 1u);
  EXPECT_EQ(kvl_lite_CalcKVL(k, &kin, nullptr), 1u);
  EXPECT_EQ(kvl_lite_CalcTCY(nullptr, &tin, &tout), 1u);
  EXPECT_EQ(kvl_lite_CalcTCY(t, nullptr, &tout), 1u);
  EXPECT_EQ(kvl_lite_CalcTCY(t, &tin, nullptr), 1u);
  // The tone calcs also want both pipe structures.
  auto kin_no_ae = kin;
  // Only one pointer is cleared in a copy of a complete input, so the return of 1 can come only
  // from the missing pipe.
  kin_no_ae.ae_pipe.pipe = nullptr;
  auto tin_no_ltm = tin;
  tin_no_ltm.ltm_pipe.pipe = nullptr;
  EXPECT_EQ(kvl_lite_CalcKVL(k, &kin_no_ae, kout.get()), 1u);
  EXPECT_EQ(kvl_lite_CalcTCY(t, &tin_no_ltm, &tout), 1u);
  EXPECT_EQ(kvl_lite_UninitKVLS(nullptr), 1u);
  EXPECT_EQ(kvl_lite_UninitKVL(nullptr), 1u);
  EXPECT_EQ(kvl_lite_UninitTCY(nullptr), 1u);

  // Compared before the uninit calls, which are free to change the blocks.
  EXPECT_TRUE(kvls0 == kvls.bytes());
  EXPECT_TRUE(kvl0 == kvl.bytes());
  EXPECT_TRUE(tcy0 == tcy.bytes());
  EXPECT_TRUE(sout0 == bytes_of(sout));
  EXPECT_TRUE(kout0 == bytes_of(*kout));
  EXPECT_TRUE(tout0 == bytes_of(tout));
  kvl_lite_UninitKVLS(s);
  kvl_lite_UninitKVL(k);
  kvl_lite_UninitTCY(t);
}

// A host's whole session on each kind: init, frames, uninit, init again.
TEST_F(If3HostTest, SessionsOfTheThreeKinds) {
  // This is the raw type given at init; the frames below choose their own, so a session opened
  // with 5 still runs frames of type 1 and 0.
  for (uint32_t raw_type : {0u, 1u, 5u}) {
    SCOPED_TRACE(raw_type);
    init_.raw_type = raw_type;
    Block kvls(kvl_lite_GetAllocateSizeKVLS), kvl(kvl_lite_GetAllocateSizeKVL), tcy(kvl_lite_GetAllocateSizeTCY);
    auto* s = kvls.as<kvllite_if3_kvls_data_t>();
    auto* k = kvl.as<kvllite_if3_kvl_data_t>();
    auto* t = tcy.as<kvllite_if3_tcy_data_t>();
    // The second round inits the same memory without refilling it, so init has to cope with what a
    // finished session left behind.
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(kvl_lite_InitKVLS(s, &init_), 0u);
      ASSERT_EQ(kvl_lite_InitKVL(k, &init_), 0u);
      ASSERT_EQ(kvl_lite_InitTCY(t, &init_), 0u);
      auto kout = std::make_unique<kvllite_if3_kvl_out_t>();
      kvllite_if3_tcy_out_t tout{};
      kvllite_if3_kvls_out_t sout{};
      for (int32_t frame = 0; frame < 3; ++frame) {
        kvllite_if3_kvls_in_t sin{};
        sin.tuning = init_.tuning;
        sin.req_num = frame;
        // Frames alternate raw types: every set and controller is ready.
        sin.raw_type = (frame % 2 == 0) ? 1 : 0;
        sin.geom.kvls_width = sin.geom.tg_width = 4000;
        sin.geom.kvls_height = sin.geom.tg_height = 3000;
        EXPECT_EQ(kvl_lite_CalcKVLS(s, &sin, &sout), 0u);
        auto kin = kvl_in(frame);
        kin.flow.raw_type = sin.raw_type;
        // Seeds a stale size and pointer before each frame. With dumping off the calc has to
        // overwrite both, or the host would see a dump that does not exist.
        kout->dump_buff = {5, reinterpret_cast<uint8_t*>(kout.get())};
        EXPECT_EQ(kvl_lite_CalcKVL(k, &kin, kout.get()), 0u);
        EXPECT_EQ(kout->dump_buff.size, 0);
        EXPECT_EQ(kout->dump_buff.buf, nullptr);
        auto tin = tcy_in(frame);
        tin.flow.raw_type = sin.raw_type;
        EXPECT_EQ(kvl_lite_CalcTCY(t, &tin, &tout), 0u);
        EXPECT_EQ(tout.dump_buff.buf, nullptr);
      }
      EXPECT_EQ(kvl_lite_UninitKVLS(s), 0u);
      EXPECT_EQ(kvl_lite_UninitKVL(k), 0u);
      EXPECT_EQ(kvl_lite_UninitTCY(t), 0u);
    }
  }
}

// An unusable tuning input is reported, not fatal.
TEST_F(If3HostTest, CalcsWithoutTuningArray) {
  Block kvl(kvl_lite_GetAllocateSizeKVL);
  auto* k = kvl.as<kvllite_if3_kvl_data_t>();
  // Two unusable forms are tried: a null array at init, then at the calc a valid pointer with a
  // length of zero. Both calls still return 0, unlike a missing argument, which returns 1.
  init_.tuning = {nullptr, 0, 0};
  ASSERT_EQ(kvl_lite_InitKVL(k, &init_), 0u);
  auto kin = kvl_in(1);
  kin.tuning = {tuning_.data(), 0, 3};
  auto kout = std::make_unique<kvllite_if3_kvl_out_t>();
  EXPECT_EQ(kvl_lite_CalcKVL(k, &kin, kout.get()), 0u);
  EXPECT_EQ(kvl_lite_UninitKVL(k), 0u);
}

// The host reads the register, exif and spline records by field name; the
// fixed fields land at the words the block expects.
TEST_F(If3HostTest, OutputRecordsReadByFieldName) {
  Block kvl(kvl_lite_GetAllocateSizeKVL), tcy(kvl_lite_GetAllocateSizeTCY);
  auto* k = kvl.as<kvllite_if3_kvl_data_t>();
  auto* t = tcy.as<kvllite_if3_tcy_data_t>();
  ASSERT_EQ(kvl_lite_InitKVL(k, &init_), 0u);
  ASSERT_EQ(kvl_lite_InitTCY(t, &init_), 0u);
  // The record starts zeroed, so the nonzero values expected below show that the calc wrote those
  // words.
  auto kout = std::make_unique<kvllite_if3_kvl_out_t>();
  auto kin = kvl_in(0x1234);
  kin.crop.w[KVLLITE_IF3_CROP_KVL_WIDTH] = 4000;
  kin.crop.w[KVLLITE_IF3_CROP_KVL_HEIGHT] = 3000;
  ASSERT_EQ(kvl_lite_CalcKVL(k, &kin, kout.get()), 0u);
  const kvllite_if3_reg_t& r = kout->reg;
  EXPECT_EQ(r.f0_blk_num_x, 12u);
  EXPECT_EQ(r.f0_blk_num_y, 9u);
  EXPECT_EQ(r.f1_blk_num_y, 9u);
  EXPECT_EQ(r.fixed_ctrl_a[1], 2u);
  EXPECT_EQ(r.fixed_ctrl_a[12], 1000u);
  EXPECT_EQ(r.luma_coef[0] + r.luma_coef[1] + r.luma_coef[2], 512u) << "BT.601 weights in 1/512";
  // The green weight 0.587 times 512 is 300.5, rounded to 301; with red at 153 and blue at 58 the
  // three add up to exactly 512.
  EXPECT_EQ(r.luma_coef[1], 301u);
  EXPECT_EQ(r.fixed_ctrl_b[3], 960u);
  EXPECT_EQ(r.fixed_ctrl_c[1], 16u);
  EXPECT_EQ(r.fixed_ctrl_c[26], 8u);
  EXPECT_EQ(r.fixed_ctrl_d[0], 1u);
  EXPECT_EQ(r.fixed_ctrl_d[1], 0u);
  EXPECT_EQ(r.hfe_glb_curve[0], 0u);
  for (const auto& row : r.bce_curve_f0) {
    for (const auto& curve : row) {
      // Block curve values are limited to 10 bits, while the GTM curve below may use 12 bits, up
      // to 4095.
      for (uint32_t v : curve) EXPECT_LE(v, 1023u);
    }
  }
  for (uint32_t v : r.hw_gtm_curve) EXPECT_LE(v, 4095u);
  const kvllite_if3_exif_t& e = kout->exif;
  EXPECT_EQ(e.frame_id, 0x1234u);
  EXPECT_EQ(e.cb_ver, 14371u);
  EXPECT_EQ(e.all_ones, 0xFFFFFFFFu);
  EXPECT_EQ(e.kvl_width, 4000u);
  EXPECT_EQ(e.kvl_height, 3000u);
  EXPECT_EQ(e.output_curve[16], 4095u) << "the gain record's output points";
  EXPECT_EQ(kout->gtm_spline.gtmSplineControlPointSLP[0], 0u);

  kvllite_if3_tcy_out_t tout{};
  // No crop is set because the TCY input has none, so the size words of its exif record are
  // expected to stay zero.
  auto tin = tcy_in(7);
  ASSERT_EQ(kvl_lite_CalcTCY(t, &tin, &tout), 0u);
  EXPECT_EQ(tout.exif.frame_id, 7u);
  EXPECT_EQ(tout.exif.kvl_width, 0u) << "the TCY calc has no crop";
  EXPECT_EQ(tout.exif.crop_y_height, 0u);
  EXPECT_EQ(kvl_lite_UninitKVL(k), 0u);
  EXPECT_EQ(kvl_lite_UninitTCY(t), 0u);
}

}  // namespace
