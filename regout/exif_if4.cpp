#include "regout/exif_if4.h"

#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "kvllite_if4.h"
#include "platform/lanes.h"
#include "regout/kvl_fill.h"
#include "regout/kvl_image.h"

namespace {

// Words of the input records.
constexpr int kNormalSplitApl = 7236, kNormalByY = 7564;
constexpr int kFaceGain = 250, kFaceByY = 251;
constexpr int kDwgBgt = 77, kDwgDr = 79;
constexpr int kMetFullLv = 199;
constexpr int kKcTargetAction = 227;
constexpr int kKcActionNotComputed = 5;
constexpr int kHwkcGains = 129;
constexpr int kTargetXAxis = 2833;
constexpr int kFdFaceNum = 1;
constexpr int kMainVersion = 4;
constexpr int32_t kMissing = 99;  // fill value of absent optional inputs
constexpr int kInSlots = 11;      // slots 0..10 are always wired
constexpr int kSimGlbOnlyOn = 2;  // sim_use_hint word of sim_glb_only_on

enum slot_e { S_NORMAL_FG, S_NORMAL_BG, S_FACE, S_DWG, S_MET, S_PIPE, S_KC_TARGET, S_FD, S_CROP, S_DB, S_GAIN, S_CAE,
              S_KCFUS, S_CSCE20 };

// normal_byY runs: first block, count, exif word.
struct run_t {
  uint8_t first, count;
  uint16_t word;
};
constexpr run_t kByYRuns[] = {{0, 36, 12},  {36, 21, 53}, {57, 28, 127}, {85, 4, 206}, {89, 4, 211},
                              {93, 2, 216}, {95, 2, 226}, {97, 5, 246},  {102, 6, 186}};

// Word map of the straight copies: exif word, slot, source word.
struct copy_t {
  uint16_t word;
  uint8_t slot;
  uint16_t src;
};
constexpr copy_t kCopies[] = {
    {6, S_MET, kMetFullLv}, {9, S_DWG, kDwgDr}, {48, S_FD, kFdFaceNum}, {49, S_FD, 1247}, {50, S_FD, 1248},
    {51, S_FD, 1250}, {52, S_FD, 1249},
    {79, S_PIPE, 135}, {80, S_PIPE, 136}, {81, S_PIPE, 137}, {82, S_PIPE, 138}, {83, S_PIPE, 139}, {84, S_PIPE, 140},
    {115, S_PIPE, 180}, {116, S_PIPE, 174}, {117, S_PIPE, 177}, {118, S_PIPE, 181}, {119, S_PIPE, 175},
    {120, S_PIPE, 178}, {121, S_PIPE, 182}, {122, S_PIPE, 176}, {123, S_PIPE, 179},
    {203, S_PIPE, 171}, {204, S_PIPE, 172}, {205, S_PIPE, 173},
    {228, S_FACE, kFaceGain},
    {251, S_CROP, 4}, {252, S_CROP, 5}, {253, S_CROP, 2}, {254, S_CROP, 3}, {255, S_CROP, 0}, {256, S_CROP, 1},
    {257, S_PIPE, 121}, {258, S_PIPE, 122}, {259, S_PIPE, 123}, {260, S_PIPE, 124}, {261, S_PIPE, 125},
    {262, S_PIPE, 126}, {263, S_PIPE, 95}, {264, S_PIPE, 94}, {265, S_PIPE, 96}, {266, S_PIPE, 98},
    {267, S_PIPE, 97}, {268, S_PIPE, 99}, {271, S_PIPE, 119}, {272, S_CROP, 22},
};

int32_t byte_of(int32_t v) { return kvllite_clamp_between(v >> 4, 0, 255); }

// Brightness of each block from the foreground layer where its split APL
// (times 16) is at most the background threshold, else from the background
// layer, scaled by 10 / 256 with the floor. Four blocks a step in 32 bits:
// s * 16 <= bgt exactly when s <= floor(bgt / 16), and with v = 256 q + r
// (0 <= r < 256) the floor of 10 v / 256 is 10 q + (10 r >> 8), which fits
// 32 bits for every v, as the 64-bit form's result does.
void block_brightness(const int32_t* fg, const int32_t* bg, int32_t bgt, int32_t* by) {
  static_assert(KVLLITE_KVL_BLKS % 4 == 0);
  const kvl_v4i thr = kvl_splat4(bgt >> 4);
  const kvl_v4i low = kvl_splat4(255);
  for (int b = 0; b < KVLLITE_KVL_BLKS; b += 4) {
    const kvl_v4i in_fg = kvl_load4(fg + kNormalSplitApl + b) <= thr;
    const kvl_v4i v = kvl_select4(in_fg, kvl_load4(fg + kNormalByY + b), kvl_load4(bg + kNormalByY + b));
    const kvl_v4u q = reinterpret_cast<kvl_v4u>(v >> 8);
    const kvl_v4i r = v & low;
    const kvl_v4i tens = reinterpret_cast<kvl_v4i>((q << 3) + (q << 1));
    kvl_store4(by + b, tens + (((r << 3) + (r << 1)) >> 8));
  }
}

}  // namespace

