#include "prepro/stat.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/cmn.h"
#include "core/flow_info.h"
#include "kvllite_if4.h"
#include "platform/axis.h"
#include "platform/log.h"
#include "prepro/log_values.h"

namespace {

// Where each generation's buffers hold the block and curve fields. BCESO:
// one record per block, row-major with the held column count as the row
// length: bytes 0..2 a 24-bit value, the histogram from byte 3, then the APL
// byte and three more. BCESYO: three curves back to back from word 17, then
// three scalars.
struct bces_layout_t {
  int32_t block_bytes;
  int32_t hist_bins;
  int32_t apl_offset;
  int32_t curve_points;
  const char* log_name;       // the parser's name on its log lines
  const char* hist_log_name;  // the name the first block's histogram is logged under
  bool log_apl_row;           // the first row of APL values is logged too
};
constexpr int32_t kBlockHistOffset = 3;
constexpr int32_t kSyoCurveA = 17;

constexpr bces_layout_t kBcesLayout[KVLLITE_BCES_GEN_NUM] = {
    // isp8s and isp9
    {24, KVLLITE_STAT_BINS_17, 20, KVLLITE_STAT_BINS_17, "bces_parse_isp8s", "bce_detail_hist[0][0]", true},
    // isp7s
    {40, KVLLITE_STAT_BINS_MAX, 36, KVLLITE_STAT_BINS_MAX, "bces_parse_isp7s", "detail_hist[0][0]", false},
};
static_assert(kBcesLayout[KVLLITE_BCES_ISP8S].apl_offset == kBlockHistOffset + KVLLITE_STAT_BINS_17);
static_assert(kBcesLayout[KVLLITE_BCES_ISP7S].apl_offset == kBlockHistOffset + KVLLITE_STAT_BINS_MAX);

constexpr uint32_t kCoarseHistWeight[KVLLITE_STAT_BINS_MAX] = {
    1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024,
    1024, 1024, 1024, 1024, 1024, 768,  512,  384,  256,  128,  1,    1,    1,    1,    1,    1};

template <int N>
void widen_bytes(uint32_t* __restrict dst, const uint8_t* __restrict src) {
#pragma GCC unroll 33
  for (int k = 0; k < N; ++k) dst[k] = src[k];
}

// The 17 bins of a block: the first 16 bytes widened four words at a time.
void widen_17(uint32_t* __restrict dst, const uint8_t* __restrict src) {
#if defined(__SSE2__)
  const __m128i z = _mm_setzero_si128();
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i lo = _mm_unpacklo_epi8(b, z);
  const __m128i hi = _mm_unpackhi_epi8(b, z);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi16(lo, z));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4), _mm_unpackhi_epi16(lo, z));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), _mm_unpacklo_epi16(hi, z));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 12), _mm_unpackhi_epi16(hi, z));
  dst[16] = src[16];
#else
  widen_bytes<KVLLITE_STAT_BINS_17>(dst, src);
#endif
}

// The fold of 33 byte bins to 17 counts: coarse bin k takes fine bin 2k
// whole and half (rounded up) of each odd neighbour. Byte sums stay below
// 2^9, so eight coarse bins are formed at a time in 16-bit lanes: the bytes
// read as 16-bit words are even bins in the low byte, odd ones in the high
// byte.
void fold_bytes_33_to_17(uint32_t* __restrict dst, const uint8_t* __restrict src) {
  static_assert(KVLLITE_STAT_BINS_MAX == 2 * KVLLITE_STAT_BINS_17 - 1 && KVLLITE_STAT_BINS_17 == 17);
#if defined(__SSE2__)
  const __m128i z = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  const __m128i low_byte = _mm_set1_epi16(0xff);
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
  const __m128i half_lo = _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(lo, 8), one), 1);
  const __m128i half_hi = _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(hi, 8), one), 1);
  // The lower odd neighbour: the halves one lane on, the last half of the
  // first eight moving into the second eight.
  const __m128i below_lo = _mm_slli_si128(half_lo, 2);
  const __m128i below_hi = _mm_or_si128(_mm_slli_si128(half_hi, 2), _mm_srli_si128(half_lo, 14));
  const __m128i c_lo = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(lo, low_byte), half_lo), below_lo);
  const __m128i c_hi = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(hi, low_byte), half_hi), below_hi);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi16(c_lo, z));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4), _mm_unpackhi_epi16(c_lo, z));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), _mm_unpacklo_epi16(c_hi, z));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 12), _mm_unpackhi_epi16(c_hi, z));
  dst[16] = uint32_t{src[32]} + ((uint32_t{src[31]} + 1) >> 1);
