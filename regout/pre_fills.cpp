/*
 * Fills the register images of several small blocks that run ahead of the main ones, from
 * constants, tuning and host records. Each calc function takes untyped pointer arrays, finds its
 * output record in the first output slot, and logs and returns without touching the image when
 * that is missing. They share no state and do not call one another. The larger two do real work:
 * one packs an AI map and sets class slots, the other maps face boxes onto a 512 x 512 grid.
 */
#include "regout/pre_fills.h"

#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "kvllite_if4.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "regout/kvl_image.h"

namespace {

// Metering words and the segmentation class labels.
constexpr int kMetFullLv = 199, kMetIdxLow = 200, kMetIdxHigh = 201, kMetLvL = 202, kMetLvH = 203;
constexpr int kSegFace = 441;  // face, face_dark, torso, torso_dark
constexpr int kAiceFaceLvTable = 1106;
constexpr int kLvMax = 28;
constexpr int kTargetAiMap = 211;  // 36 x 48 values
constexpr int kAiMapRows = 36, kAiMapCols = 48;
// The map takes 576 words, 68 to 643, clear of the slot words 1 to 32 and of word 35.
constexpr int kAiMapWord = 68;
constexpr uint32_t kSlotSecondFace = 0x013896FFu;
constexpr uint32_t kSlotSecondOther = 0x040000FFu;
constexpr int kSmpreGrid = 512;
constexpr int kFaces = 8;
// Start of each edge array in the face record; face k is read at the start plus k.
constexpr int kFdLeft = 77, kFdTop = 92, kFdRight = 107, kFdBottom = 122;

// A missing record and a record without an image both come back as null, so callers need one test.
// The array itself must be valid.
uint32_t* image_of(void* const* out) {
  const kvllite_reg_out_t* r = static_cast<const kvllite_reg_out_t*>(out[0]);
  return r != nullptr ? r->reg : nullptr;
}

// Half away from zero: half the divisor added with the sign of the quotient.
int64_t div_away(int64_t p, int64_t d) { return kvllite_div_half_away(p, d); }

}  // namespace

void kvllite_if4_csmcpre_calc(const kvllite_cmn_t* cmn, uint32_t*, void* const*, void* const* out,
                              const kvllite_flow_info_t*) {
  uint32_t* img = image_of(out);
  if (img == nullptr) {
    KVL_LOGC(cmn, "out null csmcpre\n");
    return;
  }
  kvllite_reg_set(img, 0, 22, 9, 31u);  // CSMCPRE_LABEL_MASK in [29:22], bit 30 cleared
  kvllite_reg_set(img, 1, 16, 16, 0x0F11u);
  KVL_LOGC(cmn, "CSMCPRE_LABEL_MASK: %d\n\n", 31);
}

