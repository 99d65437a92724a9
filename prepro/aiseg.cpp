/*
 * Turns the host's segmentation label map into four grids of per-block confidence: sky, plant,
 * portrait and skin. The entry point filters by flow, then the worker checks the item, copies its
 * addresses and sizes into the record and goes on to sample the map only if a tuning word asks for
 * it. The label-set version selects rows that become one flag byte per label value, position
 * tables assign the samples to blocks, and a scan counts flagged samples per block. Those counts
 * are finally divided by the expected samples per block.
 */
#include "prepro/aiseg.h"

#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "core/tuning_views.h"
#include "kvllite_if4.h"
#include "platform/curve_print.h"
#include "platform/fixed_point.h"
#include "platform/log.h"
#include "prepro/aiseg_scan.h"

namespace {

constexpr int32_t kRows = KVLLITE_BLK_ROWS_MAX;
constexpr int32_t kCols = KVLLITE_BLK_COLS_MAX;
constexpr int32_t kBlocks = kRows * kCols;

// Tuning words: local group sky and plant switches, face group blend weight
// mode, global group label definition switch.
constexpr int32_t kLocalSkySwitch = 220;
constexpr int32_t kLocalPlantSwitch = 231;
constexpr int32_t kFaceBlendWeightMode = 1;
constexpr int32_t kFaceModeSegmentation = 7;
constexpr int32_t kGlobalLabelSwitch = 5;

constexpr uint8_t kLabelSky = 1;
constexpr uint8_t kLabelPlant = 2;

// Sampling: every label up to 400 per axis, every fourth above; samples per
// block for the 108 blocks.
constexpr int32_t kSampleMax = 400;
constexpr int32_t kSampleStride = 4;
constexpr int32_t kMinW = 12;
constexpr int32_t kMinH = 9;

// Both ends are included, so {3, 3} is the single label 3.
struct label_range_t {
  uint8_t lo;
  uint8_t hi;
};

// Portrait and skin labels of one label-set version. low5: the labels are
// compared modulo 32 (the upper bits carry an instance number).
struct label_row_t {
  int32_t ver;
  bool low5;
  // np and ns count the used entries of the arrays that follow them. Unused entries are
  // zero-filled, so a count set too high would read {0, 0} and flag label 0.
  uint8_t np;
  label_range_t portrait[6];
  uint8_t ns;
  label_range_t skin[6];
};

// Counted for every setting of the label definition switch.
constexpr label_row_t kLabelsAlways[] = {
    {6, false, 1, {{1, 7}}, 2, {{2, 4}, {6, 7}}},
    {16, false, 2, {{3, 3}, {138, 147}}, 3, {{138, 139}, {141, 141}, {143, 147}}},
    {17, false, 2, {{3, 3}, {10, 19}}, 2, {{10, 12}, {15, 19}}},
};

// Counted only when the label definition switch is 1.
constexpr label_row_t kLabelsSwitched[] = {
    {10, false, 1, {{3, 3}}, 1, {{3, 3}}},
    {18, false, 1, {{3, 3}}, 1, {{3, 3}}},
    {11, false, 2, {{3, 3}, {12, 12}}, 2, {{3, 3}, {12, 12}}},
    {12, false, 2, {{3, 3}, {11, 14}}, 2, {{3, 3}, {11, 14}}},
    {13, false, 2, {{3, 3}, {10, 19}}, 2, {{11, 13}, {15, 19}}},
    {19, false, 2, {{1, 3}, {5, 7}}, 2, {{2, 3}, {6, 7}}},
    {20, true, 3, {{16, 16}, {18, 24}, {27, 29}}, 4, {{16, 16}, {19, 19}, {21, 24}, {27, 29}}},
    {21, true, 2, {{16, 22}, {27, 29}}, 4, {{16, 17}, {19, 19}, {21, 22}, {27, 29}}},
    {22, true, 1, {{16, 22}}, 3, {{16, 17}, {19, 19}, {21, 22}}},
    {23, false, 2, {{144, 150}, {155, 157}}, 4, {{144, 145}, {147, 147}, {149, 150}, {155, 157}}},
    {24, false, 2, {{16, 22}, {27, 29}}, 4, {{16, 17}, {19, 19}, {21, 22}, {27, 29}}},
    {25, true, 4, {{16, 16}, {18, 18}, {20, 24}, {27, 31}}, 3, {{16, 16}, {21, 24}, {27, 31}}},
    {26, true, 4, {{16, 16}, {18, 18}, {20, 22}, {30, 31}}, 3, {{16, 16}, {21, 22}, {30, 31}}},
    {27, false, 4, {{144, 144}, {146, 146}, {148, 150}, {155, 159}}, 3, {{144, 144}, {149, 150}, {155, 159}}},
    {28, false, 4, {{16, 16}, {18, 18}, {20, 22}, {27, 31}}, 3, {{16, 16}, {21, 22}, {27, 31}}},
};

// Label ids of face, dark face, torso and dark torso per version.
struct label_ids_t {
  int32_t ver;
  int32_t face, face_dark, torso, torso_dark;
};
// Only versions 20 and 25 have separate ids for the dark face and torso; the other rows repeat the
// normal id.
constexpr label_ids_t kLabelIds[] = {
    {6, 7, 7, 6, 6},       {19, 7, 7, 6, 6},       {10, 3, 3, 3, 3},       {11, 3, 3, 3, 3},
    {12, 3, 3, 3, 3},      {18, 3, 3, 3, 3},       {13, 16, 16, 15, 15},   {17, 16, 16, 15, 15},
    {16, 144, 144, 143, 143}, {20, 22, 24, 21, 23}, {25, 22, 24, 21, 23},  {21, 22, 22, 21, 21},
    {22, 22, 22, 21, 21},  {23, 22, 22, 21, 21},   {24, 22, 22, 21, 21},   {26, 22, 22, 21, 21},
    {27, 22, 22, 21, 21},  {28, 22, 22, 21, 21},
};

// Versions 14 and 15 are refused. Each accepted version has a row in kLabelIds and in one of the
// two label tables, so a new version needs its rows there as well as a place in this test.
bool version_known(int32_t v) { return v == 6 || v == 10 || v == 11 || v == 12 || v == 13 || (v >= 16 && v <= 28); }

template <std::size_t N>
const label_row_t* find_row(const label_row_t (&rows)[N], int32_t ver) {
  // Returns null when the table has no row for the version, which is normal because each version
  // stands in only one of the two tables.
  for (const label_row_t& r : rows)
    if (r.ver == ver) return &r;
  return nullptr;
}

// Class flags of every label value for this frame's version and switch, so
// that the sample loop reads one table entry per label.
constexpr uint8_t kFlagSky = KVLLITE_AISEG_FLAG_SKY;
constexpr uint8_t kFlagPlant = KVLLITE_AISEG_FLAG_PLANT;
constexpr uint8_t kFlagPortrait = KVLLITE_AISEG_FLAG_PORTRAIT;
constexpr uint8_t kFlagSkin = KVLLITE_AISEG_FLAG_SKIN;

// Marks every label whose compared value lies in one of the ranges. With
// low5 only values below 32 can match, each by the eight labels that share
// its low five bits.
void paint_ranges(const label_range_t* r, uint8_t n, bool low5, uint8_t flag, uint8_t flags[256]) {
  for (uint8_t i = 0; i < n; ++i) {
    // The counter is wider than the range ends, so a range ending at 255 would still terminate.
    for (int32_t v = r[i].lo; v <= r[i].hi; ++v) {
      if (!low5) {
        flags[v] |= flag;
      } else if (v < 32) {
        // Value 16 marks labels 16, 48, 80 and so on up to 240.
        for (int32_t label = v; label < 256; label += 32) flags[label] |= flag;
      }
    }
  }
}

void add_row_flags(const label_row_t* row, uint8_t flags[256]) {
  // A null row adds no flags, so the caller can pass both lookups without testing them.
  if (row == nullptr) return;
  paint_ranges(row->portrait, row->np, row->low5, kFlagPortrait, flags);
  paint_ranges(row->skin, row->ns, row->low5, kFlagSkin, flags);
}

// Reads 16 values whatever the detection count, so v must point to at least that many. The printed
// function name is that of the step being logged, not of this helper.
void log_boxes(const char* name, const int32_t* v) {
  KVL_LOG("[%s][%d] %s: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", "aiseg_calc_action_normal", __LINE__, name,
          v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15]);
}

