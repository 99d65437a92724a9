// Dump round trips of the controllers: every record a set covers comes back
// byte for byte, live pointers stay live, the sizes match what is written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "tests/pipeline_doubles/dip_fixture.h"

namespace {

// Byte i gets 7 * i + 3 cut to 8 bits: 3, 10, 17 and so on, 255 at i = 36 and then 6. Neighbouring
// bytes differ and the sequence repeats only after 256 bytes, so a record restored at a slightly
// wrong offset shows up. Pointer fields are filled too and must not be followed afterwards.
template <typename T>
void fill_pattern(T* block) {
  auto* b = reinterpret_cast<uint8_t*>(block);
  for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>(i * 7u + 3u);
}

// The header is handed to the readers as a separate argument. The buffers in these tests begin
// directly with the first record, so the 64 bytes named here are not present in them.
kvllite_dump_header_t frame_header(uint32_t level) {
  kvllite_dump_header_t h{};
  h.dump_header_size = 64;
  h.struct_header_size = KVLLITE_DUMP_RECORD_HEADER_BYTES;
  h.dump_level = level;
  return h;
}

// Compares raw bytes, padding included. This works because the blocks compared come from zeroed
// memory or a byte pattern, so the padding has known content as well.
template <typename T>
bool same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}
bool same_bytes(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

// Pointer fields follow the live-pointer rule: the expected value is the live one.
template <typename T, typename P>
void keep_live(T* expect, P T::*field, const T& live) {
  // Changes the expected block, not the restored one. It may only be used after the source has
  // been written to the dump, otherwise the dump would already hold the live pointer and the check
  // would prove nothing.
  expect->*field = live.*field;
}

using D0 = kvllite_if4_dip0_controller_t;

TEST(DumpRoundTrip, Dip0LevelTwoRestoresEveryRecord) {
  kvltest::CaptureLog log;
  auto src = kvltest::zeroed_block<D0>();
  fill_pattern(src.get());
  // A block is dumped in two sets chosen by the last argument: 1 gives the dc set, 0 the main set.
  // Only both together restore the whole block, so the test writes and reads the two.
  const uint32_t dc_size = kvllite_if4_alg4_dip0_controller_get_dump_size(2, 1);
  const uint32_t main_size = kvllite_if4_alg4_dip0_controller_get_dump_size(2, 0);
  // The four parts are the controller's own records, then preprocessing, worker and
  // postprocessing, 72,912 bytes in all. Dip0SetSizesByLevel checks the same numbers part by part.
  EXPECT_EQ(dc_size, 280u + 5556u + 66124u + 952u);
  // The 16 extra bytes hold 0xEE and lie beyond the end pointer given to the writers, so a write
  // past the counted size becomes visible in the first of them.
  std::vector<uint8_t> dc(dc_size + 16, 0xEE), mainf(main_size + 16, 0xEE);
  uint8_t* dc_end = kvllite_if4_alg4_dip0_controller_set_dump_data(dc.data(), dc.data() + dc_size, src.get(), 2, 1);
  uint8_t* main_end =
      kvllite_if4_alg4_dip0_controller_set_dump_data(mainf.data(), mainf.data() + main_size, src.get(), 2, 0);
  ASSERT_NE(dc_end, nullptr);
  ASSERT_NE(main_end, nullptr);
  EXPECT_EQ(static_cast<uint32_t>(dc_end - dc.data()), dc_size);
  // The controller counts 1,964 bytes more than it writes at level 2.
  EXPECT_EQ(static_cast<uint32_t>(main_end - mainf.data()), main_size - 1964u);
  EXPECT_EQ(dc[dc_size], 0xEE);

  auto dst = kvltest::zeroed_block<D0>();
  const kvllite_dump_header_t hdr = frame_header(2);
  // Both sets are read into one zeroed block. A record that neither read restores stays zero and
  // differs from the pattern. For the main set the length actually written is passed, because the
  // bytes after it are 0xEE filler and not records.
  kvllite_if4_alg4_dip0_controller_get_dump_data(dc.data(), &hdr, dst.get(), dc_size);
  kvllite_if4_alg4_dip0_controller_get_dump_data(mainf.data(), &hdr, dst.get(),
                                                 static_cast<uint32_t>(main_end - mainf.data()));
  // The second message is part of a normal read: the controller's own reader meets records that
  // belong to its stages and reports them, and the stage readers then restore them.
  EXPECT_TRUE(kvltest::has_line("struct_header_size 12, dump_level 2"));
  EXPECT_TRUE(kvltest::has_line("type_tag unrecognized by controller"));

  const D0& s = *src;
  D0& d = *dst;
  EXPECT_TRUE(same(s.prev, d.prev));
  EXPECT_TRUE(same(s.flow, d.flow));
  EXPECT_TRUE(same(s.ae, d.ae));
  EXPECT_TRUE(same(s.fd, d.fd));
  EXPECT_TRUE(same(s.common.rec, d.common.rec));
  EXPECT_TRUE(same(s.crop, d.crop));
  EXPECT_TRUE(same(s.metering, d.metering));
  EXPECT_TRUE(same(s.pipe, d.pipe));
  // From here on the source serves as the expected result, so its pointer fields are replaced by
  // those of the restored block. The reference s names the same block and sees these changes,
  // which the comparisons below need.
  D0* e = src.get();
  keep_live(&e->stat, &kvllite_prepro_stat_t::kvlso, d.stat);
  keep_live(&e->rec24, &kvllite_prepro_yuv_stat_t::yuv_statistic, d.rec24);
  keep_live(&e->aiseg, &kvllite_prepro_aiseg_t::labelmap, d.aiseg);
  keep_live(&e->aiseg, &kvllite_prepro_aiseg_t::cvmap_p, d.aiseg);
  keep_live(&e->work.head.cg.cross, &kvllite_cg_cross_data_t::sync_kvlso, d.work.head.cg.cross);
  // The dumped bytes of this field were pattern bytes, so a null here shows that the reader kept
  // the pointer the block had before the read.
  EXPECT_EQ(d.stat.kvlso, nullptr);
  EXPECT_TRUE(same(s.stat, d.stat));
  EXPECT_TRUE(same(s.rec24, d.rec24));
  EXPECT_TRUE(same(s.aiseg, d.aiseg));
  EXPECT_TRUE(same(s.kc_target, d.kc_target));
  EXPECT_TRUE(same(s.kc_tpf, d.kc_tpf));
  EXPECT_TRUE(same(s.cae, d.cae));
  EXPECT_TRUE(same(s.aitone, d.aitone));
  EXPECT_TRUE(same(s.normal, d.normal));
  EXPECT_TRUE(same(s.csce20, d.csce20));
  EXPECT_TRUE(same(s.dwg, d.dwg));
  EXPECT_TRUE(same(s.face, d.face));
  EXPECT_TRUE(same(s.blend, d.blend));
  EXPECT_TRUE(same(s.spf, d.spf));
  EXPECT_TRUE(same(s.tpf, d.tpf));
  EXPECT_TRUE(same(s.csce10, d.csce10));
  // The pattern's APL words are not codes: they come back bounded, the rest as dumped.
  auto stat = std::make_unique<kvllite_local_stat_t>(s.cae_stat);
  // Applies the reader's bounding to a copy of the source to get the expected record. The check
  // that the raw source differs makes sure the pattern really held values to bound.
  kvllite_local_stat_bound_restored(stat.get());
  EXPECT_TRUE(same(*stat, d.cae_stat));
  EXPECT_FALSE(same(s.cae_stat, d.cae_stat));
  // The fused curves are never dumped.
  const kvllite_bce_blk_curves_t zero{};
  EXPECT_TRUE(same(d.fused[0], zero));

  // Stage states.
  const auto& sp = s.preproc;
  const auto& dp = d.preproc;
  EXPECT_TRUE(same(sp.lead, dp.lead) && same(sp.aiseg, dp.aiseg) && same(sp.stat, dp.stat));
  EXPECT_TRUE(same(sp.ae, dp.ae) && same(sp.fd, dp.fd) && same(sp.pipe, dp.pipe));
  EXPECT_TRUE(same(sp.metering, dp.metering) && same(sp.crop, dp.crop));
  const auto& sw = s.work;
  const auto& dw = d.work;
  EXPECT_TRUE(same(sw.head.kc_target, dw.head.kc_target) && same(sw.head.kc_tpf, dw.head.kc_tpf));
  EXPECT_TRUE(same(sw.head.cae, dw.head.cae) && same(sw.head.cae_dc, dw.head.cae_dc));
  EXPECT_TRUE(same(sw.head.aitone, dw.head.aitone));
  for (int l = 0; l < KVLLITE_LAYERS; ++l) {
    EXPECT_TRUE(same(sw.head.normal[l].state, dw.head.normal[l].state) &&
                same(sw.head.normal[l].dc, dw.head.normal[l].dc));
    EXPECT_TRUE(same(sw.head.spf[l].state, dw.head.spf[l].state) && same(sw.head.spf[l].dc, dw.head.spf[l].dc));
    EXPECT_TRUE(same(sw.tail.face[l], dw.tail.face[l]) && same(sw.tail.tpf[l], dw.tail.tpf[l]));
    EXPECT_TRUE(same(sw.tail.blend[l].state, dw.tail.blend[l].state) &&
                same(sw.tail.blend[l].dc, dw.tail.blend[l].dc));
  }
  // For these two states only the leading bytes are compared: 8 for csce20 and the dump length for
  // CG. The cross data of CG is compared separately, after its pointer was made equal.
  EXPECT_TRUE(same_bytes(&sw.head.csce20, &dw.head.csce20, 8));
  EXPECT_TRUE(same_bytes(&sw.head.cg, &dw.head.cg, KVLLITE_CG_STATE_DUMP_BYTES));
  EXPECT_TRUE(same(sw.head.cg.cross, dw.head.cg.cross));
  EXPECT_TRUE(same(sw.tail.csce10, dw.tail.csce10) && same(sw.tail.csce10_dc, dw.tail.csce10_dc));
  EXPECT_TRUE(same(s.postproc.kvl, d.postproc.kvl));
  EXPECT_TRUE(same(s.postproc.dwg, d.postproc.dwg) && same(s.postproc.rac, d.postproc.rac));
  EXPECT_TRUE(same(s.postproc.csmcpre, d.postproc.csmcpre) && same(s.postproc.csce10, d.postproc.csce10));
}

// A restored local-statistics record with APLs outside the 12-bit codes:
// every APL comes back as the nearest code, on both controllers that hold
// the record, and in-range APLs as dumped.
TEST(DumpRoundTrip, RestoredAplsAreBoundedToCodes) {
  kvltest::CaptureLog log;
  auto rec = std::make_unique<kvllite_local_stat_t>();
  std::memset(rec.get(), 0, sizeof(*rec));
  // The two tables belong together by position and cover both sides of each limit: -1 becomes 0,
  // 4095 stays, 4096 becomes 4095, and the extreme integers go to the nearer end.
  const int32_t wild[] = {std::numeric_limits<int32_t>::min(), -1, 0, 2000, 4095, 4096,
                          std::numeric_limits<int32_t>::max()};
  const int32_t want[] = {0, 0, 0, 2000, 4095, 4095, 4095};
  constexpr int32_t kN = static_cast<int32_t>(std::size(wild));
  // Each array reads the table one place further on. At block 2 the three hold 0, 2000 and 4095,
  // so a reader that mixed up the arrays would be caught, not only one that failed to bound.
  for (int32_t b = 0; b < KVLLITE_LS_BLOCKS; ++b) {
    rec->fg_splitted_apl[b] = wild[b % kN];
    rec->bg_splitted_apl[b] = wild[(b + 1) % kN];
    rec->bg_splitted_apl_smooth[b] = wild[(b + 2) % kN];
  }
  rec->FG_global_splitted_apl = wild[0];
  rec->BG_global_splitted_apl = wild[kN - 1];
  rec->dispatched_anchor_x_gma[1] = -5;  // not an APL: restored as dumped
  // The frame is built by hand: a 12-byte record header with size, tag and index, then the record
  // itself. Tag 185 is the one both controllers read as local statistics.
  std::vector<uint8_t> frame(12 + sizeof(kvllite_local_stat_t));
  const huelite_dump_struct_header_t h{sizeof(kvllite_local_stat_t), 185, 0};
  std::memcpy(frame.data(), &h, sizeof h);
  std::memcpy(frame.data() + 12, rec.get(), sizeof(*rec));
  const kvllite_dump_header_t hdr = frame_header(2);
  auto d0 = kvltest::zeroed_block<D0>();
  auto d3 = kvltest::zeroed_block<kvllite_if4_dip3_controller_t>();
  kvllite_if4_alg4_dip0_controller_get_dump_data(frame.data(), &hdr, d0.get(), static_cast<uint32_t>(frame.size()));
  kvllite_if4_alg4_dip3_controller_get_dump_data(frame.data(), &hdr, d3.get(), static_cast<uint32_t>(frame.size()));
  // One frame went to both readers, so both records are held against the same table. The anchor
  // value of -5 must survive, which shows that the bounding is limited to the APL fields.
  for (const kvllite_local_stat_t* got : {&d0->cae_stat, &d3->cae_stat}) {
    for (int32_t b = 0; b < KVLLITE_LS_BLOCKS; ++b) {
      EXPECT_EQ(got->fg_splitted_apl[b], want[b % kN]) << b;
      EXPECT_EQ(got->bg_splitted_apl[b], want[(b + 1) % kN]) << b;
      EXPECT_EQ(got->bg_splitted_apl_smooth[b], want[(b + 2) % kN]) << b;
    }
    EXPECT_EQ(got->FG_global_splitted_apl, 0);
    EXPECT_EQ(got->BG_global_splitted_apl, 4095);
    EXPECT_EQ(got->dispatched_anchor_x_gma[1], -5);
  }
}

TEST(DumpRoundTrip, Dip0SetSizesByLevel) {
  struct row_t {
    uint32_t level, dc, ctrl, pre, work, post;
  };
  // Columns are level, dc flag, then the bytes of the controller, preprocessing, worker and
  // postprocessing sets. For level 2 with flag 0 the controller total must be 237500 + 1720 +
  // 472096 + 31192 = 742,508.
  const row_t rows[] = {
      {0, 1, 280, 5556, 66124, 952},   {1, 1, 280, 5556, 66124, 952}, {2, 1, 280, 5556, 66124, 952},
      {3, 1, 0, 0, 0, 0},              {4, 1, 280, 0, 4404, 0},       {5, 1, 280, 0, 4404, 0},
      {6, 1, 0, 0, 0, 0},              {0, 0, 1964, 0, 0, 0},         {2, 0, 237500, 1720, 472096, 31192},
      {3, 0, 145960, 0, 0, 0},         {4, 0, 2364, 0, 0, 0},         {5, 0, 31428, 0, 0, 0},
      {7, 0, 0, 0, 0, 0},
  };
  for (const row_t& r : rows) {
    EXPECT_EQ(kvllite_if4_alg4_dip0_preproc_get_dump_size(r.level, r.dc), r.pre) << r.level << r.dc;
    EXPECT_EQ(kvllite_alg4_dip0_get_dump_size(r.level, r.dc), r.work) << r.level << r.dc;
    EXPECT_EQ(kvllite_if4_alg4_dip0_postproc_get_dump_size(r.level, r.dc), r.post) << r.level << r.dc;
    EXPECT_EQ(kvllite_if4_alg4_dip0_controller_get_dump_size(r.level, r.dc), r.ctrl + r.pre + r.work + r.post);
  }
  // Every level and flag: what is written fits what is counted.
  kvltest::CaptureLog log;
  auto c = kvltest::zeroed_block<D0>();
  for (uint32_t level = 0; level < 8; ++level) {
    for (uint32_t dc = 0; dc < 2; ++dc) {
      const uint32_t n = kvllite_if4_alg4_dip0_controller_get_dump_size(level, dc);
      // The four extra bytes serve as a guard and also keep the buffer non-empty when the counted
      // size is 0, as at level 3 with the dc flag. Then data() is still usable and buf[n] exists.
      std::vector<uint8_t> buf(n + 4, 0xCD);
      uint8_t* end = kvllite_if4_alg4_dip0_controller_set_dump_data(buf.data(), buf.data() + n, c.get(), level, dc);
      ASSERT_NE(end, nullptr);
      // At most, not exactly: the level 2 main set is counted 1,964 bytes larger than what is
      // written. The count is an upper bound for the allocation, and the returned end gives the
      // true length.
      EXPECT_LE(static_cast<uint32_t>(end - buf.data()), n);
      EXPECT_EQ(buf[n], 0xCD);
    }
  }
}

TEST(DumpRoundTrip, Dip0MainLevelOneHoldsMapsAndFaceWord) {
  kvltest::CaptureLog log;
  auto c = kvltest::zeroed_block<D0>();
  // Two different values, one in each of the records this set holds, so that each can be found
  // again at its own offset in the buffer.
  c->aiseg.sky_conf[0][0] = 77;
  c->fd.face_v = 1234;
  std::vector<uint8_t> buf(4096);
  uint8_t* end = kvllite_if4_alg4_dip0_controller_set_dump_data(buf.data(), buf.data() + buf.size(), c.get(), 1, 0);
  // Two records make up the 1,756 bytes: 12 + 1728 for tag 217 and 12 + 4 for tag 216. The second
  // header therefore starts at 1740 and its single word at 1752.
  ASSERT_EQ(end - buf.data(), 1756);
  huelite_dump_struct_header_t h{};
  std::memcpy(&h, buf.data(), sizeof h);
  EXPECT_EQ(h.data_size, 1728u);
  EXPECT_EQ(h.type_tag, 217u);
  int32_t sky = 0;
  // Behind the 12-byte header, the sky confidence map starts 432 bytes into the payload.
  std::memcpy(&sky, buf.data() + 12 + 432, 4);
  EXPECT_EQ(sky, 77);
  std::memcpy(&h, buf.data() + 1740, sizeof h);
  EXPECT_EQ(h.type_tag, 216u);
  int32_t fv = 0;
  std::memcpy(&fv, buf.data() + 1752, 4);
  EXPECT_EQ(fv, 1234);
  // 217 is written but not read back.
  auto d = kvltest::zeroed_block<D0>();
  const kvllite_dump_header_t hdr = frame_header(1);
  kvllite_if4_alg4_dip0_controller_get_dump_data(buf.data(), &hdr, d.get(), 1756);
  // The value 77 was in the buffer, as checked above, so a zero here means that the reader passed
  // over the record. The face word behind it must still arrive, so skipping has to advance by the
  // right length.
  EXPECT_EQ(d->aiseg.sky_conf[0][0], 0);
  EXPECT_EQ(d->fd.face_v, 1234);
}

TEST(DumpRoundTrip, Dip3TagsAndBackgroundIndex) {
  kvltest::CaptureLog log;
  using D3 = kvllite_if4_dip3_controller_t;
  auto c = kvltest::zeroed_block<D3>();
  fill_pattern(c.get());
  // Tag 17 is refused: nothing written, size 0.
  uint8_t probe[16] = {};
  // A refused tag returns the start pointer and not null. Callers that chain writers by the
  // returned pointer can go on, and the difference from the start is 0 bytes.
  EXPECT_EQ(kvllite_if4_alg4_dip3_controller_set_dump_data(probe, probe + 16, c.get(), 2, 0, 17), probe);
  EXPECT_EQ(kvllite_if4_alg4_dip3_controller_get_dump_size(2, 17, 0), 0u);
  EXPECT_TRUE(kvltest::has_line("unsupported controller_tag: 17"));
  // Tag 18, dc, level 3: no controller record, the stage writers still run.
  EXPECT_EQ(kvllite_if4_alg4_dip3_controller_get_dump_size(3, 18, 1), 0u);
  // Tag 11 sizes.
  EXPECT_EQ(kvllite_if4_alg4_dip3_controller_get_dump_size(0, 11, 1), 280u + 5040u + 4420u + 32u);
  // Controller, preprocessing, worker and postprocessing again, 59,664 bytes together. These are
  // the same four numbers that dip1 writes for its main set at level 2.
  EXPECT_EQ(kvllite_if4_alg4_dip3_controller_get_dump_size(2, 11, 0), 33628u + 684u + 25320u + 32u);
  // A record 48 with index 5 lands in the background copy.
  uint8_t frame[12 + sizeof(kvllite_local_normal_out_t)];
  // The index is 5 on purpose, although the test looks at only two copies: a non-zero index has to
  // select the background copy instead of being used as an array position.
  const huelite_dump_struct_header_t h{sizeof(kvllite_local_normal_out_t), 48, 5};
  std::memcpy(frame, &h, sizeof h);
  std::memset(frame + 12, 0x42, sizeof(kvllite_local_normal_out_t));
  auto d = kvltest::zeroed_block<D3>();
  const kvllite_dump_header_t hdr = frame_header(2);
  kvllite_if4_alg4_dip3_controller_get_dump_data(frame, &hdr, d.get(), sizeof frame);
  const kvllite_local_normal_out_t zero{};
  EXPECT_TRUE(same(d->normal[0], zero));
  // One byte from the middle of the payload stands for the whole record, and the zero foreground
  // copy shows that the record was not stored twice.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&d->normal[1])[100], 0x42);
}

TEST(DumpRoundTrip, TrawAndDip1Sets) {
  kvltest::CaptureLog log;
  kvllite_traw_postproc_state_t s{{1, 2}, {3, 4}};
  uint8_t buf[64] = {};
  uint8_t* end = kvllite_if4_alg4_traw0_postproc_set_dump_data(buf, buf + 64, &s, 4, 1);
  // Two records of one word each: 2 * (12 + 4) = 32 bytes. That is why the second header is read
  // at offset 16.
  ASSERT_EQ(end - buf, 32);
  huelite_dump_struct_header_t h{};
  std::memcpy(&h, buf, 12);
  EXPECT_EQ(h.type_tag, 56u);
  std::memcpy(&h, buf + 16, 12);
  EXPECT_EQ(h.type_tag, 58u);
  // Level 3 selects no record in this set, so the writer returns the pointer it was given.
  EXPECT_EQ(kvllite_if4_alg4_traw0_postproc_set_dump_data(buf, buf + 64, &s, 3, 0), buf);
  EXPECT_EQ(kvllite_if4_alg4_traw1_postproc_get_dump_size(2, 0), 32u);
  // dip1's worker dc set at level 0 is exactly 4,420 bytes.
  EXPECT_EQ(kvllite_alg4_dip1_get_dump_size(0, 1), 4420u);
  EXPECT_EQ(kvllite_alg4_dip1_get_dump_size(3, 1), 0u);
  // dip2's postprocessing reader takes the dip1 words into its leading words.
  kvllite_dip1_postproc_state_t d1{{10, 11}, {12, 13}};
  uint8_t f1[64] = {};
  // The main set is written first and the dc set is appended at the returned pointer, so the
  // reader gets both in one frame. The limit stays the end of the whole array in both calls.
  uint8_t* e1 = kvllite_if4_alg4_dip1_postproc_set_dump_data(f1, f1 + 64, &d1, 2, 0);
  e1 = kvllite_if4_alg4_dip1_postproc_set_dump_data(e1, f1 + 64, &d1, 2, 1);
  auto d2 = kvltest::zeroed_block<kvllite_dip2_postproc_state_t>();
  const kvllite_dump_header_t hdr = frame_header(2);
  kvllite_if4_alg4_dip2_postproc_get_dump_data(f1, &hdr, d2.get(), static_cast<uint32_t>(e1 - f1));
  // The values 10 to 13 are all different, so the four checks also fix the order: the first pair
  // of dip1 goes to words 0 and 1, the second pair to words 2 and 3.
  EXPECT_EQ(d2->lead[0], 10u);
  EXPECT_EQ(d2->lead[1], 11u);
  EXPECT_EQ(d2->lead[2], 12u);
  EXPECT_EQ(d2->lead[3], 13u);
}

}  // namespace