void kvllite_if4_cskvlpre_calc(const kvllite_cmn_t* cmn, uint32_t*, void* const* in, void* const* out,
                               const kvllite_flow_info_t* flow) {
  uint32_t* img = image_of(out);
  if (img == nullptr) {
    KVL_LOGC(cmn, "out null cskvlpre\n");
    return;
  }
  const uint32_t* target = static_cast<const uint32_t*>(in[0]);
  const int32_t* met = static_cast<const int32_t*>(in[1]);
  const int32_t* seg = static_cast<const int32_t*>(in[2]);
  // Only these two are required. A missing seg merely skips the class override further down.
  if (target == nullptr || met == nullptr) {
    KVL_LOGC(cmn, "in csce20 target %p or metering %p is NULL, no CSKVLPRE word written\n",
             static_cast<const void*>(target), static_cast<const void*>(met));
    return;
  }
  // AI map, three low bytes per word (a value above 255 keeps its low 8 bits).
  // The rows follow one another, so the map is one run of 3 x 576 values:
  // twelve values dealt into four words at a time.
  static_assert(kAiMapCols == 48, "a row is whole groups of twelve values");
  {
    const int32_t* v = reinterpret_cast<const int32_t*>(target + kTargetAiMap);
    const kvllite_lanes_t low = {0xFF, 0xFF, 0xFF, 0xFF};
    // Runs 144 times, each round turning twelve values into four words. The masks leave the top
    // byte of every word zero.
    for (int g = 0; g < kAiMapRows * kAiMapCols / 12; ++g) {
      kvllite_lanes_t f0, f1, f2;
      kvllite_deal3(v + 12 * g, f0, f1, f2);
      const kvllite_lanes_t word = (f0 & low) | ((f1 & low) << 8) | ((f2 & low) << 16);
      // Copying the bytes puts no alignment demand on the image, which is only known to be aligned
      // for 32-bit words.
      std::memcpy(img + kAiMapWord + 4 * g, &word, sizeof word);
    }
  }
  kvllite_reg_set(img, 0, 0, 18, 0x1401Fu);
  // Defaults for 16 slots of two words each, at 2k + 1 and 2k + 2. They must be written before the
  // override below, which replaces four of the slots.
  for (int k = 0; k < 16; ++k) {
    kvllite_reg_set(img, 2 * k + 1, 0, 16, k == 1 ? 0x2000u : 0x4000u);
    kvllite_reg_set(img, 2 * k + 2, 0, 30, k <= 2 ? kSlotSecondFace : kSlotSecondOther);
  }
  kvllite_reg_set(img, 35, 0, 26, 0x3FC0000u);
  // Without flow information the override counts as off and the defaults stand.
  const uint32_t aice = flow != nullptr ? flow->aice_enable : 0u;
  KVL_LOGC(cmn, "CSKVLPRE_AICE_ENABLE: %d \n\n", static_cast<int>(aice));
  if (aice != 0u && seg != nullptr) {
    {
      const int32_t lv = met[kMetFullLv], l = met[kMetLvL], h = met[kMetLvH];
      const int32_t lo = met[kMetIdxLow], hi = met[kMetIdxHigh];
      KVL_LOGC(cmn, "full_lv:%d full_lv_l:%d full_lv_h:%d full_lv_idx_low:%d full_lv_idx_high:%d\n", lv, l, h, lo, hi);
      // The table has 29 entries: indices held in range.
      const int32_t* table = cmn->p_param_using_aice->w + kAiceFaceLvTable;
      // Takes the table entries at the low and high metering indices, with the levels l and h as
      // their positions and lv as the point wanted. An index of 30 reads entry 28. The aice tuning
      // record must be present whenever this branch runs.
      const int32_t adj =
          interp_int(l, h, table[kvllite_clamp_between(lo, 0, kLvMax)], table[kvllite_clamp_between(hi, 0, kLvMax)], lv);
      KVL_LOGC(cmn, "CSCE_Face_LV_contrast_adj: %d\n", adj);
      // The four labels go to slots 0, 1, 3 and 4, so slot 2 keeps its default. In words that is
      // 1, 3, 7 and 9, the ones logged below.
      const int slots[4] = {0, 1, 3, 4};
      for (int i = 0; i < 4; ++i) {
        const uint32_t label = static_cast<uint32_t>(seg[kSegFace + i]) & 0xFFu;
        // The label sits in the low byte and the contrast in the next: label 5 with contrast 64
        // gives 0x4005. Both keep just their low 8 bits, so a contrast of 300 would be stored as
        // 44.
        kvllite_reg_set(img, 2 * slots[i] + 1, 0, 16, label | ((static_cast<uint32_t>(adj) & 0xFFu) << 8));
        kvllite_reg_set(img, 2 * slots[i] + 2, 0, 30, kSlotSecondFace);
      }
      KVL_LOGC(cmn, "CSKVLPRE_SEGM_CLASS: %d, %d, %d, %d\n", static_cast<int>(img[1] & 0xFF),
               static_cast<int>(img[3] & 0xFF), static_cast<int>(img[7] & 0xFF), static_cast<int>(img[9] & 0xFF));
    }
  }
  const uint32_t* m = img + kAiMapWord;
  KVL_LOGC(cmn, "CSKVLPRE_AI_MAP: %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n\n", static_cast<int>(m[0]),
           static_cast<int>(m[1]), static_cast<int>(m[2]), static_cast<int>(m[3]), static_cast<int>(m[4]),
           static_cast<int>(m[5]), static_cast<int>(m[6]), static_cast<int>(m[7]), static_cast<int>(m[8]),
           static_cast<int>(m[9]), static_cast<int>(m[10]), static_cast<int>(m[11]));
}

void kvllite_if4_smpre_calc(const kvllite_cmn_t* cmn, uint32_t*, void* const*, void* const* out,
                            const kvllite_flow_info_t*) {
  const char* name = cmn->m_chip_id == KVLLITE_CHIP_ID_HARRIER  ? "kvllite_if4_smpre_calc_harrier"
                     : cmn->m_chip_id == KVLLITE_CHIP_ID_MERLIN ? "kvllite_if4_smpre_calc_merlin"
                                                                : "kvllite_if4_smpre_calc_osprey";
  kvllite_reg_out_t* reg = static_cast<kvllite_reg_out_t*>(out[0]);
  // Set before the image test, so the mux is 1 even when there is no image. No image word is
  // written here; word 0 is read for the log only. The chip id changes nothing but the name in the
  // log.
  reg->mux = 1u;
  if (reg->reg == nullptr) {
    KVL_LOGCN(cmn, name, "out null smpre\n");
    return;
  }
  KVL_LOGCN(cmn, name, "mux1:%d SMPRE_CLASS0: %d\n\n", static_cast<int>(reg->mux),
            static_cast<int>(kvllite_reg_get(reg->reg[0], 0, 8)));
}

