// Statistics record and the statistics preprocessors of the newer family
// (isp8s and isp9 generations): the host's KVLS statistics buffers copied into
// one fixed record that every later module reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fixed_point.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

// Coarse block-histogram capacity: 17 bins used on isp8s/isp9, 33 on isp7s.
inline constexpr int32_t KVLLITE_STAT_BINS_MAX = 33;
inline constexpr int32_t KVLLITE_STAT_BINS_17 = 17;
inline constexpr int32_t KVLLITE_STAT_BLK_REC_WORDS = 9;

// Defaults of the coarse-histogram set-up, written once at init.
inline constexpr uint32_t KVLLITE_STAT_BIN_NUM_DEFAULT = 17u;
inline constexpr uint32_t KVLLITE_STAT_SHIFT_BIT_DEFAULT = 8u;
inline constexpr uint32_t KVLLITE_STAT_BIN_WIDTH_DEFAULT = 256u;
inline constexpr uint32_t KVLLITE_STAT_BIN_NUM_BIT_17 = 4u;  // 17 bins
inline constexpr uint32_t KVLLITE_STAT_BIN_NUM_BIT_33 = 5u;  // readers treat 5 as 33 bins

// Flat global histogram used when the host gives none.
inline constexpr uint32_t KVLLITE_STAT_FLAT_BIN = 4096u;

struct kvllite_prepro_stat_t {
  uint32_t blk_x_num;  // block columns in use (12 when the host gives 0)
  uint32_t blk_y_num;  // block rows in use (9 when the host gives 0)
  uint32_t gtm_luma_hist[KVLLITE_HIST_BINS];
  uint32_t gtm_luma_hist_1[KVLLITE_HIST_BINS];
  uint32_t gtm_luma_hist_2[KVLLITE_HIST_BINS];
  uint32_t gtm_hist_reserved[KVLLITE_HIST_BINS];
  uint32_t bce_blk_value24[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX];
  uint32_t bce_blk_cleared[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX];
  uint32_t bce_detail_hist[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX][KVLLITE_STAT_BINS_MAX];
  uint32_t bce_blk_rec[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX][KVLLITE_STAT_BLK_REC_WORDS];
  uint32_t bce_aux1[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX];
  uint32_t bce_aux2[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX];
  uint32_t bce_apl[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX];  // average block luma, 0..255
  uint32_t bce_aux3[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX];
  uint32_t bcesyo_curve_a[KVLLITE_STAT_BINS_MAX];
  uint32_t bcesyo_curve_b[KVLLITE_STAT_BINS_MAX];
  uint32_t bcesyo_curve_c[KVLLITE_STAT_BINS_MAX];
  uint32_t bcesyo_val_a;
  uint32_t bcesyo_val_b;
  uint32_t bcesyo_val_c;
  uint32_t fwbce_curve_bin_num;      // 17 (or 33)
  uint32_t fwbce_curve_shift_bit;    // log2 of the coarse bin width
  uint32_t fwbce_curve_bin_width;    // coarse bin width in codes
  uint32_t fwbce_curve_bin_num_bit;  // 4: 17 bins, 5: 33 bins
  uint32_t bce_coarse_hist_x[KVLLITE_STAT_BINS_MAX];
  uint32_t bce_coarse_hist_weight[KVLLITE_STAT_BINS_MAX];  // Q10
  uint32_t stat_reserved[162];
  const uint16_t* kvlso;  // the host's small luma map, held as a pointer
  uint32_t kvlso_wd;
  uint32_t kvlso_ht;
};

static_assert(sizeof(kvllite_prepro_stat_t) == 24160);
static_assert(offsetof(kvllite_prepro_stat_t, gtm_luma_hist) == 8);
static_assert(offsetof(kvllite_prepro_stat_t, gtm_luma_hist_1) == 524);
static_assert(offsetof(kvllite_prepro_stat_t, gtm_luma_hist_2) == 1040);
static_assert(offsetof(kvllite_prepro_stat_t, gtm_hist_reserved) == 1556);
static_assert(offsetof(kvllite_prepro_stat_t, bce_blk_value24) == 2072);
static_assert(offsetof(kvllite_prepro_stat_t, bce_blk_cleared) == 2504);
static_assert(offsetof(kvllite_prepro_stat_t, bce_detail_hist) == 2936);
static_assert(offsetof(kvllite_prepro_stat_t, bce_blk_rec) == 17192);
static_assert(offsetof(kvllite_prepro_stat_t, bce_aux1) == 21080);
static_assert(offsetof(kvllite_prepro_stat_t, bce_aux2) == 21512);
static_assert(offsetof(kvllite_prepro_stat_t, bce_apl) == 21944);
static_assert(offsetof(kvllite_prepro_stat_t, bce_aux3) == 22376);
static_assert(offsetof(kvllite_prepro_stat_t, bcesyo_curve_a) == 22808);
static_assert(offsetof(kvllite_prepro_stat_t, bcesyo_curve_b) == 22940);
static_assert(offsetof(kvllite_prepro_stat_t, bcesyo_curve_c) == 23072);
static_assert(offsetof(kvllite_prepro_stat_t, bcesyo_val_a) == 23204);
static_assert(offsetof(kvllite_prepro_stat_t, fwbce_curve_bin_num) == 23216);
static_assert(offsetof(kvllite_prepro_stat_t, fwbce_curve_shift_bit) == 23220);
static_assert(offsetof(kvllite_prepro_stat_t, fwbce_curve_bin_width) == 23224);
static_assert(offsetof(kvllite_prepro_stat_t, fwbce_curve_bin_num_bit) == 23228);
static_assert(offsetof(kvllite_prepro_stat_t, bce_coarse_hist_x) == 23232);
static_assert(offsetof(kvllite_prepro_stat_t, bce_coarse_hist_weight) == 23364);
static_assert(offsetof(kvllite_prepro_stat_t, stat_reserved) == 23496);
static_assert(offsetof(kvllite_prepro_stat_t, kvlso) == 24144);
static_assert(offsetof(kvllite_prepro_stat_t, kvlso_wd) == 24152);
static_assert(offsetof(kvllite_prepro_stat_t, kvlso_ht) == 24156);

