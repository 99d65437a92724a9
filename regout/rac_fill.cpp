/*
 * Packs the RAC register image in layers that overwrite one another, so their order matters. A
 * default preset goes in first, then the kernel coefficients. If total_scale_no and scale_index
 * have a row in kCases, that row's preset then replaces the default and its stage goes into the
 * low two bits of word 2. Clearing the low two bits of word 9 comes last, because the presets
 * write them too. The chip id picks the preset table, the stage rule and the width of the word 11
 * field.
 */
#include "regout/rac_fill.h"

#include "core/cmn.h"
#include "core/flow_info.h"
#include "kvllite_if4.h"
#include "regout/kvl_image.h"
#include "regout/rac_records.h"

namespace {

constexpr int kCgRsvLut0 = 107;       // AITM group
constexpr int kFlowRsvLut0_13 = 16;   // flow group: FlowRsvLut0[13]
constexpr int kLoadTypeMain = 0;
constexpr int kCameraLogLevelRac = 3;

// The number in a member's name is the image word it goes to. ai is the low two bits of word 9,
// below w9, and w10_hi and w10_lo share word 10.
struct preset_t {
  uint32_t w1, w2, w3, w4, w9, w10_hi, w10_lo, w11, w12, ai;
};

enum pair_e : uint8_t { P0 = 0, PA, PB, PC, PD, PE };

// [pair][variant]: variant 0 for CgRsvLut0[0] other than 1, 1 for exactly 1.
constexpr preset_t kMerlin[6][2] = {
    {{0x00484208, 109, 0x1CEFBFF, 0x0454F9F, 0x2108208, 0x00, 0x00FF01, 0x10000FF, 0x000, 0},
     {0x00484208, 109, 0x1CEFBFF, 0x0454F9F, 0x2108208, 0x00, 0x00FF01, 0x10000FF, 0x000, 0}},
    {{0x09084208, 107, 0x00005DF, 0x00005DF, 0x6310418, 0x33, 0x00CC3C, 0x1001CB0, 0x000, 3},
     {0x09084208, 107, 0x00005DF, 0x00005DF, 0x6310418, 0x00, 0x00FF3C, 0x10023DC, 0x000, 0}},
    {{0x07084208, 89, 0x1CEFBFF, 0x0454F9F, 0x6310418, 0x33, 0x00CC24, 0x1001650, 0x000, 3},
     {0x07084208, 89, 0x1CEFBFF, 0x0454F9F, 0x6310418, 0x00, 0x00FF24, 0x1001BE4, 0x000, 0}},
    {{0x0318C30C, 73, 0x1CEFBFF, 0x0454F9F, 0x6310418, 0x33, 0x00CC0C, 0x1000990, 0x202, 3},
     {0x0318C30C, 73, 0x1CEFBFF, 0x0454F9F, 0x6310418, 0x00, 0x00FF0C, 0x1000BF4, 0x202, 0}},
    {{0x09084208, 109, 0x1CEFBFF, 0x0454F9F, 0x2108208, 0x33, 0x00CC2C, 0x1001CB0, 0x000, 3},
     {0x09084208, 109, 0x1CEFBFF, 0x0454F9F, 0x2108208, 0x00, 0x00FF2C, 0x10023DC, 0x000, 0}},
    {{0x09084208, 107, 0x00005DF, 0x00005DF, 0x2108208, 0x33, 0x00CC14, 0x1001CB0, 0x000, 3},
     {0x09084208, 107, 0x00005DF, 0x00005DF, 0x2108208, 0x00, 0x00FF14, 0x10023DC, 0x000, 0}},
};
// Same [pair][variant] layout as kMerlin. ai is 0 in every row, so with this table the low two
// bits of word 9 end up 0 whatever aiseg_islocal holds.
constexpr preset_t kOsprey[6][2] = {
    {{0x00484208, 109, 0x1CEFBFF, 0x0454F9F, 0x2108208, 0x00, 0x00FF01, 0x00FF, 0x000, 0},
     {0x00484208, 109, 0x1CEFBFF, 0x0454F9F, 0x2108208, 0x00, 0x00FF01, 0x00FF, 0x000, 0}},
    {{0x00484208, 107, 0x00005DF, 0x00005DF, 0x2108208, 0xCC, 0x000124, 0x0000, 0x000, 0},
     {0x00484208, 107, 0x00005DF, 0x00005DF, 0x2108208, 0xFE, 0x000124, 0x0000, 0x000, 0}},
    {{0x07084208, 89, 0x1CEFBFF, 0x0454F9F, 0x2108208, 0x33, 0x00CC01, 0x1650, 0x000, 0},
     {0x07084208, 89, 0x1CEFBFF, 0x0454F9F, 0x2108208, 0x00, 0x00FF01, 0x1BE4, 0x000, 0}},
    {{0x0318C30C, 73, 0x1CEFBFF, 0x0454F9F, 0x2108208, 0x33, 0x00CC01, 0x0990, 0x202, 0},
     {0x0318C30C, 73, 0x1CEFBFF, 0x0454F9F, 0x2108208, 0x00, 0x00FF01, 0x0BF4, 0x202, 0}},
    {{0x00484208, 109, 0x1CEFBFF, 0x0454F9F, 0x2108208, 0xCC, 0x00012C, 0x0000, 0x000, 0},
     {0x00484208, 109, 0x1CEFBFF, 0x0454F9F, 0x2108208, 0xFE, 0x00012C, 0x0000, 0x000, 0}},
    {{0x09084208, 107, 0x00005DF, 0x00005DF, 0x2108208, 0x33, 0x00CC14, 0x1CB0, 0x000, 0},
     {0x09084208, 107, 0x00005DF, 0x00005DF, 0x2108208, 0x00, 0x00FF14, 0x23DC, 0x000, 0}},
};

enum family_e { FAM_MERLIN, FAM_OSPREY };

struct family_t {
  const char* name;
  family_e fam;
  const preset_t (*presets)[2];
  // With 16, bits 31..16 of word 11 keep what the image held; the kMerlin values reach bit 24 and
  // need the wider field.
  uint8_t w11_width;
};
constexpr family_t kMerlinBody = {"kvllite_if4_rac_calc_merlin", FAM_MERLIN, kMerlin, 26};
// Shares the table and rules of kMerlinBody; only the name in the log lines differs.
constexpr family_t kHarrierBody = {"kvllite_if4_rac_calc_harrier", FAM_MERLIN, kMerlin, 26};
constexpr family_t kOspreyBody = {"kvllite_if4_rac_calc_osprey", FAM_OSPREY, kOsprey, 16};

// Marks a row whose stage comes from stage_rule; it must stay outside 0..3, the stages a row can
// give directly.
constexpr int kStageByRule = -1;
struct case_t {
  int8_t t;  // 0: any T not listed
  int8_t s;
  pair_e pair;
  int8_t stage;
};
constexpr case_t kCases[] = {
    {5, 1, PD, 0}, {5, 2, PE, 3}, {5, 3, PB, 1}, {5, 4, PC, 2}, {6, 2, PA, 0}, {6, 4, PB, 1},
    {6, 5, PC, 2}, {7, 2, PA, 0}, {7, 4, PB, 1}, {7, 6, PC, 2}, {3, 1, PB, 0}, {3, 2, PC, 2},
    {0, 1, PA, 0}, {0, 2, PB, kStageByRule}, {0, 3, PC, 2},
};

// Null means the pair has no row, which leaves the default preset and stage 0 in place. A listed T
// does not fall back to the t = 0 rows: T = 4, S = 2 finds {0, 2, PB, kStageByRule}, while T = 3,
// S = 3 finds nothing.
const case_t* find_case(int32_t t, int32_t s) {
  // Must name exactly the non-zero t values of kCases: a T with rows there but absent here would
  // be matched against the t = 0 rows instead.
  const bool listed_t = (t == 3 || t == 5 || t == 6 || t == 7);
  for (const case_t& c : kCases)
    if ((listed_t ? c.t == t : c.t == 0) && c.s == s) return &c;
  return nullptr;
}

// Writes the same fields for every preset, so a second call fully replaces the first. Bits 1..0 of
// word 2 are left for the stage, and words 5 to 8 are not touched. For example, w2 = 109 lands as
// 109 << 2 = 436, and stage 3 then makes the low 16 bits of the word 439.
void write_preset(uint32_t* img, const family_t& f, const preset_t& p) {
  kvllite_reg_set(img, 1, 0, 30, p.w1);
  kvllite_reg_set(img, 2, 2, 14, p.w2);
  kvllite_reg_set(img, 3, 0, 25, p.w3);
  kvllite_reg_set(img, 4, 0, 25, p.w4);
  kvllite_reg_set(img, 9, 2, 28, p.w9);
  kvllite_reg_set(img, 9, 0, 2, p.ai);
  kvllite_reg_set(img, 10, 24, 8, p.w10_hi);
  kvllite_reg_set(img, 10, 0, 23, p.w10_lo);
  kvllite_reg_set(img, 11, 0, f.w11_width, p.w11);
  kvllite_reg_set(img, 12, 0, 10, p.w12);
}

// Gives 1 or 3, and is reached only for an unlisted T with S = 2. The families differ in two ways:
// a capture can still give 1 for FAM_MERLIN but gives 3 for FAM_OSPREY, and FAM_OSPREY takes
// aiclr_disable from flow instead of host.
int stage_rule(const family_t& f, const kvllite_cmn_t* cmn, const kvllite_if4_calc_flow_t* host,
               const kvllite_flow_info_t* flow) {
  const bool rsv13 = cmn->p_param_using_flow->w[kFlowRsvLut0_13] != 0;
  if (f.fam == FAM_MERLIN) {
    if (host->is_capture == 1u) return host->aiclr_disable != 0u ? 1 : 3;
    if (host->lensblur_enable == 1u || host->aiclr_disable == 0u) return 3;
    return (host->csee_disable != 0u || rsv13) ? 1 : 3;
  }
  const bool one = host->lensblur_enable != 1u && flow->aiclr_disable != 0u && (host->csee_disable != 0u || rsv13) &&
                   host->is_capture != 1u;
  return one ? 1 : 3;
}

}  // namespace

