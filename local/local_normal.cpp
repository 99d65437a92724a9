#include "local/local_normal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "core/cmn.h"
#include "core/tuning_views.h"
#include "local/contrast_prior_curves.h"
#include "local/contrast_prior_setup.h"
#include "local/local_log.h"
#include "local/local_math.h"
#include "local/record_words.h"
#include "platform/axis.h"
#include "platform/curve_print.h"
#include "platform/interp.h"
#include "platform/log.h"

namespace {

constexpr int32_t kMustLogValueField = 12;  // "-2147483648 " fits
constexpr int32_t kDbgTextSize = 10000;
constexpr int32_t kDbgTextLimit = kDbgTextSize - 1;
constexpr int32_t kDbKeyScenario = 21;

// The must-log lines' formats and argument lists, one "%d" per value.
#define KVLN_D4 " %d %d %d %d"
#define KVLN_D8 KVLN_D4 KVLN_D4
#define KVLN_D32 KVLN_D8 KVLN_D8 KVLN_D8 KVLN_D8
#define KVLN_D96 KVLN_D32 KVLN_D32 KVLN_D32
#define KVLN_D864 KVLN_D96 KVLN_D96 KVLN_D96 KVLN_D96 KVLN_D96 KVLN_D96 KVLN_D96 KVLN_D96 KVLN_D96
#define KVLN_V8(v, b) \
  (v)[(b) + 0], (v)[(b) + 1], (v)[(b) + 2], (v)[(b) + 3], (v)[(b) + 4], (v)[(b) + 5], (v)[(b) + 6], (v)[(b) + 7]
#define KVLN_V32(v, b) KVLN_V8(v, b), KVLN_V8(v, (b) + 8), KVLN_V8(v, (b) + 16), KVLN_V8(v, (b) + 24)
#define KVLN_V96(v, b) KVLN_V32(v, b), KVLN_V32(v, (b) + 32), KVLN_V32(v, (b) + 64)
#define KVLN_V864(v)                                                                                        \
  KVLN_V96(v, 0), KVLN_V96(v, 96), KVLN_V96(v, 192), KVLN_V96(v, 288), KVLN_V96(v, 384), KVLN_V96(v, 480), \
      KVLN_V96(v, 576), KVLN_V96(v, 672), KVLN_V96(v, 768)
static_assert(KVLLITE_BCE_BLKS * KVLLITE_BLK_PARAM_WORDS == 864);
// Helpers of the fills and the must-log lines, defined after the stage.
void clear_words(int32_t* w, size_t n);
void copy_cae_curve_to_all_blocks(const int32_t* curve, int32_t n, kvllite_local_normal_out_t* out);
bool must_log_kept();
const char* text_of(char* buf, size_t cap, int32_t first, const int32_t* v, int32_t n);

// The older family's 33-point layout: the CAE foreground curve resampled
// from its 17-point axis onto the record's 33-point axis.
void global_fill_33(const kvllite_bce_grid_t& g, const kvllite_cae_out_t* cae, kvllite_local_normal_out_t* out) {
  int32_t curve[KVLLITE_BCE_PTS_33] = {};
  curve_resample_linear(kvllite_axis17, kvllite_words(cae) + KVL_CAE_W_FG_CURVE, KVLLITE_BCE_PTS_17, g.axis, curve,
                        KVLLITE_BCE_PTS_33);
  out->action_taken = KVLLITE_LOCAL_ACT_GLOBAL;
  clear_words(&out->local_hist[0][0][0], sizeof(out->local_hist) / sizeof(int32_t));
  std::memset(&out->blk_splitted_apl, 0, sizeof(out->blk_splitted_apl));
  copy_cae_curve_to_all_blocks(curve, KVLLITE_BCE_PTS_33, out);
}

void curve_dump(const kvllite_local_normal_state_t* st, const kvllite_local_normal_out_t* out,
                const kvllite_local_normal_in_t* in, uint32_t is_bce_bg, int32_t bg_map_word) {
  std::FILE* f = kvllite_g_curve_file.load(std::memory_order_relaxed);
  if (f == nullptr) return;
  const int32_t second = is_bce_bg != 0u ? 1 : 0;
  const kvllite_bce_grid_t g = kvllite_bce_grid_read(in->stat);
  // A pass without local statistics (p1) prints them as zeros.
  static constexpr int32_t kNoLocalStat[KVL_LS_W_CASCADE_UPB + KVLLITE_AXIS129_PTS] = {};
  const int32_t* ls = in->local_stat != nullptr ? kvllite_words(in->local_stat) : kNoLocalStat;
  if (second == 0) {
    std::fprintf(f, "(DB key scenario id from DB)\n%d\t\n\n", kDbKeyScenario);
    curve_print_1d("CAE glb curve", ls + KVL_LS_W_CAE_GLB, KVLLITE_AXIS129_PTS, second);
    curve_print_1d("KC luma hist gma", g.glb_hist, KVLLITE_AXIS129_PTS, second);
    curve_print_3d("BCE local coase lpf hist gma", ls + KVL_LS_W_HIST, KVLLITE_BCE_PTS_MAX, g.gy, g.gx, second);
    curve_print_1d("BCE liteKVL cutting index FGT", &st->FGT, 1, second);
    curve_print_1d("BCE liteKVL cutting index BGT", &st->BGT, 1, second);
    curve_print_1d("liteKVL global s_curve center", ls + KVL_LS_W_SCURVE_CENTER, 1, second);
    curve_print_1d("Full LV", kvllite_words(in->metering) + KVL_MET_W_FULL_LV, 1, second);
    curve_print_1d("liteKVL gain index", ls + KVL_LS_W_GAIN_IDX, 1, second);
    curve_print_1d("liteKVL dr index", ls + KVL_LS_W_DR_IDX, 1, second);
    curve_print_1d("liteKVL byY lookup curve", out->byY_lookup_curve, KVLLITE_AXIS129_PTS, second);
    curve_print_2d("liteKVL FG content-aware index", ls + KVL_LS_W_CA_INDEX, 1, g.gy, g.gx, second);
    static constexpr int32_t kEmpty[KVLLITE_BCE_BLKS] = {};
    curve_print_2d("dummy", kEmpty, 1, g.gy, g.gx, second);
  }
  curve_print_1d("liteKVL global splitted APL", ls + (second != 0 ? KVL_LS_W_BG_GLB_APL : KVL_LS_W_SCURVE_CENTER), 1,
                 second);
  curve_print_2d("liteKVL splitted APL", ls + bg_map_word, 1, g.gy, g.gx, second);
  curve_print_2d("liteKVL byY dark str", &st->byY_dark_str.val[0][0], 1, g.gy, g.gx, second);
  curve_print_2d("liteKVL byY bright str", &st->byY_bright_str.val[0][0], 1, g.gy, g.gx, second);
  curve_print_3d("liteKVL gain s curve", &st->gain_s_curve[0][0][0], KVLLITE_BCE_PTS_17, g.gy, g.gx, second);
  curve_print_3d("liteKVL dbg curve", &st->dbg_curve[0][0][0], KVLLITE_BCE_PTS_17, g.gy, g.gx, second);
  curve_print_3d("liteKVL normal out curve", &out->normal_out_curves.curve[0][0][0], KVLLITE_BCE_PTS_MAX, g.gy, g.gx,
                 second);
  curve_print_1d("liteKVL cascade glb", ls + KVL_LS_W_CASCADE129, KVLLITE_AXIS129_PTS, second);
  curve_print_1d("liteKVL cascade glb upb", ls + KVL_LS_W_CASCADE_UPB, KVLLITE_AXIS129_PTS, second);
  curve_print_2d("liteKVL real sigma left", &st->real_sigma_left.val[0][0], 1, g.gy, g.gx, second);
  curve_print_2d("liteKVL real sigma right", &st->real_sigma_right.val[0][0], 1, g.gy, g.gx, second);
}

}  // namespace

