/*
 * Packs one DWG result into the bit fields of a DWG register image. The entry function picks a
 * constant row by chip id, and one shared fill routine takes its word positions and chip-specific
 * values from that row, so the layouts differ in data and not in code. The fill works in place on
 * an image the caller supplies: fixed fields, blend points, ILTM curve, control words, then a
 * 256-entry table. A missing image or result ends the call before any register word is touched.
 */
#include "regout/dwg_fill.h"

#include "core/cmn.h"
#include "global/dwg.h"
#include "kvllite_if4.h"
#include "regout/g2l_blend.h"
#include "regout/kvl_image.h"

namespace {

constexpr int32_t kMultiplierPad = 0xFFFFF;  // 20-bit field: the padding value
// Word index in the aitm tuning group; the value 1 there selects 2303 for rows with ctrl_by_cg
// set.
constexpr int kCgRsvLut0 = 107;

// One row per DWG layout.
struct dwg_row_t {
  const char* name;
  bool long_curve;        // 33-point curve with repeated points and the axis (to word 380)
  int y_word;             // ILTM y
  int mult_word;          // multipliers
  int ctrl_word;          // 2303/2252 word: 119 or 76
  bool ctrl_by_cg;        // word value by CgRsvLut0[0]
  uint32_t ctrl_hi_lo, ctrl_hi_width, ctrl_hi;  // upper field of that word
  uint32_t ctrl_next_hi;  // [17:16] of the word after it (120 or 77)
  // Must agree with the words counted up from ctrl_word: 119 + 5 = 124 with the long curve, 76 + 4
  // = 80 without it. The 256 entries and one closing word follow, so the images end at words 380
  // and 336.
  int table_word;         // fixed table
  int g2l_mode2_base;     // tuned set of G2L mode 2
  bool logs;
};

constexpr dwg_row_t kMerlinRow = {"kvllite_if4_dwg_calc_merlin", true, 34, 67, 119, true, 14, 9, 0, 0, 124,
                                  KVLLITE_G2L_SET_BLD, true};
constexpr dwg_row_t kHarrierRow = {"kvllite_if4_dwg_calc_harrier", true, 34, 67, 119, true, 14, 9, 0, 0, 124,
                                   KVLLITE_G2L_SET_BLD, true};
// Without padding and axis words the curve takes less room: y in words 29..52, multipliers in
// 53..75, and the control word follows at 76.
constexpr dwg_row_t kOspreyRow = {"kvllite_if4_dwg_calc_osprey", false, 29, 53, 76, false, 14, 18, 0x8000, 3, 80,
                                  KVLLITE_G2L_SET_BCE, false};

// The entries rise from 0 to 4074 and so fit 12 bits; the fill ORs them in unmasked, and a value
// above 4095 would spill into the bits it preserves.
constexpr uint16_t kTable[256] = {
    0,    2,    5,    7,    10,   12,   15,   18,   21,   24,   28,   32,   37,   41,   47,   52,
    58,   64,   71,   78,   85,   93,   102,  110,  119,  129,  139,  149,  160,  171,  182,  195,
    207,  221,  234,  248,  262,  277,  292,  308,  324,  341,  358,  376,  395,  413,  432,  453,
    474,  493,  515,  539,  560,  584,  608,  630,  656,  682,  707,  733,  762,  788,  816,  845,
    876,  890,  904,  920,  936,  951,  966,  981,  996,  1012, 1029, 1046, 1064, 1080, 1096, 1112,
    1129, 1147, 1166, 1184, 1202, 1219, 1236, 1254, 1271, 1292, 1312, 1331, 1349, 1368, 1387, 1407,
    1426, 1447, 1467, 1486, 1504, 1526, 1547, 1568, 1589, 1611, 1632, 1654, 1675, 1696, 1717, 1739,
    1760, 1783, 1805, 1828, 1851, 1875, 1899, 1923, 1946, 1968, 1990, 2016, 2042, 2064, 2086, 2112,
    2138, 2151, 2163, 2176, 2189, 2202, 2214, 2227, 2240, 2253, 2266, 2279, 2291, 2304, 2317, 2330,
    2342, 2355, 2368, 2381, 2394, 2409, 2424, 2438, 2451, 2464, 2477, 2490, 2502, 2515, 2528, 2544,
    2560, 2573, 2586, 2601, 2616, 2630, 2643, 2658, 2672, 2687, 2701, 2715, 2728, 2743, 2758, 2771,
    2784, 2800, 2816, 2832, 2848, 2861, 2874, 2889, 2904, 2920, 2936, 2950, 2963, 2978, 2992, 3008,
    3024, 3040, 3056, 3072, 3088, 3104, 3120, 3136, 3149, 3162, 3176, 3192, 3208, 3224, 3240, 3256,
    3272, 3288, 3304, 3320, 3336, 3352, 3368, 3384, 3403, 3424, 3440, 3456, 3472, 3488, 3504, 3520,
    3536, 3552, 3568, 3584, 3605, 3624, 3640, 3656, 3672, 3688, 3704, 3723, 3744, 3760, 3776, 3792,
    3808, 3829, 3848, 3864, 3880, 3896, 3915, 3936, 3952, 3968, 3989, 4008, 4024, 4040, 4056, 4074,
};

uint32_t x12(int32_t v) { return static_cast<uint32_t>(kvllite_code12(v)); }

// No length is passed, so img must already have room for the row's whole layout, 381 words for the
// long rows and 337 for the short one.
void fill(const kvllite_cmn_t* cmn, const dwg_row_t& row, const kvllite_dwg_out_t* d, uint32_t* img) {
  kvllite_reg_set(img, 2, 0, 11, 301u);
  kvllite_reg_set(img, 2, 16, 11, 153u);
  kvllite_reg_set(img, 3, 16, 11, 58u);
  // If no set is chosen (unknown blend mode), words 4..9 are skipped and keep what the image held.
  kvllite_g2l_points_t p{};
  if (kvllite_g2l_choose(cmn, row.g2l_mode2_base, &p)) kvllite_g2l_write_dwg(img, p);
  // Each pair is the field at bit 0 and the field at bit 16 of one word; the upper widths vary and
  // come from the list below.
  const uint32_t w10_15[6][2] = {{512, 0}, {718, 0}, {512, 1872}, {1682, 0}, {512, 907}, {0, 0}};
  const unsigned hi_width[6] = {11, 13, 11, 12, 11, 12};
  for (int i = 0; i < 6; ++i) {
    kvllite_reg_set(img, 10 + i, 0, 11, w10_15[i][0]);
    kvllite_reg_set(img, 10 + i, 16, hi_width[i], w10_15[i][1]);
  }
  kvllite_reg_set(img, 16, 0, 15, static_cast<uint32_t>(d->fgt));
  kvllite_reg_set(img, 16, 15, 15, static_cast<uint32_t>(d->bgt));
  // ILTM x codes, two per word; x codes past 4095 would wrap in the 12-bit fields.
  for (int i = 0; i < 12; ++i) {
    kvllite_reg_set(img, 17 + i, 0, 12, x12(d->iltm_curve_x[2 * i]));
    kvllite_reg_set(img, 17 + i, 12, 12, x12(d->iltm_curve_x[2 * i + 1]));
  }
  const int32_t x_last = d->iltm_curve_x[KVLLITE_ILTM_PT_NUM - 1];
  const int32_t y_last = d->iltm_curve_y[KVLLITE_ILTM_PT_NUM - 1];
  for (int i = 0; i < KVLLITE_ILTM_PT_NUM; ++i)
    kvllite_reg_set(img, row.y_word + i, 0, 22, static_cast<uint32_t>(d->iltm_curve_y[i]));
  // Multipliers are clamped because a larger one would lose its top bits: 0x100000 becomes 0xFFFFF
  // here, where plain truncation to 20 bits would give 0.
  for (int i = 0; i < KVLLITE_ILTM_SEG_NUM; ++i)
    kvllite_reg_set(img, row.mult_word + i, 0, 20,
                    static_cast<uint32_t>(kvllite_clamp_between(d->iltm_interval_div_multiplier[i], 0, kMultiplierPad)));
  // Stretches the curve to 33 points by repeating the last one. Real y values end at word 57 (34 +
  // 24 - 1), so 58..66 hold copies, and the 9 added segments, which have no width, get the padding
  // multiplier.
  if (row.long_curve) {
    for (int w = 29; w <= 32; ++w) {
      kvllite_reg_set(img, w, 0, 12, x12(x_last));
      kvllite_reg_set(img, w, 12, 12, x12(x_last));
    }
    kvllite_reg_set(img, 33, 0, 12, x12(x_last));
    for (int w = 58; w <= 66; ++w) kvllite_reg_set(img, w, 0, 22, static_cast<uint32_t>(y_last));
    for (int w = 90; w <= 98; ++w) kvllite_reg_set(img, w, 0, 20, static_cast<uint32_t>(kMultiplierPad));
    // Even axis in steps of 128, two codes a word: i = 15 gives 3840 and 3968. The 33rd code would
    // be 4096, which needs 13 bits, so word 115 ends the axis at 4095.
    for (int i = 0; i < 16; ++i) {
      kvllite_reg_set(img, 99 + i, 0, 12, static_cast<uint32_t>(256 * i));
      kvllite_reg_set(img, 99 + i, 12, 12, static_cast<uint32_t>(256 * i + 128));
    }
    kvllite_reg_set(img, 115, 0, 12, 4095u);
    kvllite_reg_set(img, 116, 0, 29, 0x041903C1u);
    kvllite_reg_set(img, 117, 0, 24, 0x208264u);
    kvllite_reg_set(img, 118, 0, 24, 0x209684u);
  }
  // Read for every chip, even where the row ignores the answer, so the aitm group must be present
  // for all of them.
  const bool cg_first = cmn->p_param_using_aitm->w[kCgRsvLut0] == 1;
  kvllite_reg_set(img, row.ctrl_word, 0, 13, (!row.ctrl_by_cg || cg_first) ? 2303u : 2252u);
  kvllite_reg_set(img, row.ctrl_word, row.ctrl_hi_lo, row.ctrl_hi_width, row.ctrl_hi);
  kvllite_reg_set(img, row.ctrl_word + 1, 0, 13, 4608u);
  kvllite_reg_set(img, row.ctrl_word + 1, 16, 2, row.ctrl_next_hi);
  // A running index, because the long layout has one word more here: the two mod values land in
  // words 122 and 123 there, and in 78 and 79 otherwise.
  int next = row.ctrl_word + 2;
  if (row.long_curve) kvllite_reg_set(img, next++, 0, 10, 128u);
  kvllite_reg_set(img, next++, 0, 17, static_cast<uint32_t>(d->fgt_mod));
  kvllite_reg_set(img, next++, 0, 17, static_cast<uint32_t>(d->bgt_mod));
  uint32_t* table = img + row.table_word;
  // Replaces bits 0..11 alone; the upper 20 bits of each table word survive.
  for (int i = 0; i < 256; ++i) table[i] = (table[i] & ~kvllite_reg_mask(0, 12)) | kTable[i];
  kvllite_reg_set(img, row.table_word + 256, 0, 25, 0x1FFEu);
  if (row.logs) {
    // Read back from the image, so the log shows the points in force even when the blend mode left
    // the words unwritten.
    kvllite_g2l_read_dwg(img, &p);
    KVL_LOGCN(cmn, row.name, "DWG_G2L_BLD_CPX1~CPX4: %d, %d, %d, %d\n", p.cpx[0], p.cpx[1], p.cpx[2], p.cpx[3]);
    KVL_LOGCN(cmn, row.name, "DWG_G2L_BLD_CPY0~CPY4: %d, %d, %d, %d, %d\n", p.cpy[0], p.cpy[1], p.cpy[2], p.cpy[3],
              p.cpy[4]);
    KVL_LOGCN(cmn, row.name, "DWG_G2L_BLD_SP0~SP4: %d, %d, %d, %d, %d\n", p.sp[0], p.sp[1], p.sp[2], p.sp[3], p.sp[4]);
    KVL_LOGCN(cmn, row.name, "DWG reg be set.\n");
  }
}

}  // namespace

void kvllite_if4_dwg_calc(const kvllite_cmn_t* cmn, uint32_t*, void* const* in, void* const* out,
                          const kvllite_flow_info_t*) {
  // Any chip id other than the two named ones gets the osprey layout.
  const dwg_row_t& row = cmn->m_chip_id == KVLLITE_CHIP_ID_MERLIN    ? kMerlinRow
                         : cmn->m_chip_id == KVLLITE_CHIP_ID_HARRIER ? kHarrierRow
                                                                     : kOspreyRow;
  kvllite_reg_out_t* reg = static_cast<kvllite_reg_out_t*>(out[0]);
  // Set before the null checks, so mux is 1 even when no register word gets written; out[0] itself
  // must not be null.
  reg->mux = 1u;
  if (reg->reg == nullptr) {
    KVL_LOGCN(cmn, row.name, "out null dwg\n");
    return;
  }
  const kvllite_dwg_out_t* d = static_cast<const kvllite_dwg_out_t*>(in[0]);
  if (d == nullptr) {
    KVL_LOGCN(cmn, row.name, "in dwg result is NULL, no DWG word written\n");
    return;
  }
  fill(cmn, row, d, reg->reg);
}
