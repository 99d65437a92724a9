/*
 * Writes one frame's settings, curves and results as labelled text. The entry point reads the flow
 * mode from the handle, picks the matching controller block and hands it to one template that
 * walks its records, so the order of calls there is the order of the text. Small wrappers adapt
 * each value shape to its print call; floats go to a stream of their own, and some single curves
 * also go to the log. The streams are process-wide pointers read afresh at each print, so they
 * must be in place before a frame starts and stay until it ends.
 */
#include "dump/debug_text.h"

#include <atomic>
#include <cstring>

#include "dump/if4_places.h"
#include "platform/curve_print.h"
#include "platform/log.h"

namespace {

// Relaxed loads and stores hand over the pointer alone and order nothing else, so a stream has to
// be set up before other threads start to print.
std::atomic<std::FILE*> g_float_file{nullptr};

constexpr int kPts = 33;
constexpr int kRows = 9;
constexpr int kCols = 12;
constexpr int kAxis = 129;
constexpr int32_t kScenarioIdFromDb = 21;
constexpr int32_t kSplittedAplScale = 16;  // the map holds APL / 16
constexpr int32_t kQ10 = 1024;

std::FILE* curve_file() { return kvllite_g_curve_file.load(std::memory_order_relaxed); }

// v is a by-value parameter, so its address serves as a one-element array that lives until the
// print call returns. Callers pass 1 as second for the other block printed under the same label.
void v1(const char* label, int32_t v, int32_t second = 0) { curve_print_1d(label, &v, 1, second); }
void vn(const char* label, const int32_t* v, int32_t n, int32_t second = 0) { curve_print_1d(label, v, n, second); }
// Passes the 9 x 12 x 33 array as one flat run of 3564 values. The last index is the curve point,
// so curve[0][0] is a whole 33-point curve, which the log_curve calls rely on.
void grid(const char* label, const kvllite_bce_blk_curves_t& c, int32_t second = 0) {
  curve_print_3d(label, &c.curve[0][0][0], kPts, kRows, kCols, second);
}
void map(const char* label, const kvllite_bce_blk_map_t& m, int32_t second = 0) {
  curve_print_2d(label, &m.val[0][0], 1, kRows, kCols, second);
}
// The float stream can be absent while the curve stream is installed; the frame's float values are
// then left out without notice.
void fl(const char* label, float v) {
  std::FILE* f = g_float_file.load(std::memory_order_relaxed);
  if (f == nullptr) return;
  std::fprintf(f, "(%s)\n%.2f\t\n\n", label, static_cast<double>(v));
}
// Walks all KVLLITE_FD_AREAS entries whatever the number of faces, so entries past the face count
// are printed too and the block keeps the same number of rows.
void boxes(const char* title, const kvllite_fd_area_t* a) {
  std::FILE* f = curve_file();
  if (f == nullptr) return;
  std::fprintf(f, "(%s)\n", title);
  for (int i = 0; i < KVLLITE_FD_AREAS; ++i) {
    std::fprintf(f, "%d: %d %d %d %d \n", i, a[i].top, a[i].bottom, a[i].left, a[i].right);
  }
  std::fputs("\n", f);
}

// Puts 33 values on one log line, so v must point at no fewer than 33. A closed gate skips the
// formatting and the copy stream alike. line is the caller's __LINE__ and leads from a log line
// back to the call that wrote it.
void log_curve(const kvllite_cmn_t& cmn, int line, const char* label, const int32_t* v) {
  if (!kvllite_log_gate_open()) return;
  // A 32-bit value takes up to 11 characters, as in -2147483648, plus a separating space: 33 x 12
  // = 396 bytes. The spare 8 leave room for the terminator.
  char buf[33 * 12 + 8];
  size_t len = 0;
  for (int i = 0; i < kPts && len < sizeof(buf); ++i) {
    const int r = std::snprintf(buf + len, sizeof(buf) - len, i == 0 ? "%d" : " %d", v[i]);
    if (r < 0) break;
    len += static_cast<size_t>(r);
  }
  // snprintf returns the length it wanted to write, so after a cut len could lie past the end of
  // buf; the index is held to the last byte.
  buf[len < sizeof(buf) ? len : sizeof(buf) - 1] = '\0';
  KVL_PRINT_SLOT0("[%s][%u][%lu][%lu][%d] %s          : %s\n\n", "kvllite_if4_dbg_txt",
                  static_cast<unsigned>(cmn.cam_id), static_cast<unsigned long>(cmn.user_id),
                  static_cast<unsigned long>(cmn.mw_req_num), line, label, buf);
  // The copy is a separate print of the same text, so a change to the format above has to be made
  // here as well.
  std::FILE* lf = kvllite_log_copy_stream();
  if (lf != nullptr) {
    std::fprintf(lf, "[%s][%u][%lu][%lu][%d] %s          : %s\n\n", "kvllite_if4_dbg_txt",
                 static_cast<unsigned>(cmn.cam_id), static_cast<unsigned long>(cmn.user_id),
                 static_cast<unsigned long>(cmn.mw_req_num), line, label, buf);
  }
}

// Compiled for both controller types, so a field read here must exist under the same name in each
// of them.
template <typename Ctrl>
void write_text(kvllite_if4_places_t* h, const Ctrl& c) {
  const kvllite_prepro_pipe_t& p = c.pipe;
  const kvllite_dwg_out_t& d = c.dwg;
  const kvllite_prepro_fd_t& fd = c.fd;
  const kvllite_local_normal_out_t* n = c.normal;
  const kvllite_local_face_out_t* f = c.face;
  const kvllite_kc_tpf_dc_t& kc = c.work.head.kc_tpf.dc;
  const kvllite_local_tpf_state_t* t = c.work.tail.tpf;

  // Uses the stream without a null test, relying on the one its caller has just made. The number
  // is the constant 21, not a value of this frame.
  std::fprintf(curve_file(), "(DB key scenario id from DB)\n%d\t\n\n", kScenarioIdFromDb);
  // Keeps the low 32 bits and passes them on as signed, so a low word from 2147483648 up comes out
  // negative.
  v1("mw_req_num", static_cast<int32_t>(static_cast<uint32_t>(h->calcdip_in_flow.mw_req_num)));
  v1("kvl frame no", static_cast<int32_t>(c.common.rec.kvl_frame_no));
  v1("core_in_crop kvl_width", c.crop.kvl_width);
  v1("core_in_crop kvl_height", c.crop.kvl_height);
  vn("CAE glb curve", n[0].cae_glb_curve, kAxis);
  vn("KC luma hist gma", n[0].glb_hist, kAxis);
  curve_print_3d("BCE local coase lpf hist gma", &n[0].local_hist[0][0][0], kPts, kRows, kCols, 0);
  v1("Pipe dark tone", p.dark_tone);
  v1("Pipe dark tone th", p.dark_tone_th);
  v1("Pipe mid tone", p.mid_tone);
  v1("Pipe mid tone th", p.mid_tone_th);
  v1("Pipe bright tone", p.bright_tone);
  v1("Pipe bright tone th", p.bright_tone_th);
  v1("Pipe dark tone lnr", p.dark_tone_lnr);
  v1("Pipe dark tone th lnr", p.dark_tone_th_lnr);
  v1("Pipe mid tone lnr", p.mid_tone_lnr);
  v1("Pipe mid tone th lnr", p.mid_tone_th_lnr);
  v1("Pipe bright tone lnr", p.bright_tone_lnr);
  v1("bright tone th lnr", p.bright_tone_th_lnr);
  v1("Pipe dark tone bg", p.dark_tone_bg);
  v1("Pipe dark tone th bg", p.dark_tone_th_bg);
  v1("Pipe mid tone bg", p.mid_tone_bg);
  v1("Pipe mid tone th bg", p.mid_tone_th_bg);
  v1("Pipe bright tone bg", p.bright_tone_bg);
  v1("Pipe bright tone th bg", p.bright_tone_th_bg);
  v1("Pipe dark tone bg lnr", p.tone_bg_lnr[0]);
  v1("Pipe dark tone th bg lnr", p.tone_th_bg_lnr[0]);
  v1("Pipe mid tone bg lnr", p.tone_bg_lnr[1]);
  v1("Pipe mid tone th bg lnr", p.tone_th_bg_lnr[1]);
  v1("Pipe bright tone bg lnr", p.tone_bg_lnr[2]);
  v1("Pipe bright tone th bg lnr", p.tone_th_bg_lnr[2]);
  v1("Pipe max x", p.max_x);
  vn("Pipe ltm x axis", p.ltm_x_axis, KVLLITE_LTM_AXIS_POINTS);
  // The zoom ratio x 100 in Q10; the shift is done in 64 bits and wraps as
  // the 32-bit register value would.
  const int64_t ratio_q10 = static_cast<int64_t>(c.crop.total_user_ratio) * kQ10;
  // A ratio of 1.5 is held as 150: 150 x 1024 = 153600, and / 100 gives 1536, which is 1.5 in Q10.
  // From 2097152 up the product no longer fits 31 bits and the value wraps before the division.
  v1("user_ratio", static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ratio_q10))) / 100);
  v1("ev_idx_x1000", c.ae.ev_idx_x1000);
  v1("pre_ev_idx_x1000", c.ae.pre_ev_idx_x1000);
  v1("BCE liteKVL cutting index FGT", d.FGT);
  v1("BCE liteKVL cutting index BGT", d.BGT);
  v1("CG target", d.target);
  fl("CG target_s", d.target_s);
  fl("CG anchor", d.anchor);
  v1("CG scene_change", d.scene_change);
  v1("CG avgy_stt", d.avgy_stt);
  v1("CG bv", d.bv);
  v1("CG dr", d.dr);
  v1("liteKVL dr index", d.lfctrs_dr_idx);
  v1("CG target_lut", d.target_lut);
  v1("CG anchor_precent", d.reserved_356);
  v1("CG step", d.step);
  v1("CG ev_idx", d.ev_idx);
  v1("CG ev_idx_start", d.ev_idx_start);
  fl("CG step_each", d.step_each);
  fl("CG step_max", d.step_max);
  float geometric = 0.0f;
  // The first four reserved bytes carry a float's bit pattern. memcpy takes the bits as they are,
  // with no numeric conversion and no breach of the aliasing rules.
  std::memcpy(&geometric, &d.reserved_376[0], sizeof(geometric));
  fl("CG geometric", geometric);
  v1("Full LV", c.metering.full_lv);
  vn("liteKVL byY lookup curve", n[0].byY_lookup_curve, kAxis);
  v1("liteKVL global splitted APL", static_cast<int32_t>(n[0].reserved_7344[1]));
  v1("liteKVL global splitted APL", static_cast<int32_t>(n[0].reserved_7344[0]), 1);
  kvllite_if4_dbg_txt_splitted_apl(n[0].blk_splitted_apl.val, 0);
  kvllite_if4_dbg_txt_splitted_apl(n[1].blk_splitted_apl.val, 1);
  grid("liteKVL normal out curve", n[0].normal_out_curves);
  grid("liteKVL normal out curve", n[1].normal_out_curves, 1);
  vn("liteKVL cascade glb", n[0].cascade_glb, kAxis);
  vn("liteKVL cascade glb upb", n[0].cascade_glb_upb, kAxis);
  v1("Face find cnt", fd.face_find_cnt);
  v1("Face lost cnt", fd.face_lost_cnt);
  v1("Face num", fd.face_num);
  v1("is_face", fd.is_face);
  v1("Face Y gamma", fd.face_y);
  v1("Face Y linear", fd.face_v);
  v1("Face Y gamma applied", f[0].face_byY);
  boxes("FD Info", fd.fd_area);
  boxes("FD Info before enlarge", fd.fd_area_bak);
  // The text carries the first 17 points of the face curve; the log lines at the end carry 33.
  vn("liteKVL face out curve", f[0].face_out_curve, 17);
  vn("liteKVL face out curve", f[1].face_out_curve, 17, 1);
  map("liteKVL face curve weight pre", f[0].face_curve_weight_smooth);
  map("liteKVL face curve weight", f[0].face_curve_weight);
  map("liteKVL face curve weight pre", f[1].face_curve_weight_smooth, 1);
  map("liteKVL face curve weight", f[1].face_curve_weight, 1);
  grid("liteKVL spf out curve", c.spf[0]);
  grid("liteKVL spf out curve", c.spf[1], 1);
  // These two blocks repeat the SPF curves above value for value under another label.
  grid("BCE output curve target", c.spf[0]);
  grid("BCE output curve target", c.spf[1], 1);
  grid("BCE output curve result", c.tpf[0]);
  grid("BCE output curve result", c.tpf[1], 1);
  v1("SW_KVL_I4SUBVERSION", static_cast<int32_t>(h->calcdip_out_exif.SW_KVL_I4SUBVERSION));
  for (int l = 0; l < 2; ++l) {
    grid("bce_curve_smooth_pre", t[l].curve_pre_result, l);
    grid("bce_curve_smooth_pre_evc", t[l].curve_smooth_pre_evc, l);
    vn("bce_curve_evc_x", t[l].bce_curve_evc_x, kPts, l);
    map("residual time", t[l].residual_time, l);
  }
  v1("dr_mt_y_iir", kc.dr_mt_y_iir);
  v1("dr_gctl_x_iir", kc.dr_gctl_x_iir);
  vn("dr_stretch_curve_result", kc.dr_stretch_curve_result, kAxis);

  // These lines go to the log, yet they are reached only while a curve stream is installed,
  // because the entry point returns early without one.
  const kvllite_cmn_t& cmn = h->cmn;
  log_curve(cmn, __LINE__, "bce target [0][0]", n[0].normal_out_curves.curve[0][0]);
  log_curve(cmn, __LINE__, "bce2 target [0][0]", n[1].normal_out_curves.curve[0][0]);
  // 33 words from the start of the face curve: its 33 points.
  log_curve(cmn, __LINE__, "face curve", f[0].face_out_curve);
  log_curve(cmn, __LINE__, "face2 curve", f[1].face_out_curve);
  log_curve(cmn, __LINE__, "curve blend [0][0]", c.blend[0].curve[0][0]);
  log_curve(cmn, __LINE__, "curve blend2 [0][0]", c.blend[1].curve[0][0]);
  log_curve(cmn, __LINE__, "SPF curve [0][0]", c.spf[0].curve[0][0]);
  log_curve(cmn, __LINE__, "SPF2 curve [0][0]", c.spf[1].curve[0][0]);
  log_curve(cmn, __LINE__, "TPF curve [0][0]", c.tpf[0].curve[0][0]);
  log_curve(cmn, __LINE__, "TPF2 curve [0][0]", c.tpf[1].curve[0][0]);
}

}  // namespace