// The 24-byte record beside the statistics record: three 8-byte fields, the
// third a pointer to a YUV statistics buffer. No preprocessor writes it; it is
// read by the companion-block computation and restored from dumps.
struct kvllite_prepro_yuv_stat_t {
  uint64_t rsv0;
  uint64_t rsv8;
  const uint32_t* yuv_statistic;
};
static_assert(sizeof(kvllite_prepro_yuv_stat_t) == 24);
static_assert(offsetof(kvllite_prepro_yuv_stat_t, yuv_statistic) == 16);

// Two-word state slot of the preprocessors that keep no state.
struct kvllite_prepro_slot2_t {
  uint32_t w[2];
};
static_assert(sizeof(kvllite_prepro_slot2_t) == 8);

// Stage operations (common record, state slot, input block, output block,
// flow information). isp8s: input slot 0 is the STAT item, output slot 0 the
// record; isp9: input slot 1 and output slot 1, the other slots null.
void kvllite_if4_stat_isp8s_init(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
void kvllite_if4_stat_isp8s_calc(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
void kvllite_if4_stat_isp9_init(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
void kvllite_if4_stat_isp9_calc(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);

// The coarse-histogram set-up written by every statistics init (bin count,
// shift, width, bit count, the 17-point x axis and the 33 weights).
void kvllite_stat_write_defaults(kvllite_prepro_stat_t* stat);

// The block grid in use along one axis: the host's count (0 means the full
// grid) held to the record's capacity, with a warning line when the host's
// grid is larger. The held count is also the row length the block buffer is
// read with, so a larger declared grid costs no read past the 12 x 9 blocks
// the public header documents. Shared by both families.
uint32_t kvllite_stat_grid_in_use(const kvllite_cmn_t* cmn, uint32_t host, uint32_t full, const char* what);

// The largest small luma map the statistics block produces (the KVLS fill
// never programs a larger one): every reader of a host map holds its
// dimensions to these, so a declared size past them reads no more than a
// 680 x 510 map.
inline constexpr uint32_t KVLLITE_SLM_WD_MAX = 680u;
inline constexpr uint32_t KVLLITE_SLM_HT_MAX = 510u;
inline constexpr uint32_t kvllite_slm_dim_in_use(uint32_t host, uint32_t max) { return host < max ? host : max; }
inline constexpr uint32_t kvllite_slm_dim_in_use(int32_t host, uint32_t max) {
  return host <= 0 ? 0u : kvllite_slm_dim_in_use(static_cast<uint32_t>(host), max);
}

// The same with one warning line when the host's dimension is held.
uint32_t kvllite_stat_slm_in_use(const kvllite_cmn_t* cmn, uint32_t host, uint32_t max, const char* what);

// The generations whose BCESO/BCESYO layouts the block parser reads: isp8s
// (shared by isp9) with 24-byte blocks, 17-bin histograms and 17-point
// curves; isp7s with 40-byte blocks, 33 bins and 33 points.
enum kvllite_bces_gen_t : uint32_t { KVLLITE_BCES_ISP8S = 0, KVLLITE_BCES_ISP7S = 1, KVLLITE_BCES_GEN_NUM = 2 };

// Copies the host's block statistics (bo) and block curves (syo) into the
// record by the generation's layout. A null buffer is logged and copies
// nothing. The blocks are read only when the host declared both grid counts
// (host_cols, host_rows non-zero), over the record's held grid; the curves
// whenever both buffers are there. Returns true when the blocks were read.
// With fold17 a 33-bin generation's histograms go into the record already
// folded to 17 bins (as kvllite_stat_fold_33_to_17 folds them), straight
// from the bytes.
bool bces_parse(const kvllite_cmn_t* cmn, kvllite_bces_gen_t gen, const uint8_t* bo, const uint32_t* syo,
                uint32_t host_cols, uint32_t host_rows, kvllite_prepro_stat_t* stat, bool fold17 = false);

// Copies the 129 GTMS bins into the three histogram copies; a null buffer is
// logged and copies nothing. Shared by both families.
void gtms_parse_isp8(const kvllite_cmn_t* cmn, const uint32_t* kvlsho, kvllite_prepro_stat_t* stat);

// The small luma map sample at (row, col): map[row * wd + col], the map's
// memory order (rows of wd samples). The caller keeps row below the map
// height and col below wd; a null map gives 0. Every reader of a small map
// (face luma, camera-switch brightness ratio, small-map histograms) goes
// through this one accessor so that they agree on the order.
inline uint32_t kvllite_slm_sample(const uint16_t* map, uint32_t wd, uint32_t row, uint32_t col) {
  if (map == nullptr) return 0;
  return map[static_cast<std::size_t>(row) * wd + col];
}

// The same on the record's small-map fields.
inline uint32_t kvllite_stat_slm_sample(const kvllite_prepro_stat_t* stat, uint32_t row, uint32_t col) {
  return kvllite_slm_sample(stat->kvlso, stat->kvlso_wd, row, col);
}