void kvllite_init_local_normal(kvllite_cmn_t*, kvllite_local_normal_state_t*, const kvllite_local_normal_in_t*,
                               kvllite_local_normal_out_t* const*, const kvllite_flow_info_t*) {}

void local_normal_action_global_only(const kvllite_prepro_stat_t* stat, const kvllite_cae_out_t* cae,
                                     kvllite_local_normal_out_t* out) {
  const kvllite_bce_grid_t g = kvllite_bce_grid_read(stat);
  out->action_taken = KVLLITE_LOCAL_ACT_GLOBAL;
  clear_words(&out->local_hist[0][0][0], sizeof(out->local_hist) / sizeof(int32_t));
  std::memset(&out->blk_splitted_apl, 0, sizeof(out->blk_splitted_apl));
  copy_cae_curve_to_all_blocks(kvllite_words(cae) + KVL_CAE_W_FG_CURVE, std::clamp(g.bins, 0, KVLLITE_BCE_PTS_17),
                               out);
}

void local_normal_must_log(const kvllite_cmn_t* cmn, const kvllite_local_normal_state_t* state,
                           const kvllite_prepro_pipe_t* pipe, uint32_t is_bce_bg,
                           const kvllite_local_stat_t* local_stat) {
  const int32_t flag = is_bce_bg != 1u ? 1 : 0;
  const int32_t* pw = kvllite_words(pipe);
  const int32_t* ls = kvllite_words(local_stat);
  const int32_t* bp = &state->blk_param[0][0];
  const bool kept = must_log_kept();
  char t[(1 + KVLLITE_BCE_BLKS * KVLLITE_BLK_PARAM_WORDS) * kMustLogValueField + 16];
  const int32_t gv[32] = {pw[95], pw[94], pw[96], pw[129], pw[130], pw[131], pw[98], pw[97], pw[99], pw[132],
      pw[133], pw[134], ls[4334], ls[4335], ls[4336], ls[4340], ls[4341], ls[4342], ls[4337], ls[4338],
      ls[4339], ls[4343], ls[4344], ls[4345], KVLN_V8(state->glb_param, 0)};
#define KVLN_MUST_LOG(tag, d, text, ...)                           \
  if (kept) KVL_MUST_LOGC(cmn, "KVL_MUST_LOG[" tag "]: %s\n", text); \
  else KVL_MUST_LOGC(cmn, "KVL_MUST_LOG[" tag "]: %d" d "\n", __VA_ARGS__)
  KVLN_MUST_LOG("bce_glb", KVLN_D32, text_of(t, sizeof t, flag, gv, 32), flag, KVLN_V32(gv, 0));
  // Global line: flag; the pipe's dark, mid and bright anchors; the
  // dispatched anchors of the local statistics; the global parameters. Local
  // line: flag, then every block slot's parameters, also outside the grid. A
  // line the print is told to keep, or the log stream takes, is built here;
  // else its values go as printf arguments, which a print that keeps the line
  // all the same formats into the same bytes. Each line is one invocation on
  // one source line, since the line's number is part of its text.
  KVLN_MUST_LOG("bce_lcl", KVLN_D864, text_of(t, sizeof t, flag, bp, 864), flag, KVLN_V864(bp));
#undef KVLN_MUST_LOG
  // The debug text is only ever printed at the gated level; building it
  // below that level would change nothing anyone sees.
  if (!kvllite_log_on() || !kvllite_log_gate_open()) return;
  char text[kDbgTextSize];
  text[0] = '\0';
  size_t len = 0;
  const int32_t gx = std::clamp(state->blk_x_num, 0, KVLLITE_BLK_COLS_MAX);
  const int32_t gy = std::clamp(state->blk_y_num, 0, KVLLITE_BLK_ROWS_MAX);
  for (int32_t r = 0; r < gy; ++r) {
    for (int32_t c = 0; c < gx; ++c) {
      for (int32_t v : state->blk_dbg[r * KVLLITE_BLK_COLS_MAX + c]) {
        char field[kMustLogValueField + 4];
        std::snprintf(field, sizeof(field), "%d ", v);
        const size_t room = len < static_cast<size_t>(kDbgTextLimit) ? kDbgTextLimit - len : 0;
        const size_t n = std::min(std::strlen(field), room);
        std::memcpy(text + len, field, n);
        len += n;
        text[len] = '\0';
      }
    }
  }
  KVL_LOGC(cmn, "BCE_DBG: %d %s\n", flag, text);
}