void kvllite_if4_exif_calc(const kvllite_cmn_t* cmn, void*, void* const* in, void* const* out,
                           const kvllite_flow_info_t* flow) {
  if (cmn->m_kvllite_prop_info->camera_dbginfo == 0) {
    KVL_LOGC(cmn, "exif filling disabled\n\n");
    return;
  }
  // A record half filled from missing inputs is worse than the last one.
  uint32_t* ex = static_cast<uint32_t*>(out[0]);
  if (ex == nullptr) {
    KVL_LOGC(cmn, "exif record is NULL\n\n");
    return;
  }
  for (int i = 0; i < kInSlots; ++i) {
    if (in[i] == nullptr) {
      KVL_LOGC(cmn, "exif input %d is NULL, record left as it was\n\n", i);
      return;
    }
  }
  auto w = [in](int slot) { return static_cast<const int32_t*>(in[slot]); };
  const int32_t* flowp = cmn->p_param_using_flow->w;
  const int32_t* local = cmn->p_param_using_local->w;

  // 2. Versions, parameter id and scenario key.
  ex[0] = static_cast<uint32_t>(cmn->mw_req_num);
  ex[1] = cmn->m_chip_id;
  ex[2] = kMainVersion;
  ex[3] = static_cast<uint32_t>(flowp[2]);
  ex[4] = cmn->m_build_stamp;
  ex[5] = cmn->cb_ver;
  ex[210] = static_cast<uint32_t>(cmn->tone_groupkvllite_ParamID);
  const int32_t* db = w(S_DB);
  for (int i = 0; i < 13; ++i) ex[172 + i] = static_cast<uint32_t>(db[i]);
  ex[185] = static_cast<uint32_t>(db[14]);
  for (int i = 0; i < 3; ++i) ex[218 + i] = static_cast<uint32_t>(db[15 + i]);
  ex[221] = static_cast<uint32_t>(db[13]);
  KVL_LOGC(cmn, "exif SW_KVL_I4CHIPVERSION %d SW_KVL_I4MAINVERSION %d SW_KVL_I4SUBVERSION %d\n",
           static_cast<int>(ex[1]), static_cast<int>(ex[2]), static_cast<int>(ex[3]));

  // 3, 4. Copies and the block brightness map.
  for (const copy_t& c : kCopies) ex[c.word] = static_cast<uint32_t>(w(c.slot)[c.src]);
  const int32_t bgt = w(S_DWG)[kDwgBgt];
  int32_t by[KVLLITE_KVL_BLKS];
  block_brightness(w(S_NORMAL_FG), w(S_NORMAL_BG), bgt, by);
  for (const run_t& r : kByYRuns) std::memcpy(ex + r.word, by + r.first, sizeof(int32_t) * r.count);
  KVL_LOGC(cmn, "exif normal_byY[0][0] %d normal_byY[8][11] %d\n", by[0], by[107]);
  const bool kc_applied = w(S_KC_TARGET)[kKcTargetAction] != kKcActionNotComputed && flowp[0] != 0 &&
                          cmn->m_kvllite_prop_info->kc_enable != 0;
  ex[74] = kc_applied ? 1u : 0u;
  const bool local_on = local[0] == 0 && cmn->sim_use_hint[kSimGlbOnlyOn] != 1u &&
                        (flow == nullptr || flow->is_p2only_and_globalonly != 1u);
  ex[76] = local_on ? 1u : 0u;
  const kvllite_ctrl_gain_t* gain = static_cast<const kvllite_ctrl_gain_t*>(in[S_GAIN]);
  for (int i = 0; i < 17; ++i) ex[155 + i] = static_cast<uint32_t>(gain->output_curve[i]);
  ex[215] = static_cast<uint32_t>(kvllite_sat_i32((int64_t{w(S_FACE)[kFaceByY]} * 10) >> 8));
  ex[269] = ex[270] = static_cast<uint32_t>(local[254]);

  // 5. Global curve with the KC gains.
  const int32_t* cae = w(S_CAE);
  const int32_t* kcfus = w(S_KCFUS);
  if (cae == nullptr) {
    KVL_LOGC(cmn, "in_global is NULL\n\n");
    for (int k = 0; k < 17; ++k) ex[229 + k] = static_cast<uint32_t>(kMissing);
  } else if (kcfus == nullptr) {
    KVL_LOGC(cmn, "in_kcfus is NULL\n\n");
    for (int k = 0; k < 17; ++k) ex[229 + k] = static_cast<uint32_t>(cae[k]);
  } else {
    for (int k = 0; k < 17; ++k)
      ex[229 + k] = static_cast<uint32_t>(kvllite_sat_i32((int64_t{kcfus[kHwkcGains + k]} * cae[k] + 512) >> 10));
  }

  // 6. CSCE20 axis bytes: each byte held in 0..255 so no value reaches its neighbour.
  const int32_t* t = w(S_CSCE20);
  if (t == nullptr) {
    KVL_LOGC(cmn, "in_csce20 is NULL\n\n");
    for (int m = 0; m < 4; ++m) ex[299 + m] = static_cast<uint32_t>(kMissing);
  } else {
    for (int m = 0; m < 4; ++m) {
      uint32_t v = 0;
      for (int j = 0; j < 4; ++j) v |= static_cast<uint32_t>(byte_of(t[kTargetXAxis + 4 * m + j])) << (8 * j);
      ex[299 + m] = v;
    }
  }
}