void kvllite_if4_rac_calc(const kvllite_cmn_t* cmn, uint32_t*, void* const* in, void* const* out,
                          const kvllite_flow_info_t* flow) {
  const family_t& f = cmn->m_chip_id == KVLLITE_CHIP_ID_MERLIN    ? kMerlinBody
                      : cmn->m_chip_id == KVLLITE_CHIP_ID_HARRIER ? kHarrierBody
                                                                  : kOspreyBody;
  kvllite_reg_out_t* reg = static_cast<kvllite_reg_out_t*>(out[0]);
  // Set before the null checks, so the mux is 1 even when the image is left unwritten.
  reg->mux = 1u;
  uint32_t* img = reg->reg;
  if (img == nullptr) {
    KVL_LOGCN(cmn, f.name, "out null rac\n");
    return;
  }
  const kvllite_rac_result_t* res = static_cast<const kvllite_rac_result_t*>(in[0]);
  const kvllite_if4_calc_flow_t* host = static_cast<const kvllite_if4_calc_flow_t*>(in[1]);
  if (res == nullptr || host == nullptr) {
    KVL_LOGCN(cmn, f.name, "in rac result %p or FLOW item %p is NULL, no RAC word written\n",
              static_cast<const void*>(res), static_cast<const void*>(host));
    return;
  }
  const int variant = cmn->p_param_using_aitm->w[kCgRsvLut0] == 1 ? 1 : 0;
  // Both P0 variants hold the same values, so index 0 serves for either.
  write_preset(img, f, f.presets[P0][0]);
  kvllite_reg_set(img, 2, 0, 2, 0u);
  // Words 5 and 6 belong to no preset, so these values stand for every scale.
  kvllite_reg_set(img, 5, 0, 25, 0x1CEFBFFu);
  kvllite_reg_set(img, 6, 0, 25, 0x454F9Fu);
  // Tap k takes bits 3k + 2..3k: five taps fill bits 14..0 of word 7, nine fill bits 26..0 of word
  // 8. A coefficient above 7 would lose its high bits.
  for (int k = 0; k < KVLLITE_RAC_K9_TAPS; ++k)
    kvllite_reg_set(img, 7, 3u * k, 3, static_cast<uint32_t>(res->kernel9_cpys[k]));
  for (int k = 0; k < KVLLITE_RAC_K17_TAPS; ++k)
    kvllite_reg_set(img, 8, 3u * k, 3, static_cast<uint32_t>(res->kernel17_cpys[k]));
  if (f.fam == FAM_MERLIN)
    KVL_LOGCN(cmn, f.name, "cmn->p_param_using_aitm->CgRsvLut0[0]:%d, cmn->p_param_using_flow->FlowRsvLut0[13]:%d\n",
              cmn->p_param_using_aitm->w[kCgRsvLut0], cmn->p_param_using_flow->w[kFlowRsvLut0_13]);
  const int32_t t = flow->total_scale_no, s = flow->scale_index;
  if (const case_t* c = find_case(t, s)) {
    const int stage = c->stage == kStageByRule ? stage_rule(f, cmn, host, flow) : c->stage;
    write_preset(img, f, f.presets[c->pair][variant]);
    kvllite_reg_set(img, 2, 0, 2, static_cast<uint32_t>(stage));
    if (f.fam == FAM_MERLIN) KVL_LOGCN(cmn, f.name, "RAC reg be set. RAC_PYR_STG:%d.\n", stage);
  }
  // Has to follow the case preset, whose ai of 3 would otherwise turn the bits back on. The else
  // branch writes nothing and keeps the preset's ai.
  if (flow->aiseg_islocal == 0u) {
    kvllite_reg_set(img, 9, 0, 2, 0u);
    KVL_LOGCN(cmn, f.name, "aiseg_islocal 0, set RAC_AI_EN0 & RAC_AI_EN1 0\n");
  } else {
    KVL_LOGCN(cmn, f.name, "aiseg_islocal 1, set RAC_AI_EN0 & RAC_AI_EN1 1\n");
  }
  // The stage is read back from the image, so it shows 0 when no case matched.
  if (f.fam == FAM_MERLIN &&
      (cmn->m_load_type == kLoadTypeMain || cmn->m_kvllite_prop_info->camera_log_level == kCameraLogLevelRac))
    KVL_LOGCN(cmn, f.name, "PYRSTG:%d total_scale:%d scale_index:%d\n", static_cast<int>(kvllite_reg_get(img[2], 0, 2)),
              t, s);
}