void local_normal_action_normal(kvllite_cmn_t* cmn, kvllite_local_normal_state_t* state,
                                const kvllite_local_normal_in_t* in, kvllite_local_normal_out_t* const* out,
                                const kvllite_flow_info_t* flow) {
  kvllite_normal_ctx_t c = kvllite_normal_ctx(cmn, state, *out, in, flow);
  kvllite_local_normal_out_t* o = c.out;
  o->action_taken = KVLLITE_LOCAL_ACT_COMPUTED;
  std::memcpy(o->glb_hist, c.g.glb_hist, sizeof(o->glb_hist));
  const int32_t cfg5 = prop_info(cmn)->curve_global_mode;
  KVL_LOGC(cmn, "LiteKVL mode:%u %d %d %d\n", cmn->sim_use_hint[KVL_SIM_GLB_ONLY], c.t.word(KVL_LW_GLOBAL_ONLY), cfg5,
           static_cast<int32_t>(c.flow[KVL_FLOW_W_P2_GLB_ONLY]));
  if (kvllite_normal_global_request(c)) {
    KVL_LOGC(cmn, "global-only mode\n");
    copy_cae_curve_to_all_blocks(c.cae + KVL_CAE_W_FG_CURVE, c.g.bins, o);
    std::memset(&o->byY_value, 0, sizeof(o->byY_value));
    int32_t glb[KVLLITE_AXIS129_PTS] = {};
    curve_resample_linear(c.g.axis, c.cae + KVL_CAE_W_FG_CURVE, c.g.bins, kvllite_axis129, glb, KVLLITE_AXIS129_PTS);
    // The global curve never falls below the identity.
    for (int32_t i = 0; i < KVLLITE_AXIS129_PTS; ++i) glb[i] = std::max(glb[i], kvllite_axis129[i]);
    std::memcpy(o->cascade_glb, glb, sizeof(glb));
    std::memcpy(o->cascade_glb_upb, glb, sizeof(glb));
    std::memcpy(o->cae_glb_curve, glb, sizeof(glb));
    std::memcpy(o->byY_lookup_curve, glb, sizeof(glb));
    std::memcpy(o->blk_splitted_apl.val, c.g.apl, sizeof(o->blk_splitted_apl));
    local_normal_must_log(cmn, state, in->pipe, c.is_bce_bg, in->local_stat);
    return;
  }
  per_frame_init(c);
  generate_local_curve_liteKVL_contrast_prior(c);
  dark_tone_shift_calc(c);
  local_normal_must_log(cmn, state, in->pipe, c.is_bce_bg, in->local_stat);
}