namespace {

// Allocates the counted size, writes, then shrinks the buffer to what was really written. The size
// of the returned vector is therefore the true frame length and can go straight to a reader. A
// null from the writer gives an empty vector, which a size check then reports.
template <typename C>
std::vector<uint8_t> write_frame(C* c, uint32_t level, uint32_t dc, uint32_t (*size)(uint32_t, uint32_t),
                                 uint8_t* (*write)(uint8_t*, const uint8_t*, C*, uint32_t, uint32_t)) {
  const uint32_t n = size(level, dc);
  std::vector<uint8_t> buf(n);
  uint8_t* end = write(buf.data(), buf.data() + n, c, level, dc);
  buf.resize(end != nullptr ? static_cast<size_t>(end - buf.data()) : 0u);
  return buf;
}

TEST(DumpRoundTrip, Dip1LevelTwoAndDip2Reader) {
  kvltest::CaptureLog log;
  using D1 = kvllite_if4_dip1_controller_t;
  auto src = kvltest::zeroed_block<D1>();
  fill_pattern(src.get());
  const auto dc = write_frame<D1>(src.get(), 2, 1, kvllite_if4_alg4_dip1_controller_get_dump_size,
                                  kvllite_if4_alg4_dip1_controller_set_dump_data);
  const auto mainf = write_frame<D1>(src.get(), 2, 0, kvllite_if4_alg4_dip1_controller_get_dump_size,
                                     kvllite_if4_alg4_dip1_controller_set_dump_data);
  // The sizes are those actually written, 9,772 and 59,664 bytes. Unlike dip0's main set, these
  // sums of the four parts match the written length exactly.
  EXPECT_EQ(dc.size(), 280u + 5040u + 4420u + 32u);
  EXPECT_EQ(mainf.size(), 33628u + 684u + 25320u + 32u);
  auto dst = kvltest::zeroed_block<D1>();
  const kvllite_dump_header_t hdr = frame_header(2);
  kvllite_if4_alg4_dip1_controller_get_dump_data(dc.data(), &hdr, dst.get(), static_cast<uint32_t>(dc.size()));
  kvllite_if4_alg4_dip1_controller_get_dump_data(mainf.data(), &hdr, dst.get(), static_cast<uint32_t>(mainf.size()));
  D1* e = src.get();
  // Only two pointer fields need this among the records compared here. It has to happen after both
  // frames were written and before the stat and cross comparisons below.
  keep_live(&e->stat, &kvllite_prepro_stat_t::kvlso, dst->stat);
  keep_live(&e->work.cg.cross, &kvllite_cg_cross_data_t::sync_kvlso, dst->work.cg.cross);
  EXPECT_TRUE(same(e->prev, dst->prev) && same(e->flow, dst->flow));
  EXPECT_TRUE(same(e->ae, dst->ae) && same(e->common, dst->common) && same(e->crop, dst->crop));
  EXPECT_TRUE(same(e->metering, dst->metering) && same(e->pipe, dst->pipe) && same(e->stat, dst->stat));
  EXPECT_TRUE(same(e->cae, dst->cae) && same(e->dwg, dst->dwg));
  EXPECT_TRUE(same(e->work.cae, dst->work.cae) && same(e->work.cae_dc, dst->work.cae_dc));
  EXPECT_TRUE(same_bytes(&e->work.cg, &dst->work.cg, KVLLITE_CG_STATE_DUMP_BYTES));
  EXPECT_TRUE(same(e->work.cg.cross, dst->work.cg.cross));
  EXPECT_TRUE(same(e->postproc, dst->postproc));
  // The DB key, the RAC result and the RAC state are not dumped.
  EXPECT_EQ(dst->rac.kernel9_cpys[0], 0);

  // dip2 reads the dip1 CAE and CG records into its own places.
  auto d2 = kvltest::zeroed_block<kvllite_if4_dip2_controller_t>();
  // The frames written by dip1 go to the reader of dip2 unchanged. This works through shared
  // record tags: each record is stored where dip2 keeps it, so the comparisons run between two
  // different controller types.
  kvllite_if4_alg4_dip2_controller_get_dump_data(mainf.data(), &hdr, d2.get(), static_cast<uint32_t>(mainf.size()));
  kvllite_if4_alg4_dip2_controller_get_dump_data(dc.data(), &hdr, d2.get(), static_cast<uint32_t>(dc.size()));
  EXPECT_TRUE(same(e->cae, d2->cae) && same(e->dwg, d2->dwg) && same(e->metering, d2->metering));
  EXPECT_TRUE(same(e->work.cae, d2->work.cae));
  EXPECT_TRUE(same(e->work.cg.cross, d2->work.cg.cross));
  EXPECT_TRUE(same(e->flow, d2->flow));
  EXPECT_TRUE(kvltest::has_line("type_tag unrecognized by controller"));  // 183 is dip1's
}

TEST(DumpRoundTrip, Dip3BothTagsRestoreTheirHalves) {
  kvltest::CaptureLog log;
  using D3 = kvllite_if4_dip3_controller_t;
  auto src = kvltest::zeroed_block<D3>();
  fill_pattern(src.get());
  std::vector<std::vector<uint8_t>> frames;
  // Fixes the order of the frames that the loop below decodes by position: 0 is tag 18 main, 1 is
  // tag 18 dc, 2 is tag 11 main and 3 is tag 11 dc.
  for (int32_t tag : {18, 11}) {
    for (uint32_t dc = 0; dc < 2; ++dc) {
      const uint32_t n = kvllite_if4_alg4_dip3_controller_get_dump_size(2, tag, dc);
      std::vector<uint8_t> buf(n);
      uint8_t* end = kvllite_if4_alg4_dip3_controller_set_dump_data(buf.data(), buf.data() + n, src.get(), 2, dc, tag);
      ASSERT_NE(end, nullptr);
      buf.resize(static_cast<size_t>(end - buf.data()));
      frames.push_back(buf);
    }
  }
  // Tag 18's main part is counted 6,188 bytes above what it writes at level 2.
  EXPECT_EQ(frames[0].size() + 6188u, kvllite_if4_alg4_dip3_controller_get_dump_size(2, 18, 0));
  const kvllite_dump_header_t hdr = frame_header(2);
  for (size_t i = 0; i < frames.size(); ++i) {
    // Each frame gets a fresh zeroed block. With a shared one, records restored from a tag 18
    // frame would still be there when a tag 11 frame is checked for their absence.
    auto dst = kvltest::zeroed_block<D3>();
    kvllite_if4_alg4_dip3_controller_get_dump_data(frames[i].data(), &hdr, dst.get(),
                                                   static_cast<uint32_t>(frames[i].size()));
    // Follows from the order of the frames: the first two carry tag 18, and odd positions are dc
    // sets.
    const bool kvl = i < 2;
    const bool dc = (i % 2) == 1;
    SCOPED_TRACE(i);
    if (dc) {
      EXPECT_TRUE(same(src->prev, dst->prev) && same(src->flow, dst->flow));
      EXPECT_TRUE(same(src->work.head.cae_dc, dst->work.head.cae_dc));
      // These two records belong to tag 18 alone. For tag 11 the comparison must come out unequal,
      // as the fresh block holds zeros there and the source holds the pattern.
      EXPECT_EQ(same(src->work.head.kc_tpf.dc, dst->work.head.kc_tpf.dc), kvl);
      EXPECT_EQ(same(src->postproc.kvl.precheck, dst->postproc.kvl.precheck), kvl);
    } else {
      EXPECT_TRUE(same(src->cae, dst->cae) && same(src->dwg, dst->dwg) && same(src->ae, dst->ae));
      EXPECT_TRUE(same(src->work.head.cae, dst->work.head.cae));
      // The same rule in the main set: background normal, csce10 and KVL state come with tag 18
      // only, while the records compared above them come with both tags.
      EXPECT_EQ(same(src->normal[1], dst->normal[1]), kvl);
      EXPECT_EQ(same(src->work.tail.csce10, dst->work.tail.csce10), kvl);
      EXPECT_EQ(same(src->postproc.kvl.state, dst->postproc.kvl.state), kvl);
      EXPECT_EQ(src->postproc.dwg[0], dst->postproc.dwg[0]);  // word 1 travels in the dc set
    }
  }
}

TEST(DumpRoundTrip, TrawControllerReaderLeavesRecordsToItsStages) {
  kvltest::CaptureLog log;
  kvllite_if4_traw0_controller_t src{};
  src.postproc = {{0x11, 0x12}, {0x13, 0x14}};
  uint8_t buf[128] = {};
  // The second write starts where the first one ended, which puts both sets into one frame. Each
  // set is 32 bytes, hence the 64 below.
  uint8_t* end = kvllite_if4_alg4_traw0_controller_set_dump_data(buf, buf + 128, &src, 2, 1);
  end = kvllite_if4_alg4_traw0_controller_set_dump_data(end, buf + 128, &src, 2, 0);
  ASSERT_EQ(end - buf, 64);
  kvllite_if4_traw0_controller_t dst{};
  const kvllite_dump_header_t hdr = frame_header(2);
  // Lines logged while writing must not count, because the number of messages below is compared
  // exactly.
  kvltest::clear_lines();
  kvllite_if4_alg4_traw0_controller_get_dump_data(buf, &hdr, &dst, 64);
  // Each of the four records is reported once as unknown by the controller's reader and is
  // restored all the same, because the stage reader goes over the same frame. The message does not
  // mean lost data.
  EXPECT_EQ(kvltest::count_lines("type_tag unrecognized by controller"), 4);
  EXPECT_TRUE(same(src.postproc, dst.postproc));
}

}  // namespace