#else
  const auto half = [&](int32_t k) { return (uint32_t{src[k]} + 1) >> 1; };
  dst[0] = uint32_t{src[0]} + half(1);
  for (int32_t k = 1; k < KVLLITE_STAT_BINS_17 - 1; ++k) dst[k] = uint32_t{src[2 * k]} + half(2 * k - 1) + half(2 * k + 1);
  dst[16] = uint32_t{src[32]} + half(31);
#endif
  std::memset(dst + KVLLITE_STAT_BINS_17, 0, sizeof(uint32_t) * (KVLLITE_STAT_BINS_MAX - KVLLITE_STAT_BINS_17));
}

void fill_flat(uint32_t hist[KVLLITE_HIST_BINS]) {
  for (int32_t i = 0; i < KVLLITE_HIST_BINS; ++i) hist[i] = KVLLITE_STAT_FLAT_BIN;
}

void stat2core_isp8s(const kvllite_cmn_t* cmn, const kvllite_if4_stat_t* item, kvllite_prepro_stat_t* stat,
                     bool parsed) {
  if (parsed && kvllite_log_gate_open()) {
    KVL_LOGC(cmn, "fwbce_curve_bin_num_bit:%d, fwbce_curve_bin_num:%d, fwbce_curve_shift_bit:%d\n",
             stat->fwbce_curve_bin_num_bit, stat->fwbce_curve_bin_num, stat->fwbce_curve_shift_bit);
    kvllite_values_text_t t;
    KVL_LOGC(cmn, "bce_coarse_hist_x: %s\n", kvllite_fmt_u32(&t, stat->bce_coarse_hist_x, KVLLITE_STAT_BINS_17));
  }
  // The small map stays the host's buffer; the record holds its address
  // (the host keeps it valid until it sends another one).
  stat->kvlso = item->kvlso;
  stat->kvlso_wd = kvllite_stat_slm_in_use(cmn, item->slm_wd, KVLLITE_SLM_WD_MAX, "slm_wd");
  stat->kvlso_ht = kvllite_stat_slm_in_use(cmn, item->slm_ht, KVLLITE_SLM_HT_MAX, "slm_ht");
}

void stat_action_normal(const kvllite_cmn_t* cmn, const kvllite_if4_stat_t* item, kvllite_prepro_stat_t* stat,
                        const kvllite_flow_info_t* flow) {
  stat->blk_y_num = kvllite_stat_grid_in_use(cmn, item->blk_y_num, KVLLITE_BLK_ROWS_MAX, "blk_y_num");
  stat->blk_x_num = kvllite_stat_grid_in_use(cmn, item->blk_x_num, KVLLITE_BLK_COLS_MAX, "blk_x_num");
  KVL_LOGC(cmn, "kvlsho:%p, kvlsbo:%p, kvlso:%p, kvlsyo:%p\n", static_cast<const void*>(item->kvlsho),
           static_cast<const void*>(item->kvlsbo), static_cast<const void*>(item->kvlso),
           static_cast<const void*>(item->kvlsyo));
  KVL_LOGC(cmn, "slm_ht:%d, slm_wd:%d\n", item->slm_ht, item->slm_wd);

  if (item->kvlsho == nullptr) fill_flat(stat->gtm_luma_hist);

  bool parsed = false;
  if (flow->is_kvls_unavail != 0) {
    stat->blk_x_num = KVLLITE_BLK_COLS_MAX;
    stat->blk_y_num = KVLLITE_BLK_ROWS_MAX;
  } else {
    gtms_parse_isp8(cmn, item->kvlsho, stat);
    bces_parse(cmn, KVLLITE_BCES_ISP8S, item->kvlsbo, item->kvlsyo, item->blk_x_num, item->blk_y_num, stat);
    parsed = true;
  }
  stat2core_isp8s(cmn, item, stat, parsed);
}