void kvllite_calc_local_normal(kvllite_cmn_t* cmn, kvllite_local_normal_state_t* state,
                               const kvllite_local_normal_in_t* in, kvllite_local_normal_out_t* const* out,
                               const kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  kvllite_local_normal_out_t* o = *out;
  const uint32_t* fw = reinterpret_cast<const uint32_t*>(flow);
  const uint32_t is_bce_bg = static_cast<uint32_t>(kvllite_words(in->cae)[KVL_CAE_W_IS_BCE_BG]);
  KVL_LOGC(cmn, "is_bce_bg %d\n", static_cast<int32_t>(is_bce_bg));
  const uint32_t fe = fw[KVL_FLOW_W_ENUM];
  if (fe == 1u || fe == 2u) {
    const kvllite_bce_grid_t g = kvllite_bce_grid_read(in->stat);
    if (g.bins == KVLLITE_BCE_PTS_33) {
      // The contrast-prior model and its tables are 17-point; the 33-point
      // layout gets the global curve on its own axis.
      KVL_LOGC(cmn, "bins %d unsupported by the local curves, global-only fill\n", g.bins);
      global_fill_33(g, in->cae, o);
    } else if (!g.valid) {
      KVL_LOGC(cmn, "bins %d unsupported by the local curves\n", g.bins);
      o->action_taken = KVLLITE_LOCAL_ACT_OTHER;
    } else if (fw[KVL_FLOW_W_GLOBAL_ONLY] != 0u) {
      local_normal_action_global_only(in->stat, in->cae, o);
    } else {
      local_normal_action_normal(cmn, state, in, out, flow);
    }
  } else if (fe == 3u) {
    o->action_taken = KVLLITE_LOCAL_ACT_REUSE;
  } else {
    o->action_taken = KVLLITE_LOCAL_ACT_OTHER;
  }
  if (kvllite_log_on()) {
    const kvllite_local_tuning_view t(cmn);
    const int32_t map = is_bce_bg == 0u ? KVL_LS_W_FG_APL
                                        : (t.word(KVL_LW_BG_APL_MAP) == 1 ? KVL_LS_W_BG_APL1 : KVL_LS_W_BG_APL2);
    curve_dump(state, o, in, is_bce_bg, map);
    KVL_BANNER_END();
  }
}

namespace {

// Zeroes n words unless they already are: the global-only fill runs every
// frame on the same record, whose histograms the last fill left zero, and
// reading them back costs a fraction of clearing them again. The words are
// all zero exactly when the first is and each equals the next, which the
// library compare checks at its full width.
void clear_words(int32_t* w, size_t n) {
  if (n == 0) return;
  if (w[0] == 0 && std::memcmp(w, w + 1, (n - 1) * sizeof(int32_t)) == 0) return;
  std::memset(w, 0, n * sizeof(int32_t));
}

void copy_cae_curve_to_all_blocks(const int32_t* curve, int32_t n, kvllite_local_normal_out_t* out) {
  // The usual 17-point curve as a copy of known size, which the compiler
  // inlines; any other length through the library copy.
  if (n == KVLLITE_BCE_PTS_17) {
    for (auto& row : out->normal_out_curves.curve)
      for (auto& blk : row) std::memcpy(blk, curve, sizeof(int32_t) * KVLLITE_BCE_PTS_17);
    return;
  }
  for (auto& row : out->normal_out_curves.curve)
    for (auto& blk : row) std::memcpy(blk, curve, sizeof(int32_t) * static_cast<size_t>(n));
}

// The print is told to keep a must-log line whenever the log level is not 0,
// and the log stream takes every line.
bool must_log_kept() { return kvllite_log_on() || kvllite_log_copy_on(); }

// "first v[0] ... v[n-1]", single blanks between; buf holds any n + 1
// values of up to 11 characters each.
const char* text_of(char* buf, size_t cap, int32_t first, const int32_t* v, int32_t n) {
  char* p = std::to_chars(buf, buf + cap, first).ptr;
  for (int32_t i = 0; i < n; ++i) {
    *p++ = ' ';
    p = std::to_chars(p, buf + cap, v[i]).ptr;
  }
  *p = '\0';
  return buf;
}

}  // namespace