namespace {

// Every controller, level and flag: what set_dump_data writes fits what
// get_dump_size counts, and nothing is written past it.
TEST(DumpRoundTrip, SizeSweepOfEveryController) {
  // Zeroed blocks are enough here, since only lengths and buffer limits are checked and no record
  // is read back.
  kvltest::CaptureLog log;
  auto d1 = kvltest::zeroed_block<kvllite_if4_dip1_controller_t>();
  auto d2 = kvltest::zeroed_block<kvllite_if4_dip2_controller_t>();
  auto d3 = kvltest::zeroed_block<kvllite_if4_dip3_controller_t>();
  kvllite_if4_traw0_controller_t t0{};
  kvllite_if4_traw1_controller_t t1{};
  for (uint32_t level = 0; level < 8; ++level) {
    for (uint32_t dc = 0; dc < 2; ++dc) {
      // Pairs a counted size with the matching write call. The lambdas hold level, dc and the
      // blocks by reference, so they are valid only within the loop round that made them, where
      // they are also called.
      struct run_t {
        uint32_t size;
        std::function<uint8_t*(uint8_t*, const uint8_t*)> write;
      };
      const run_t runs[] = {
          {kvllite_if4_alg4_dip1_controller_get_dump_size(level, dc),
           [&](uint8_t* p, const uint8_t* e) { return kvllite_if4_alg4_dip1_controller_set_dump_data(p, e, d1.get(), level, dc); }},
          {kvllite_if4_alg4_dip2_controller_get_dump_size(level, dc),
           [&](uint8_t* p, const uint8_t* e) { return kvllite_if4_alg4_dip2_controller_set_dump_data(p, e, d2.get(), level, dc); }},
          {kvllite_if4_alg4_dip3_controller_get_dump_size(level, 18, dc),
           [&](uint8_t* p, const uint8_t* e) { return kvllite_if4_alg4_dip3_controller_set_dump_data(p, e, d3.get(), level, dc, 18); }},
          {kvllite_if4_alg4_dip3_controller_get_dump_size(level, 11, dc),
           [&](uint8_t* p, const uint8_t* e) { return kvllite_if4_alg4_dip3_controller_set_dump_data(p, e, d3.get(), level, dc, 11); }},
          {kvllite_if4_alg4_traw0_controller_get_dump_size(level, dc),
           [&](uint8_t* p, const uint8_t* e) { return kvllite_if4_alg4_traw0_controller_set_dump_data(p, e, &t0, level, dc); }},
          {kvllite_if4_alg4_traw1_controller_get_dump_size(level, dc),
           [&](uint8_t* p, const uint8_t* e) { return kvllite_if4_alg4_traw1_controller_set_dump_data(p, e, &t1, level, dc); }},
      };
      for (const run_t& r : runs) {
        // The eight guard bytes keep buf[r.size] readable and data() usable for sets of size 0.
        // The writers get the end without the guard.
        std::vector<uint8_t> buf(r.size + 8, 0xAB);
        uint8_t* end = r.write(buf.data(), buf.data() + r.size);
        // Holds for empty sets too: a writer with nothing to write returns the start pointer, and
        // the length then comes out as 0.
        ASSERT_NE(end, nullptr) << level << " " << dc;
        EXPECT_LE(static_cast<uint32_t>(end - buf.data()), r.size);
        EXPECT_EQ(buf[r.size], 0xAB);
      }
    }
  }
}

}  // namespace