void kvllite_if4_traw0_sim_isp9_calc(const kvllite_cmn_t* cmn, uint32_t*, void* const* in, void* const* out,
                                     const kvllite_flow_info_t*) {
  const int32_t* fd = static_cast<const int32_t*>(in[0]);
  const uint32_t* wh = static_cast<const uint32_t*>(in[1]);
  uint32_t* img = image_of(out);
  if (fd == nullptr || wh == nullptr || img == nullptr) {
    KVL_LOGC(cmn, "face %p, size %p or image %p is NULL\n", static_cast<const void*>(fd),
             static_cast<const void*>(wh), static_cast<const void*>(img));
    return;
  }
  // The sizes arrive as unsigned words but are read as signed.
  const int64_t w = static_cast<int32_t>(wh[0]), h = static_cast<int32_t>(wh[1]);
  KVL_LOGC(cmn, "smpre_wd/ht: %d/%d, kvl_wd/ht: %d/%d\n", kSmpreGrid, kSmpreGrid, static_cast<int>(w),
           static_cast<int>(h));
  // Box arithmetic in 64 bits: host boxes and sizes may sit at the ends of the range.
  // The widened edges are held between 0 and the last pixel, in either order
  // (a host size may be negative). They are held to 32 bits first: only a size
  // of -2^31 has its last pixel outside them, and an edge one beyond it lands
  // on the same grid cell.
  const int32_t wmax = kvllite_sat_i32(w - 1), hmax = kvllite_sat_i32(h - 1);
  int32_t first[8] = {};
  for (int k = 0; k < kFaces; ++k) {
    const int64_t left = fd[kFdLeft + k], top = fd[kFdTop + k], right = fd[kFdRight + k], bottom = fd[kFdBottom + k];
    // Half the box size is added on each side, doubling the box: edges 100 and 200 become 50 and
    // 250.
    const int64_t ws = (right - left) >> 1, hs = (bottom - top) >> 1;
    KVL_LOGC(cmn, "width_sft/height_sft:%d/%d\n", kvllite_sat_i32(ws), kvllite_sat_i32(hs));
    const int64_t l = kvllite_clamp_between(kvllite_sat_i32(left - ws), 0, wmax);
    const int64_t r = kvllite_clamp_between(kvllite_sat_i32(right + ws), 0, wmax);
    const int64_t t = kvllite_clamp_between(kvllite_sat_i32(top - hs), 0, hmax);
    const int64_t b = kvllite_clamp_between(kvllite_sat_i32(bottom + hs), 0, hmax);
    // In a frame 1000 wide, 50 maps to 25.6 and so 26, and 250 to 128. Rounding can reach 512
    // itself: pixel 1999 of 2000 gives 511.74. A zero size gives 0 instead of a division by zero.
    const int64_t L = w != 0 ? div_away(l * kSmpreGrid, w) : 0, R = w != 0 ? div_away(r * kSmpreGrid, w) : 0;
    const int64_t T = h != 0 ? div_away(t * kSmpreGrid, h) : 0, B = h != 0 ? div_away(b * kSmpreGrid, h) : 0;
    // Each quantity has its own run of eight words, one per face, from word 19 to 66. All eight
    // faces are written, so an all-zero box still gets its 255 with an area of 0.
    img[19 + k] = static_cast<uint32_t>(kvllite_sat_i32(L));
    img[27 + k] = static_cast<uint32_t>(kvllite_sat_i32(T));
    img[35 + k] = static_cast<uint32_t>(kvllite_sat_i32(R));
    img[43 + k] = static_cast<uint32_t>(kvllite_sat_i32(B));
    // The area is measured on the grid after rounding, not on the original box.
    img[51 + k] = static_cast<uint32_t>(kvllite_sat_i32((B - T) * (R - L)));
    img[59 + k] = 255u;
    // Only the first face is kept, for the single log line after the loop.
    if (k == 0) {
      const int32_t v[8] = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                            static_cast<int32_t>(bottom), kvllite_sat_i32(L), kvllite_sat_i32(T), kvllite_sat_i32(R),
                            kvllite_sat_i32(B)};
      for (int i = 0; i < 8; ++i) first[i] = v[i];
    }
  }
  KVL_LOGC(cmn, "fd[0] l/t/r/b:%d/%d/%d/%d, smpre_fd[0] l/t/r/b:%d/%d/%d/%d\n", first[0], first[1], first[2], first[3],
           first[4], first[5], first[6], first[7]);
}
