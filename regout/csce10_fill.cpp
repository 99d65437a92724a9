/*
 * Copies firmware result words into bit fields of the register image, driven by tables that give
 * the result word, image word, low bit and width. The entry point first checks the register
 * record, its image pointer, the chip and the result record, and each failed check logs and
 * returns before anything is written. It then packs the single fields table by table and ends with
 * the luma AC triples. Values are taken as the firmware left them; nothing is computed or
 * range-checked here.
 */
#include "regout/csce10_fill.h"

#include "core/cmn.h"
#include "kvllite_if4.h"
#include "regout/csce10_fw.h"
#include "regout/kvl_image.h"

namespace {

// Result word -> image field.
struct map_t {
  // Indexes the result record read as a flat array of 32-bit words. The entry {1, 1509, 0, 12}
  // puts result word 1 into bits 0..11 of image word 1509.
  uint8_t res;
  uint16_t word;
  uint8_t lo;
  uint8_t width;
};

constexpr map_t kGtmMrg[] = {
    {0, 1509, 16, 4},  {1, 1509, 0, 12},  {2, 1510, 16, 8},  {3, 1510, 0, 8},   {4, 1511, 24, 5},
    {5, 1511, 8, 5},   {6, 1511, 16, 5},  {7, 1511, 0, 5},   {8, 1524, 16, 10}, {9, 1524, 0, 10},
    {10, 1525, 16, 10}, {11, 1525, 0, 10}, {12, 1526, 16, 10}, {13, 1526, 0, 10}, {14, 1527, 16, 10},
    {15, 1527, 0, 10}, {16, 1528, 16, 8}, {17, 1528, 0, 6},  {18, 1529, 24, 6}, {19, 1529, 16, 6},
    {20, 1529, 8, 6},  {21, 1531, 16, 13}, {22, 1532, 8, 4}, {23, 1533, 8, 4},  {24, 1534, 8, 4},
    {25, 1555, 22, 10}, {26, 1555, 14, 8}, {27, 1555, 6, 8},  {28, 1555, 0, 6},
};
constexpr map_t kCenEn = {29, 1509, 31, 1};
constexpr map_t kFixed[] = {
    {30, 1529, 0, 6},  {31, 1530, 24, 4}, {32, 1530, 16, 4}, {33, 1530, 8, 4},  {34, 1557, 24, 8},
    {35, 1557, 16, 8}, {36, 1557, 8, 8},  {37, 1557, 0, 8},  {38, 1558, 30, 2}, {39, 1558, 29, 1},
    {40, 1556, 24, 8}, {41, 1556, 16, 8}, {42, 1556, 8, 8},  {43, 1556, 0, 2},  {44, 1535, 24, 8},
    {45, 1535, 16, 8}, {46, 1535, 8, 8},  {47, 1535, 0, 8},  {48, 1536, 24, 8}, {49, 1536, 16, 8},
    {50, 1536, 8, 8},  {51, 1536, 0, 8},  {52, 1537, 16, 8}, {53, 1537, 8, 8},  {54, 1537, 0, 8},
    {55, 1538, 20, 9}, {56, 1538, 16, 4}, {57, 1538, 0, 8},  {58, 1553, 16, 5}, {59, 1553, 0, 4},
    {60, 1554, 16, 10}, {61, 1554, 0, 4},
};
// Image words of the twelve luma AC triples (result words 62.., three each).
constexpr uint16_t kLumaAcWords[12] = {1512, 1513, 1514, 1518, 1519, 1520, 1515, 1516, 1517, 1521, 1522, 1523};
// Low bits of a triple's three 6-bit strengths, the first strength highest.
constexpr uint8_t kLumaAcLo[3] = {24, 16, 8};

void put(uint32_t* img, const uint32_t* res, const map_t& m) { kvllite_reg_set(img, m.word, m.lo, m.width, res[m.res]); }

}  // namespace

void kvllite_if4_csce10_calc(const kvllite_cmn_t* cmn, uint32_t*, void* const* in, void* const* out,
                             const kvllite_flow_info_t*) {
  const kvllite_reg_out_t* reg = static_cast<const kvllite_reg_out_t*>(out[0]);
  uint32_t* img = reg != nullptr ? reg->reg : nullptr;
  if (img == nullptr) {
    KVL_LOGC(cmn, "out null kvl\n");
    return;
  }
  // Only the osprey layout carries these fields; elsewhere words 1509..1558
  // may lie past the image (kestrel ends at word 1364).
  if (!kvllite_kvl_chip_row(cmn->m_chip_id).has_csce10) {
    KVL_LOGC(cmn, "chip 0x%x has no CSCE10 fields, nothing written\n", static_cast<unsigned>(cmn->m_chip_id));
    return;
  }
  const uint32_t* res = static_cast<const uint32_t*>(in[0]);
  if (res == nullptr) {
    KVL_LOGC(cmn, "in csce10 result is NULL\n");
    return;
  }
  for (const map_t& m : kGtmMrg) put(img, res, m);
  // Read back from the image, so the log shows the value as packed. The positions repeat the
  // kGtmMrg entries of words 25..28 and must change together with them.
  KVL_LOGC(cmn, "postprocess::csce10_calc() KVL_MRG_VAR_BLD_TH: %d\n", static_cast<int>(kvllite_reg_get(img[1555], 22, 10)));
  KVL_LOGC(cmn, "postprocess::csce10_calc() KVL_MRG_VAR_BLD_TRANS_BIT: %d\n",
           static_cast<int>(kvllite_reg_get(img[1555], 14, 8)));
  KVL_LOGC(cmn, "postprocess::csce10_calc() KVL_MRG_ST_MOD_TH: %d\n", static_cast<int>(kvllite_reg_get(img[1555], 6, 8)));
  KVL_LOGC(cmn, "postprocess::csce10_calc() KVL_MRG_ST_MOD_SLP: %d\n", static_cast<int>(kvllite_reg_get(img[1555], 0, 6)));
  put(img, res, kCenEn);
  KVL_LOGC(cmn, "postprocess::csce10_calc() KVL_GTM_CEN_EN: %d\n", static_cast<int>(kvllite_reg_get(img[1509], 31, 1)));
  for (const map_t& m : kFixed) put(img, res, m);
  // Three triples make one copy of nine strengths, and the image words do not rise with t. For t =
  // 6, j = 1, result word 62 + 18 + 1 = 81, the second strength of the third copy, goes to bits
  // 16..21 of word 1515.
  for (int t = 0; t < 12; ++t)
    for (int j = 0; j < 3; ++j)
      kvllite_reg_set(img, kLumaAcWords[t], kLumaAcLo[j], 6, res[KVLLITE_CSCE10_W_LUMA_AC + 3 * t + j]);
}