// Tests the stream itself because it can also be called from outside the frame text. A second
// other than 1 gives the plain header.
void kvllite_if4_dbg_txt_splitted_apl(const int32_t m[9][12], int32_t second) {
  std::FILE* f = curve_file();
  if (f == nullptr || m == nullptr) return;
  std::fprintf(f, second == 1 ? "(%s 2)\n" : "(%s)\n", "liteKVL splitted APL");
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      // x 16 in 64 bits, wrapped to the 32-bit value the text has always shown.
      const int64_t v = static_cast<int64_t>(m[r][c]) * kSplittedAplScale;
      // A value of 100 at row 0, column 3 is written as "0 3:", a tab, 1600 and a closing tab.
      std::fprintf(f, "%d %d:\t%d\t\n", r, c, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))));
    }
  }
  std::fputs("\n", f);
}

// Flow mode 0 selects the dip0 block and any other value the dip3 block. If the selected block is
// missing, one log line is written and the frame has no text; the other block is not tried.
void kvllite_if4_dbg_txt(kvllite_if4_places_t* h) {
  if (curve_file() == nullptr || h == nullptr) return;
  if (h->cmn.m_dip_flow_mode == 0u) {
    if (h->p_dip0_ctrl == nullptr) {
      KVL_LOGC(&h->cmn, "dip0 controller block missing, no debug text\n\n");
      return;
    }
    write_text(h, *h->p_dip0_ctrl);
  } else {
    if (h->p_dip3_ctrl == nullptr) {
      KVL_LOGC(&h->cmn, "dip3 controller block missing, no debug text\n\n");
      return;
    }
    write_text(h, *h->p_dip3_ctrl);
  }
}

// The curve and float pointers are simply overwritten: the former streams are neither flushed nor
// closed, so whoever opened them still has to close them. The pointers are set one after another,
// not as a unit.
void kvllite_dbg_streams_install(std::FILE* curve_dump, std::FILE* float_dump, std::FILE* log_copy) {
  kvllite_g_curve_file.store(curve_dump, std::memory_order_relaxed);
  g_float_file.store(float_dump, std::memory_order_relaxed);
  kvllite_log_copy_install(log_copy);
}

std::FILE* kvllite_dbg_float_stream() { return g_float_file.load(std::memory_order_relaxed); }
std::FILE* kvllite_dbg_log_stream() { return kvllite_log_copy_stream(); }
