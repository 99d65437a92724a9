#include "local/curve_blend.h"

#include <algorithm>
#include <cstring>

#include "core/cmn.h"
#include "core/tuning_views.h"
#include "local/local_log.h"
#include "local/local_tuning.h"
#include "local/record_words.h"
#include "platform/curve_gen.h"
#include "platform/curve_print.h"
#include "platform/interp.h"
#include "platform/lanes.h"
#include "platform/log.h"

namespace {

// The curve blend and the SPF stage take their global-only paths only on the
// value 1 of these words.
bool blend_global_request(const kvllite_cmn_t* cmn, const uint32_t* fw) {
  const kvllite_local_tuning_view t(cmn);
  const int32_t cfg5 = prop_info(cmn)->curve_global_mode;
  return fw[KVL_FLOW_W_GLOBAL_ONLY] != 0u || t.word(KVL_LW_GLOBAL_ONLY) == 1 || cfg5 == 1 ||
         cmn->sim_use_hint[KVL_SIM_GLB_ONLY] == 1u || fw[KVL_FLOW_W_P2_GLB_ONLY] == 1u;
}

}  // namespace

namespace {

// What the shifts of one call share: the grid, whether its axis ascends and
// its shift when it is uniform (-1 otherwise), and whether it is a 17-point
// axis from 0 to the largest code.
struct shift_grid_t {
  const kvllite_bce_grid_t& g;
  bool ascending;
  int32_t shift;
  bool code_axis17;
};

// True when all 17 points are codes: no bit above the twelfth, read
// unsigned (a negative value has the sign bit).
inline bool codes17(const int32_t* K) {
  kvl_v4u high = reinterpret_cast<kvl_v4u>(kvl_load4(K)) | reinterpret_cast<kvl_v4u>(kvl_load4(K + 4)) |
                 reinterpret_cast<kvl_v4u>(kvl_load4(K + 8)) | reinterpret_cast<kvl_v4u>(kvl_load4(K + 12));
  const uint32_t any = (high[0] | high[1]) | (high[2] | high[3]) | static_cast<uint32_t>(K[16]);
  return (any >> 12) == 0;
}

// The shift of one block. On a strictly ascending axis the walk below finds
// the segment lut_interp_int's bisection finds, so its value is the one
// curve_move_point would look up again; on a uniform one the segment is the
// query's shift.
__attribute__((always_inline)) inline void shift_block_on_grid(const shift_grid_t& sg, kvllite_bce_blk_curves_t* curves,
                                                             int32_t row, int32_t col, int32_t x, int32_t offset) {
  const kvllite_bce_grid_t& g = sg.g;
  const int32_t n = std::clamp(g.bins, 1, KVLLITE_BCE_PTS_MAX);
  const int32_t* X = g.axis;
  int32_t* K = curves->curve[row][col];
  if (sg.ascending) {
    const int32_t y = sg.shift >= 0 && n >= 2 ? lut_interp_int_uniform(X, K, x, n, sg.shift) : lut_interp_int(X, K, x, n);
    // A zero shift of a curve of codes, taken inside the axis at a value
    // strictly between its ends, scales both sides by one: every point keeps
    // its value, so the move is left out.
    if (offset == 0 && sg.code_axis17 && x >= 0 && x < KVLLITE_CODE_MAX && y >= 1 && y < KVLLITE_CODE_MAX &&
        codes17(K))
      return;
    const int32_t y_new = std::clamp<int64_t>(int64_t{y} + offset, 0, KVLLITE_CODE_MAX);
    curve_move_point_at(x, y, y_new, 0, n - 1, X, K, n);
    return;
  }
  int32_t y = 0;
  if (x <= X[0]) {
    y = K[0];
  } else if (x >= X[n - 1]) {
    y = K[n - 1];
  } else {
    int32_t k = 1;
    while (k < n - 1 && X[k] <= x) ++k;
    y = interp_int(X[k - 1], X[k], K[k - 1], K[k], x);
  }
  const int32_t y_new = std::clamp<int64_t>(int64_t{y} + offset, 0, KVLLITE_CODE_MAX);
  curve_move_point(x, y_new, 0, n - 1, X, K, n);
}

bool axis_ascending(const kvllite_bce_grid_t& g) {
  const int32_t n = std::clamp(g.bins, 1, KVLLITE_BCE_PTS_MAX);
  for (int32_t k = 1; k < n; ++k)
    if (g.axis[k] <= g.axis[k - 1]) return false;
  return true;
}

shift_grid_t shift_grid_read(const kvllite_bce_grid_t& g) {
  const int32_t n = std::clamp(g.bins, 1, KVLLITE_BCE_PTS_MAX);
  const bool code_axis17 = n == KVLLITE_BCE_PTS_17 && g.axis[0] == 0 && g.axis[n - 1] == KVLLITE_CODE_MAX;
  return {g, axis_ascending(g), lut_uniform_shift(g.axis, n), code_axis17};
}

}  // namespace

void shift_block_curve_at_x(const kvllite_curve_blend_in_t* in, kvllite_bce_blk_curves_t* curves, int32_t row,
                            int32_t col, int32_t x, int32_t offset) {
  const kvllite_bce_grid_t g = kvllite_bce_grid_read(in->stat);
  shift_block_on_grid(shift_grid_read(g), curves, row, col, x, offset);
}