namespace {

// Copies the header out instead of casting the buffer, so no alignment is assumed. The buffer must
// hold at least one header, as the length is not checked here.
huelite_dump_struct_header_t first_header(const std::vector<uint8_t>& buf) {
  huelite_dump_struct_header_t h{};
  std::memcpy(&h, buf.data(), sizeof h);
  return h;
}

TEST(DumpRoundTrip, StageSetsStartWithTheirFirstRecord) {
  kvltest::CaptureLog log;
  auto c = kvltest::zeroed_block<D0>();
  struct row_t {
    uint32_t size, tag;
    std::function<uint8_t*(uint8_t*, const uint8_t*)> write;
  };
  // Each row gives the payload size and tag of the first record, then the call that writes the
  // set. The payload does not include the header: the level 4 dc worker set is a single record of
  // 4,392 bytes, and with its 12 header bytes that is the 4,404 counted in Dip0SetSizesByLevel.
  const row_t rows[] = {
      {4, 62, [&](uint8_t* p, const uint8_t* e) { return kvllite_if4_alg4_dip0_preproc_set_dump_data(p, e, &c->preproc, 1, 1); }},
      {4, 70, [&](uint8_t* p, const uint8_t* e) { return kvllite_if4_alg4_dip0_preproc_set_dump_data(p, e, &c->preproc, 2, 0); }},
      {1032, 78, [&](uint8_t* p, const uint8_t* e) { return kvllite_alg4_dip0_set_dump_data(p, e, &c->work, 0, 1); }},
      {4392, 85, [&](uint8_t* p, const uint8_t* e) { return kvllite_alg4_dip0_set_dump_data(p, e, &c->work, 4, 1); }},
      {876, 103, [&](uint8_t* p, const uint8_t* e) { return kvllite_if4_alg4_dip0_postproc_set_dump_data(p, e, &c->postproc, 2, 1); }},
      {31116, 109, [&](uint8_t* p, const uint8_t* e) { return kvllite_if4_alg4_dip0_postproc_set_dump_data(p, e, &c->postproc, 2, 0); }},
  };
  for (const row_t& r : rows) {
    // Larger than the largest single stage set of dip0, the 472,096 bytes of its worker at level
    // 2, so the space never limits what a row writes.
    std::vector<uint8_t> buf(600000);
    uint8_t* end = r.write(buf.data(), buf.data() + buf.size());
    // An unchanged pointer would mean an empty set. Then the header read below would come from the
    // zeroed buffer and not from a record.
    ASSERT_NE(end, buf.data()) << r.tag;
    const huelite_dump_struct_header_t h = first_header(buf);
    EXPECT_EQ(h.data_size, r.size) << r.tag;
    EXPECT_EQ(h.type_tag, r.tag);
    EXPECT_EQ(h.index_tag, 0u);
  }
  // Level 3 gives nothing in either postprocessing set.
  uint8_t probe[16];
  // The postprocessing sets have no records at level 3, so a buffer of 16 bytes is enough and the
  // start pointer must come back for both flags.
  EXPECT_EQ(kvllite_if4_alg4_dip0_postproc_set_dump_data(probe, probe + 16, &c->postproc, 3, 0), probe);
  EXPECT_EQ(kvllite_if4_alg4_dip0_postproc_set_dump_data(probe, probe + 16, &c->postproc, 3, 1), probe);
}

TEST(DumpRoundTrip, Dip1PreprocReaderSkipsTheDip0OnlyRecords) {
  kvltest::CaptureLog log;
  auto d0 = kvltest::zeroed_block<D0>();
  // Only the preprocessing state needs content, since the stage writer is called directly, without
  // the controller around it.
  fill_pattern(&d0->preproc);
  std::vector<uint8_t> buf(8192);
  uint8_t* end = kvllite_if4_alg4_dip0_preproc_set_dump_data(buf.data(), buf.data() + buf.size(), &d0->preproc, 2, 0);
  kvllite_dip1_preproc_state_t s1{};
  const kvllite_dump_header_t hdr = frame_header(2);
  kvltest::clear_lines();
  kvllite_if4_alg4_dip1_preproc_get_dump_data(buf.data(), &hdr, &s1, static_cast<uint32_t>(end - buf.data()));
  // 70, 71 and 74 are dip0's own.
  EXPECT_EQ(kvltest::count_lines("type_tag unrecognized by worker"), 3);
  // Just the first four bytes of ae and the main part of metering are compared, since this frame
  // holds the main set only. They come after skipped records in part, so they also show that
  // skipping keeps the reader in step.
  EXPECT_EQ(std::memcmp(&s1.ae, &d0->preproc.ae, 4), 0);
  EXPECT_EQ(std::memcmp(&s1.metering, &d0->preproc.metering, KVLLITE_PREPRO_METERING_MAIN_BYTES), 0);
}

}  // namespace