void stat_calc(kvllite_cmn_t* cmn, const kvllite_if4_stat_t* item, kvllite_prepro_stat_t* stat,
               const kvllite_flow_info_t* flow, const char* name) {
  if (item == nullptr || stat == nullptr || flow == nullptr) {
    const void* const item_p = item;
    const void* const stat_p = stat;
    KVL_LOGCN(cmn, name, "missing STAT item or record (%p, %p), statistics unchanged\n",
              item_p, stat_p);
    return;
  }
  // The host's block statistics, by address.
  KVL_LOGCN(cmn, name, "kvlsbo: %p\n",
            static_cast<const void*>(item->kvlsbo));
  if (flow->flow_enum != KVLLITE_FLOW_BYPASS) stat_action_normal(cmn, item, stat, flow);
  if (kvllite_log_gate_open()) {
    kvllite_values_text_t t;
    const uint32_t* a = stat->bce_apl[0];
    const char* const hist = kvllite_fmt_u32(&t, stat->bce_detail_hist[0][0], KVLLITE_STAT_BINS_17);
    // The first block's histogram and the first row of APL values: enough to
    // see that the host's statistics arrived.
    KVL_LOGCN(cmn, name, "[precheck_preprocess_stat] bce_detail_hist[0][0]: %s, bce_apl: %d %d %d %d %d %d "
              "%d %d %d %d %d %d\n",
              hist, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
  }
}

}  // namespace

bool bces_parse(const kvllite_cmn_t* cmn, kvllite_bces_gen_t gen, const uint8_t* bo, const uint32_t* syo,
                uint32_t host_cols, uint32_t host_rows, kvllite_prepro_stat_t* stat, bool fold17) {
  const bces_layout_t& l = kBcesLayout[gen];
  if (bo == nullptr) KVL_LOGCN(cmn, l.log_name, "ERROR: NULL BCESO pointer!\n");
  if (syo == nullptr) KVL_LOGCN(cmn, l.log_name, "ERROR: NULL BCESYO pointer!\n");
  if (bo == nullptr || syo == nullptr) return false;

  const bool grid_declared = host_cols != 0 && host_rows != 0;
  if (grid_declared) {
    const uint32_t rows = stat->blk_y_num;
    const uint32_t cols = stat->blk_x_num;
    // Rows are read with the held column count as their length: a declared
    // count past 12 would otherwise move every row past the documented buffer.
    const std::size_t stride = cols;
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t c = 0; c < cols; ++c) {
        const uint8_t* b = bo + static_cast<std::size_t>(l.block_bytes) * (r * stride + c);
        std::memset(stat->bce_blk_rec[r][c], 0, sizeof(stat->bce_blk_rec[r][c]));
        stat->bce_blk_cleared[r][c] = 0;
        stat->bce_blk_value24[r][c] = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16);
        // The two layouts' bin counts as constants: the widening copy unrolls.
        if (l.hist_bins == KVLLITE_STAT_BINS_17) {
          static_assert(KVLLITE_STAT_BINS_17 == 17);
          widen_17(stat->bce_detail_hist[r][c], b + kBlockHistOffset);
        } else if (l.hist_bins == KVLLITE_STAT_BINS_MAX && fold17) {
          fold_bytes_33_to_17(stat->bce_detail_hist[r][c], b + kBlockHistOffset);
        } else if (l.hist_bins == KVLLITE_STAT_BINS_MAX) {
          widen_bytes<KVLLITE_STAT_BINS_MAX>(stat->bce_detail_hist[r][c], b + kBlockHistOffset);
        } else {
          for (int32_t k = 0; k < l.hist_bins; ++k) stat->bce_detail_hist[r][c][k] = b[kBlockHistOffset + k];
        }
        stat->bce_apl[r][c] = b[l.apl_offset];
        stat->bce_aux1[r][c] = b[l.apl_offset + 1];
        stat->bce_aux2[r][c] = b[l.apl_offset + 2];
        stat->bce_aux3[r][c] = b[l.apl_offset + 3];
      }
    }
  }

  const std::size_t curve_bytes = static_cast<std::size_t>(l.curve_points) * sizeof(uint32_t);
  std::memcpy(stat->bcesyo_curve_a, syo + kSyoCurveA, curve_bytes);
  std::memcpy(stat->bcesyo_curve_b, syo + kSyoCurveA + l.curve_points, curve_bytes);
  std::memcpy(stat->bcesyo_curve_c, syo + kSyoCurveA + 2 * l.curve_points, curve_bytes);
  const uint32_t* vals = syo + kSyoCurveA + 3 * l.curve_points;
  stat->bcesyo_val_a = vals[0];
  stat->bcesyo_val_b = vals[1];
  stat->bcesyo_val_c = vals[2];

  if (kvllite_log_gate_open()) {
    if (l.log_apl_row) {
      const uint32_t* a = stat->bce_apl[0];
      KVL_LOGCN(cmn, l.log_name, "bce_apl: %d %d %d %d %d %d %d %d %d %d %d %d\n", a[0], a[1], a[2], a[3], a[4],
                a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
    }
    kvllite_values_text_t t;
    KVL_LOGCN(cmn, l.log_name, "%s: %s\n", l.hist_log_name,
              kvllite_fmt_u32(&t, stat->bce_detail_hist[0][0], l.hist_bins));
  }
  return grid_declared;
}