void log_detections(const kvllite_if4_aiseg_t* a) {
  if (!kvllite_log_gate_open()) return;
  const char* fn = "aiseg_calc_action_normal";
  KVL_LOG("[%s][%d] segfd_count:%d\n", fn, __LINE__, a->segfd_count);
  log_boxes("segfd_left", a->segfd_left);
  log_boxes("segfd_top", a->segfd_top);
  log_boxes("segfd_right", a->segfd_right);
  log_boxes("segfd_bottom", a->segfd_bottom);
  KVL_LOG("[%s][%d] scenedet_count:%d\n", fn, __LINE__, a->scenedet_count);
  log_boxes("scenedet_left", a->scenedet_left);
  log_boxes("scenedet_top", a->scenedet_top);
  log_boxes("scenedet_right", a->scenedet_right);
  log_boxes("scenedet_bottom", a->scenedet_bottom);
  KVL_LOG("[%s][%d] cusdet_detect_count:%d\n", fn, __LINE__, a->cusdet_detect_count);
  log_boxes("cusdet_left", a->cusdet_left);
  log_boxes("cusdet_top", a->cusdet_top);
  log_boxes("cusdet_right", a->cusdet_right);
  log_boxes("cusdet_bottom", a->cusdet_bottom);
}

// Block index of each sampled position along one axis of extent w with
// `blocks` blocks: a boundary that moves by w / blocks, in single precision.
int32_t block_table(int32_t w, int32_t s, int32_t blocks, uint8_t table[kSampleMax]) {
  const float step = static_cast<float>(w) / static_cast<float>(blocks);
  float boundary = step + 0.5f;
  int32_t index = 0;
  int32_t n = 0;
  for (int32_t x = 0; x < w && n < kSampleMax; x += s) {
    // Passes at most one boundary per sample, so samples must not lie farther apart than a block
    // is wide. The caller's minimum-size check serves this by falling back to stride 1 on small
    // extents.
    if (x >= kvllite_sat_f2i(static_cast<double>(boundary))) {
      ++index;
      boundary += step;
    }
    // Rounding of the boundary can leave the last samples past the final one; they are held in the
    // last block so that the index stays valid for the count arrays.
    table[n++] = static_cast<uint8_t>(index < blocks ? index : blocks - 1);
  }
  return n;
}