// dip1's controller reports a tag it does not read with a blank line after
// it; dip2's with a single line end.
TEST(DumpRoundTrip, UnknownTagLinesOfDip1AndDip2) {
  kvltest::CaptureLog log;
  const kvllite_dump_header_t hdr = frame_header(2);
  std::vector<uint8_t> frame(64, 0u);
  const uint32_t word = 5u;
  // Builds a frame whose first record has tag 999 and a payload of one word. Both readers get the
  // same frame, so a difference in the logged text comes from the readers alone.
  uint8_t* end = huelite_set_dump_struct(frame.data(), frame.data() + frame.size(), &word, sizeof(word), 999u, 0u);
  ASSERT_NE(end, nullptr);
  auto d1 = kvltest::zeroed_block<kvllite_if4_dip1_controller_t>();
  auto d2 = kvltest::zeroed_block<kvllite_if4_dip2_controller_t>();
  // Returns the first matching line with its line ends, or an empty string if there is none. The
  // callers check for the empty case first, so a missing message is reported as such.
  auto unknown_line = [] {
    for (const kvltest::Line& l : kvltest::lines())
      if (l.text.find("type_tag unrecognized by controller") != std::string::npos) return l.text;
    return std::string{};
  };
  kvltest::clear_lines();
  kvllite_if4_alg4_dip1_controller_get_dump_data(frame.data(), &hdr, d1.get(), static_cast<uint32_t>(frame.size()));
  const std::string one = unknown_line();
  ASSERT_FALSE(one.empty());
  EXPECT_TRUE(one.ends_with("controller\n\n")) << one;
  // Without this the search would find the line of dip1 again, because it always returns the first
  // match.
  kvltest::clear_lines();
  kvllite_if4_alg4_dip2_controller_get_dump_data(frame.data(), &hdr, d2.get(), static_cast<uint32_t>(frame.size()));
  const std::string two = unknown_line();
  ASSERT_FALSE(two.empty());
  EXPECT_TRUE(two.ends_with("controller\n") && !two.ends_with("\n\n")) << two;
}