void copy_bce_block_curves(const kvllite_prepro_stat_t* stat, const kvllite_local_normal_out_t* normal_out,
                           kvllite_bce_blk_curves_t* out) {
  const int32_t n = std::clamp(kvllite_bce_grid_read(stat).bins, 0, KVLLITE_BCE_PTS_MAX);
  for (int32_t r = 0; r < KVLLITE_BLK_ROWS_MAX; ++r)
    for (int32_t c = 0; c < KVLLITE_BLK_COLS_MAX; ++c)
      kvllite_bce_copy_points(out->curve[r][c], normal_out->normal_out_curves.curve[r][c], n);
}

void shift_final_curve_to_CAE_after_curve_blend(kvllite_cmn_t* cmn, const kvllite_curve_blend_in_t* in,
                                                kvllite_bce_blk_curves_t* const* out) {
  kvllite_bce_blk_curves_t* o = *out;
  const kvllite_local_normal_out_t* no = in->normal_out;
  const kvllite_local_face_out_t* fo = in->face_out;
  const kvllite_bce_grid_t g = kvllite_bce_grid_read(in->stat);
  const int32_t n = std::clamp(g.bins, 0, KVLLITE_BCE_PTS_MAX);
  for (int32_t r = 0; r < KVLLITE_BLK_ROWS_MAX; ++r) {
    for (int32_t c = 0; c < KVLLITE_BLK_COLS_MAX; ++c) {
      // A weight past 0..1024 would extrapolate beyond both curves.
      const int64_t w = std::clamp(fo->face_curve_weight.val[r][c], 0, KVLLITE_Q10_ONE);
      const int32_t* nc = no->normal_out_curves.curve[r][c];
      if (w == 0) {
        // No face weight: the blend is the normal curve itself.
        kvllite_bce_copy_points(o->curve[r][c], nc, n);
        continue;
      }
      for (int32_t i = 0; i < n; ++i)
        o->curve[r][c][i] =
            static_cast<int32_t>((int64_t{fo->face_out_curve[i]} * w + int64_t{nc[i]} * (KVLLITE_Q10_ONE - w)) /
                                 KVLLITE_Q10_ONE);
    }
  }
  const kvllite_local_tuning_view t(cmn);
  const int32_t mode = t.word(KVL_LW_DARK_SHIFT);
  if (mode < 1) return;
  KVL_LOGC(cmn, "Refine mode:%d, dark_index:%d, offset:%d\n", mode, no->dark_index, no->dark_offset);
  const bool fg = kvllite_words(in->cae)[KVL_CAE_W_IS_BCE_BG] != 1;
  if (fg && mode == 2) KVL_LOGC(cmn, "FG: dark and BG APL shift\n");
  if (fg && mode == 3) KVL_LOGC(cmn, "FG: FG APL shift\n");
  const shift_grid_t sg = shift_grid_read(g);
  for (int32_t r = 0; r < g.gy; ++r) {
    for (int32_t c = 0; c < g.gx; ++c) {
      if (fg && mode == 2) {
        shift_block_on_grid(sg, o, r, c, no->dark_index, no->dark_offset);
        shift_block_on_grid(sg, o, r, c, no->dark_shift_x.val[r][c], no->dark_shift_offset.val[r][c]);
      } else if (fg && mode == 3) {
        shift_block_on_grid(sg, o, r, c, no->fg_dark_shift_x.val[r][c], no->fg_dark_shift_offset.val[r][c]);
      } else {
        shift_block_on_grid(sg, o, r, c, no->dark_shift_x.val[r][c], no->dark_shift_offset.val[r][c]);
      }
    }
  }
}

void kvllite_init_curve_blend(kvllite_cmn_t*, kvllite_curve_blend_state_t*, const kvllite_curve_blend_in_t*,
                              kvllite_bce_blk_curves_t* const*, const kvllite_flow_info_t*) {}

void kvllite_calc_curve_blend(kvllite_cmn_t* cmn, kvllite_curve_blend_state_t*, const kvllite_curve_blend_in_t* in,
                              kvllite_bce_blk_curves_t* const* out, const kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  const uint32_t* fw = reinterpret_cast<const uint32_t*>(flow);
  const int32_t is_bce_bg = kvllite_words(in->cae)[KVL_CAE_W_IS_BCE_BG];
  KVL_LOGC(cmn, "is_bce_bg %d, flow %d\n", is_bce_bg, static_cast<int32_t>(fw[KVL_FLOW_W_ENUM]));
  if (fw[KVL_FLOW_W_ENUM] == 1u || fw[KVL_FLOW_W_ENUM] == 2u) {
    if (in->face_out != nullptr && !blend_global_request(cmn, fw)) {
      shift_final_curve_to_CAE_after_curve_blend(cmn, in, out);
    } else {
      copy_bce_block_curves(in->stat, in->normal_out, *out);
    }
  }
  if (kvllite_log_on()) {
    curve_print_3d("liteKVL bce out curve", &(*out)->curve[0][0][0], KVLLITE_BCE_PTS_MAX, KVLLITE_BLK_ROWS_MAX,
                   KVLLITE_BLK_COLS_MAX, is_bce_bg);
    KVL_BANNER_END();
  }
}