uint32_t kvllite_stat_grid_in_use(const kvllite_cmn_t* cmn, uint32_t host, uint32_t full, const char* what) {
  if (host == 0) return full;
  if (host > full) {
    KVL_LOGC(cmn, "[warning] %s %u above %u, parsed as %u\n", what, host, full, full);
    return full;
  }
  return host;
}

uint32_t kvllite_stat_slm_in_use(const kvllite_cmn_t* cmn, uint32_t host, uint32_t max, const char* what) {
  if (host > max) KVL_LOGC(cmn, "[warning] %s %u above %u, taken as %u\n", what, host, max, max);
  return kvllite_slm_dim_in_use(host, max);
}

void kvllite_stat_write_defaults(kvllite_prepro_stat_t* stat) {
  if (stat == nullptr) return;
  stat->fwbce_curve_bin_num = KVLLITE_STAT_BIN_NUM_DEFAULT;
  stat->fwbce_curve_shift_bit = KVLLITE_STAT_SHIFT_BIT_DEFAULT;
  stat->fwbce_curve_bin_width = KVLLITE_STAT_BIN_WIDTH_DEFAULT;
  stat->fwbce_curve_bin_num_bit = KVLLITE_STAT_BIN_NUM_BIT_17;
  for (int32_t i = 0; i < KVLLITE_STAT_BINS_17; ++i)
    stat->bce_coarse_hist_x[i] = static_cast<uint32_t>(kvllite_axis17[i]);
  std::memcpy(stat->bce_coarse_hist_weight, kCoarseHistWeight, sizeof(kCoarseHistWeight));
}

void gtms_parse_isp8(const kvllite_cmn_t* cmn, const uint32_t* kvlsho, kvllite_prepro_stat_t* stat) {
  if (kvlsho == nullptr) {
    KVL_LOGC(cmn, "[warning] lcso null\n");
    // Without a histogram all three copies are the flat one, so that the
    // copies stay identical for their readers.
    fill_flat(stat->gtm_luma_hist);
    fill_flat(stat->gtm_luma_hist_1);
    fill_flat(stat->gtm_luma_hist_2);
    return;
  }
  std::memcpy(stat->gtm_luma_hist, kvlsho, sizeof(stat->gtm_luma_hist));
  std::memcpy(stat->gtm_luma_hist_1, kvlsho, sizeof(stat->gtm_luma_hist_1));
  std::memcpy(stat->gtm_luma_hist_2, kvlsho, sizeof(stat->gtm_luma_hist_2));
  if (kvllite_log_gate_open()) {
    kvllite_values_text_t t;
    KVL_LOGC(cmn, "gtm_luma_hist: %s\n", kvllite_fmt_u32(&t, stat->gtm_luma_hist, KVLLITE_HIST_BINS));
  }
}

void kvllite_if4_stat_isp8s_init(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** out,
                                 kvllite_flow_info_t* /*flow*/) {
  if (out != nullptr) kvllite_stat_write_defaults(static_cast<kvllite_prepro_stat_t*>(out[0]));
}

void kvllite_if4_stat_isp9_init(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** out,
                                kvllite_flow_info_t* /*flow*/) {
  if (out != nullptr) kvllite_stat_write_defaults(static_cast<kvllite_prepro_stat_t*>(out[1]));
}

void kvllite_if4_stat_isp8s_calc(kvllite_cmn_t* cmn, void* /*state*/, void** in, void** out,
                                 kvllite_flow_info_t* flow) {
  stat_calc(cmn, in != nullptr ? static_cast<const kvllite_if4_stat_t*>(in[0]) : nullptr,
            out != nullptr ? static_cast<kvllite_prepro_stat_t*>(out[0]) : nullptr, flow, __func__);
}

void kvllite_if4_stat_isp9_calc(kvllite_cmn_t* cmn, void* /*state*/, void** in, void** out,
                                kvllite_flow_info_t* flow) {
  stat_calc(cmn, in != nullptr ? static_cast<const kvllite_if4_stat_t*>(in[1]) : nullptr,
            out != nullptr ? static_cast<kvllite_prepro_stat_t*>(out[1]) : nullptr, flow, __func__);
}