void aiseg_general_label_init(const kvllite_cmn_t* cmn, kvllite_prepro_aiseg_t* rec) {
  for (const label_ids_t& r : kLabelIds) {
    // Without a matching row the ids in the record would stay as they were; the precheck has
    // already limited the version to those listed.
    if (r.ver != rec->semantic_class_ver) continue;
    rec->face = r.face;
    rec->face_dark = r.face_dark;
    rec->torso = r.torso;
    rec->torso_dark = r.torso_dark;
    break;
  }
  KVL_LOGC(cmn, "[semantic_class_ver %d], face: %d, face_dark: %d, torso: %d, torso_dark: %d\n",
           rec->semantic_class_ver, rec->face, rec->face_dark, rec->torso, rec->torso_dark);
}

void aiseg_calc_action_normal(const kvllite_cmn_t* cmn, const kvllite_if4_aiseg_t* in, kvllite_prepro_aiseg_t* rec) {
  const bool ok = in->ai_map_height >= 1 && in->ai_map_width >= 1 && version_known(in->semantic_class_ver) &&
                  in->ai_map_size >= 1 && in->cvmap_p != nullptr && in->labelmap != nullptr;
  // The result is stored before any return, and the map fields below are copied even on failure.
  // After a failed check labelmap may be null and the grids still hold an earlier frame, so
  // precheck has to be read first.
  rec->precheck = ok ? 1 : 0;
  // The line names the check, not this function; the maps show by address.
  const void* const cvmap = in->cvmap_p;
  const void* const labelmap = in->labelmap;
  KVL_LOGCN(cmn, "precheck", "[precheck_preprocess_aiseg] Precheck: %d, ai_map_height: %d, ai_map_width: %d, "
            "ai_map_size: %d, semantic_class_ver: %d, cvmap_p: %p, labelmap: %p\n",
            rec->precheck, in->ai_map_height, in->ai_map_width, in->ai_map_size, in->semantic_class_ver, cvmap, labelmap);
  // The maps stay the host's; the record holds their addresses.
  rec->labelmap = in->labelmap;
  rec->cvmap_p = in->cvmap_p;
  rec->ai_map_width = in->ai_map_width;
  rec->ai_map_height = in->ai_map_height;
  rec->ai_map_size = in->ai_map_size;
  rec->semantic_class_ver = in->semantic_class_ver;
  log_detections(in);
  const char* fn = "aiseg_calc_action_normal";
  if (!ok) {
    KVL_LOG("[%s][%d] [AITONE] Aiseg precheck failed\n", fn, __LINE__);
    return;
  }
  // Any one of the three settings is enough to go on. With all of them off the grids and the label
  // ids keep their earlier contents, since neither is cleared before this point.
  if (local_word(cmn, kLocalSkySwitch) < 1 && local_word(cmn, kLocalPlantSwitch) < 1 &&
      face_word(cmn, kFaceBlendWeightMode) != kFaceModeSegmentation)
    return;

  std::memset(rec->portrait_conf, 0, sizeof(rec->portrait_conf));
  std::memset(rec->sky_conf, 0, sizeof(rec->sky_conf));
  std::memset(rec->plant_conf, 0, sizeof(rec->plant_conf));
  std::memset(rec->skin_conf, 0, sizeof(rec->skin_conf));
  int32_t w = rec->ai_map_width;
  int32_t h = rec->ai_map_height;
  const int32_t v = rec->semantic_class_ver;
  // The width alone sets the stride for both axes: 399 gives 1 and 400 gives 4.
  int32_t s = w < kSampleMax ? 1 : kSampleStride;
  // The product is formed in 64 bits because two large 32-bit sides could overflow.
  const int64_t area = int64_t{w} * h;
  // Expected samples per block, rounded down. With 108 blocks, a 320 by 240 map at stride 1 gives
  // 76800 / 108 = 711, and 640 by 480 at stride 4 gives 307200 / 1728 = 177. The floor of 1 below
  // protects the later division.
  int64_t n = s == 1 ? area / kBlocks : area / (int64_t{kBlocks} * kSampleStride * kSampleStride);
  if (n < 1) n = 1;
  // The position tables hold 400 entries per axis. A 2000 by 1000 map has stride 4 and exceeds
  // 1600, so it is sampled as 400 by 400 at stride 1.
  if (w > kSampleMax * s || h > kSampleMax * s) {
    KVL_LOG("[%s][%d] protection triggered by aiseg map too big after subsample. blk_num:%d/%d, map_size:%d/%d, "
            "sample_rate:%d\n",
            fn, __LINE__, kCols, kRows, w, h, s);
    w = kvllite_clamp_between(w, kMinW, kSampleMax);
    h = kvllite_clamp_between(h, kMinW, kSampleMax);
    s = 1;
  }
  // Too few samples would leave blocks without any. An 8 by 6 map is raised to 12 by 12, which is
  // larger than the map itself; the limits set further down keep the reads inside it.
  if (w < kMinW * s || h < kMinH * s) {
    KVL_LOG("[%s][%d] protection triggered by aiseg map too small after subsample. blk_num:%d/%d, map_size:%d/%d, "
            "sample_rate:%d\n",
            fn, __LINE__, kCols, kRows, w, h, s);
    w = kvllite_clamp_between(w, kMinW, kSampleMax);
    h = kvllite_clamp_between(h, kMinW, kSampleMax);
    s = 1;
  }
  uint8_t col_tab[kSampleMax];
  uint8_t row_tab[kSampleMax];
  const int32_t ncols = block_table(w, s, kCols, col_tab);
  const int32_t nrows = block_table(h, s, kRows, row_tab);

  const int32_t label_switch = global_word(cmn, kGlobalLabelSwitch);
  KVL_LOG("[%s][%d] [AITONE] class_ver: %d\n", fn, __LINE__, v);
  KVL_LOG("[%s][%d] [AITONE] Label definition switch: %d\n", fn, __LINE__, label_switch);
  aiseg_general_label_init(cmn, rec);

  const label_row_t* always = find_row(kLabelsAlways, v);
  // The versions in this table get portrait and skin flags only with the switch at 1; otherwise
  // both of those grids come out zero for them, while sky and plant are still counted.
  const label_row_t* switched = (label_switch == 1 && v >= 10 && v <= 28) ? find_row(kLabelsSwitched, v) : nullptr;
  uint8_t flags[256] = {};
  // Flags are combined with OR, so one label can count for several classes: in version 6, label 3
  // is both portrait and skin.
  flags[kLabelSky] |= kFlagSky;
  flags[kLabelPlant] |= kFlagPlant;
  add_row_flags(always, flags);
  add_row_flags(switched, flags);
  // Labels are read at the host's row length, and only inside the host's map.
  const int64_t row_len = rec->ai_map_width;
  // Rounded up because column 0 is always sampled: 402 labels at stride 4 give 101 columns, the
  // last at 400. For the 8-wide map raised to 12 this leaves 8 columns.
  const int64_t cols_inside = (row_len + s - 1) / s;
  const int32_t ncols_in = static_cast<int32_t>(ncols < cols_inside ? ncols : cols_inside);
  // The block index never falls along a row: the sampled columns of one block
  // are a run, which ends where the next block's begins.
  int32_t run_end[kCols] = {};
  // Each end is exclusive, and later columns of a block overwrite earlier ones, so the last column
  // decides.
  for (int32_t xi = 0; xi < ncols_in; ++xi) run_end[col_tab[xi]] = xi + 1;
  // A block without sampled columns still has end 0; taking over its left neighbour's end makes it
  // an empty run and keeps the ends in ascending order.
  for (int32_t c = 1; c < kCols; ++c)
    if (run_end[c] < run_end[c - 1]) run_end[c] = run_end[c - 1];
  const kvllite_aiseg_scan_t scan{rec->labelmap, row_len, rec->ai_map_height, s, ncols_in, nrows, row_tab, run_end,
                                  flags};
  int32_t counts[4][kBlocks] = {};
  // Both scans take the same input and fill the same counts; the table scan serves where the wide
  // one is unavailable. The first index is the class, in the order sky, plant, portrait, skin.
  if (aiseg_scan_wide_available()) {
    aiseg_scan_wide(scan, counts);
  } else {
    aiseg_scan_table(scan, counts);
  }
  const int32_t* const sky = counts[0];
  const int32_t* const plant = counts[1];
  const int32_t* const portrait = counts[2];
  const int32_t* const skin = counts[3];
  const auto norm = [n](int32_t count) {
    const int64_t q = int64_t{count} * KVLLITE_Q10_ONE / n;
    // The cap is needed because n is an average rounded down: with n = 711, a block of 27 by 27
    // samples can count 729, which would exceed one.
    return static_cast<int32_t>(q < KVLLITE_Q10_ONE ? q : KVLLITE_Q10_ONE);
  };
  for (int32_t b = 0; b < kBlocks; ++b) {
    rec->portrait_conf[b / kCols][b % kCols] = norm(portrait[b]);
    rec->sky_conf[b / kCols][b % kCols] = norm(sky[b]);
    rec->plant_conf[b / kCols][b % kCols] = norm(plant[b]);
    rec->skin_conf[b / kCols][b % kCols] = norm(skin[b]);
  }
  curve_print_2d("AITONE sky conf", &rec->sky_conf[0][0], 1, kRows, kCols, 0);
  curve_print_2d("AITONE plant conf", &rec->plant_conf[0][0], 1, kRows, kCols, 0);
  curve_print_2d("AITONE portrait conf", &rec->portrait_conf[0][0], 1, kRows, kCols, 0);
  curve_print_2d("AITONE skin conf", &rec->skin_conf[0][0], 1, kRows, kCols, 0);
}

}  // namespace

void kvllite_if4_aiseg_calc(kvllite_cmn_t* cmn, void* /*state*/, void** in, void** out, kvllite_flow_info_t* flow) {
  if (flow == nullptr) return;
  // Other flows leave the record untouched, so it keeps the segmentation of the last normal or
  // reset frame.
  if (flow->flow_enum != KVLLITE_FLOW_NORMAL && flow->flow_enum != KVLLITE_FLOW_RESET) return;
  const auto* item = in != nullptr ? static_cast<const kvllite_if4_aiseg_t*>(in[0]) : nullptr;
  auto* rec = out != nullptr ? static_cast<kvllite_prepro_aiseg_t*>(out[0]) : nullptr;
  if (item == nullptr || rec == nullptr) {
    KVL_LOGC(cmn, "missing segmentation item or record, segmentation unchanged\n");
    return;
  }
  aiseg_calc_action_normal(cmn, item, rec);
}
