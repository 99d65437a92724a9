// The older family's scene: one KVLS, one KVL and one TCY instance in
// host-allocated blocks, driven frame by frame with a built-in tuning array
// and isp7s statistics buffers (parsed on platform "v5"). Per frame it prints
// the register record's leading fields, the exif words and the spline, and
// the dump descriptor.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host_scene.h"
#include "kvl_lite_if3.h"

namespace {

// A block in host memory with the size and alignment the library reports.
class HostBlock {
 public:
  explicit HostBlock(uint32_t (*query)(kvllite_alloc_size_t*), const char* name) {
    kvllite_alloc_size_t sz{};
    const uint32_t rc = query(&sz);
    std::printf("if3: GetAllocateSize%s -> %u (size %u, alignment %u)\n", name, rc, sz.size, sz.alignment);
    if (rc != 0 || sz.size == 0 || sz.alignment == 0) return;
    alignment_ = sz.alignment;
    mem_ = ::operator new(sz.size, std::align_val_t{alignment_}, std::nothrow);
  }
  ~HostBlock() {
    if (mem_ != nullptr) ::operator delete(mem_, std::align_val_t{alignment_});
  }
  HostBlock(const HostBlock&) = delete;
  HostBlock& operator=(const HostBlock&) = delete;
  template <typename T>
  T* as() const {
    return static_cast<T*>(mem_);
  }
  bool ok() const { return mem_ != nullptr; }

 private:
  void* mem_ = nullptr;
  size_t alignment_ = 1;
};

// Built-in tuning: every word a small recognisable value, the flow words
// (array words 0 and 11..17) off.
std::vector<int32_t> builtin_tuning() {
  std::vector<int32_t> t(KVLLITE_IF3_TUNING_WORDS, 0);
  for (size_t i = 18; i < t.size(); ++i) t[i] = static_cast<int32_t>(i % 256);
  return t;
}

// The dump descriptor a KVL or TCY calc hands back, its 64-byte header and
// the records of its one frame, as a host reading the buffer sees them.
void print_dump(const char* call, const kvllite_if3_dump_out_t& d) {
  std::printf("if3: %s dump descriptor size %d buf %s\n", call, d.size, d.buf != nullptr ? "set" : "null");
  if (d.buf == nullptr || d.size < 64) return;
  uint32_t h[16];
  std::memcpy(h, d.buf, sizeof(h));
  std::printf("if3: %s dump header size %u data %u ver %u isp_gen %u level %u handle %u capacity %u unit %u count %u\n",
              call, h[0], h[1], h[2], h[3], h[4], h[6], h[8], h[9], h[11]);
  const uint64_t hsize = h[10];
  if (hsize < 12u) return;
  const uint8_t* p = d.buf + h[0];
  const uint8_t* end = d.buf + d.size;
  int n = 0;
  std::printf("if3: %s records (type_tag/index_tag(data_size)):", call);
  while (static_cast<uint64_t>(end - p) >= hsize) {
    uint32_t r[3];
    std::memcpy(r, p, sizeof(r));
    if (r[0] == 0u || static_cast<uint64_t>(end - p) < hsize + r[0]) break;
    if (n++ % 16 == 0) std::printf("\n       ");
    std::printf(" %u/%u(%u)", r[1], r[2], r[0]);
    p += hsize + r[0];
  }
  std::printf("\nif3: %s dump records %d\n", call, n);
}

// isp7s statistics at the sizes the public header gives: 129-bin histogram,
// 40-byte block records of 12 x 9 blocks, 119 curve words, a small map.
struct Isp7sStats {
  static constexpr int32_t kSlmW = 32, kSlmH = 24;
  std::vector<uint32_t> hist = std::vector<uint32_t>(129);
  std::vector<uint8_t> blocks = std::vector<uint8_t>(40 * 12 * 9);
  std::vector<uint32_t> curves = std::vector<uint32_t>(119);
  std::vector<uint16_t> slm = std::vector<uint16_t>(kSlmW * kSlmH);
  Isp7sStats() {
    for (size_t i = 0; i < hist.size(); ++i) hist[i] = 300u + static_cast<uint32_t>((i < 50 ? i : 128 - i) * 20u);
    for (uint32_t b = 0; b < 108; ++b) {
      uint8_t* r = &blocks[40u * b];
      const uint32_t v = 0x20000u + 0x800u * b;
      r[0] = static_cast<uint8_t>(v);
      r[1] = static_cast<uint8_t>(v >> 8);
      r[2] = static_cast<uint8_t>(v >> 16);
      for (int k = 0; k < 33; ++k) r[3 + k] = static_cast<uint8_t>(2 + (k + static_cast<int>(b)) % 11 * 3);
      r[36] = static_cast<uint8_t>(48u + b);  // block APL
      r[37] = r[38] = r[39] = 16u;
    }
    for (int k = 0; k < 99; ++k) curves[17 + k] = static_cast<uint32_t>((k % 33) * 128);
    curves[116] = 1024u;
    curves[117] = 2048u;
    curves[118] = 3072u;
    for (int32_t y = 0; y < kSlmH; ++y)
      for (int32_t x = 0; x < kSlmW; ++x) slm[y * kSlmW + x] = static_cast<uint16_t>(300 + 90 * x + 30 * y);
  }
  kvllite_if3_stat_in_t in() const {
    kvllite_if3_stat_in_t s{};
    s.kvlsho = hist.data();
    s.kvlso = slm.data();
    s.kvlsbo = blocks.data();
    s.kvlsyo = curves.data();
    s.slm_wd = kSlmW;
    s.slm_ht = kSlmH;
    s.blk_x_num = 12;
    s.blk_y_num = 9;
    return s;
  }
};

void print_kvl_out(const kvllite_if3_kvl_out_t& o) {
  const kvllite_if3_reg_t& r = o.reg;
  std::printf("      reg blk F0 %ux%u F1 %ux%u f1_from_f0 %u  gtm 0/64/128 %u %u %u  bce[0][0] %u %u %u %u  apl %u %u\n",
              r.f0_blk_num_x, r.f0_blk_num_y, r.f1_blk_num_x, r.f1_blk_num_y, r.f1_from_f0, r.hw_gtm_curve[0],
              r.hw_gtm_curve[64], r.hw_gtm_curve[128], r.bce_curve_f0[0][0][0], r.bce_curve_f0[0][0][8],
              r.bce_curve_f0[0][0][16], r.bce_curve_f0[0][0][32], r.bce_apl_f0[0][0], r.bce_apl_f0[8][11]);
  const kvllite_if3_exif_t& e = o.exif;
  std::printf("      exif frame %u cb_ver %u lv %u kc %u gtm %u local %u dr %u computed %u out 0/8/16 %u %u %u\n",
              e.frame_id, e.cb_ver, e.full_lv, e.kc_applied, e.gtm_applied, e.local_applied, e.dr_idx, e.flow_computed,
              e.output_curve[0], e.output_curve[8], e.output_curve[16]);
  const kvllite_gtm_spline_t& sp = o.gtm_spline;
  std::printf("      spline valid %u  x/y 1: %u/%u  9: %u/%u  17: %u/%u  gain out 16 %u\n", sp.valid,
              sp.gtmSplineControlPointX[1], sp.gtmSplineControlPointY[1], sp.gtmSplineControlPointX[9],
              sp.gtmSplineControlPointY[9], sp.gtmSplineControlPointX[17], sp.gtmSplineControlPointY[17],
              o.ctrl_gain.output_curve[16]);
  std::printf("      dump descriptor size %d buf %s\n", o.dump_buff.size, o.dump_buff.buf != nullptr ? "set" : "null");
}

int report(const char* call, int frame, uint32_t rc) {
  if (frame < 0) {
    std::printf("if3: %s -> %u\n", call, rc);
  } else {
    std::printf("if3: %s frame %d -> %u\n", call, frame, rc);
  }
  return rc == 0 ? 0 : 1;
}

}  // namespace

int run_if3_scene(const HostOptions& opt) {
  const std::vector<int32_t> tuning = builtin_tuning();
  const kvllite_if3_tuning_in_t tuning_in = {tuning.data(), KVLLITE_IF3_TUNING_WORDS, 1};
  // Stand-in pipe structures: the host passes what its AE and LTM stages published.
  // Their leading words follow the newer family's pipe layouts: the exposure
  // pipe's anchors at words 32..37, the LTM pipe's axis at 133..157 and its
  // anchors at 219..225.
  static uint32_t ae_pipe[572] = {};
  static uint32_t ltm_pipe[253] = {};
  const uint32_t tone[3] = {300u, 1100u, 3000u}, tone_th[3] = {420u, 1300u, 3200u};
  for (int k = 0; k < 3; ++k) {
    ae_pipe[32 + k] = tone[k];
    ae_pipe[35 + k] = tone_th[k];
    ltm_pipe[220 + k] = tone[k] + 400u;
    ltm_pipe[223 + k] = tone_th[k] + 300u;
  }
  ae_pipe[44] = 1100u;  // mid anchor, linear
  ltm_pipe[133] = 256u;
  for (uint32_t k = 0; k < 24; ++k) ltm_pipe[134 + k] = k * 178u;
  ltm_pipe[219] = 4095u;  // max_x

  kvllite_if3_init_in_t init{};
  init.cam_id = opt.cam_id;
  init.cam_type = 0;
  init.raw_type = 0;
  init.cam_view = 0;
  init.platform = opt.platform.c_str();
  init.print = host_msg_print;
  init.print_logE = host_msg_print;
  init.print_logPLU = host_msg_print;
  init.get_prop = host_get_prop;
  init.set_prop = host_set_prop;
  init.tuning = tuning_in;

  HostBlock kvls(kvl_lite_GetAllocateSizeKVLS, "KVLS");
  HostBlock kvl(kvl_lite_GetAllocateSizeKVL, "KVL");
  HostBlock tcy(kvl_lite_GetAllocateSizeTCY, "TCY");
  if (!kvls.ok() || !kvl.ok() || !tcy.ok()) {
    std::printf("if3: block allocation failed\n");
    return 1;
  }
  auto* s = kvls.as<kvllite_if3_kvls_data_t>();
  auto* k = kvl.as<kvllite_if3_kvl_data_t>();
  auto* t = tcy.as<kvllite_if3_tcy_data_t>();

  int failed = 0;
  failed |= report("InitKVLS", -1, kvl_lite_InitKVLS(s, &init));
  failed |= report("InitKVL", -1, kvl_lite_InitKVL(k, &init));
  failed |= report("InitTCY", -1, kvl_lite_InitTCY(t, &init));

  auto kvls_out = std::make_unique<kvllite_if3_kvls_out_t>();
  auto kvl_out = std::make_unique<kvllite_if3_kvl_out_t>();
  auto tcy_out = std::make_unique<kvllite_if3_tcy_out_t>();
  const Isp7sStats stats;
  for (int f = 0; f < opt.frames; ++f) {
    kvllite_if3_kvls_in_t sin{};
    sin.tuning = tuning_in;
    sin.req_num = f + 1;
    sin.geom.kvls_width = 4000;
    sin.geom.kvls_height = 3000;
    sin.geom.tg_width = 4000;
    sin.geom.tg_height = 3000;
    sin.geom.crop_window_x_width = 4000;
    sin.geom.crop_window_y_height = 3000;
    failed |= report("CalcKVLS", f, kvl_lite_CalcKVLS(s, &sin, kvls_out.get()));

    kvllite_if3_kvl_in_t kin{};
    kin.tuning = tuning_in;
    kin.flow.req_num = f + 1;
    kin.flow.kvl_frame_no = f;
    kin.flow.dump_enable = 1;
    kin.ae_pipe = {ae_pipe, static_cast<int32_t>(sizeof(ae_pipe)), 0};
    kin.ltm_pipe = {ltm_pipe, static_cast<int32_t>(sizeof(ltm_pipe)), 0};
    kin.crop.w[KVLLITE_IF3_CROP_KVL_WIDTH] = 4000;
    kin.crop.w[KVLLITE_IF3_CROP_KVL_HEIGHT] = 3000;
    kin.crop.w[KVLLITE_IF3_CROP_X_WIDTH] = 4000;
    kin.crop.w[KVLLITE_IF3_CROP_Y_HEIGHT] = 3000;
    kin.stat = stats.in();
    failed |= report("CalcKVL", f, kvl_lite_CalcKVL(k, &kin, kvl_out.get()));
    print_kvl_out(*kvl_out);

    kvllite_if3_tcy_in_t tin{};
    tin.tuning = tuning_in;
    tin.flow.req_num = f + 1;
    tin.flow.kvl_frame_no = f;
    tin.flow.dump_enable = 1;
    tin.ae_pipe = kin.ae_pipe;
    tin.ltm_pipe = kin.ltm_pipe;
    failed |= report("CalcTCY", f, kvl_lite_CalcTCY(t, &tin, tcy_out.get()));
    std::printf("      exif frame %u out 0/8/16 %u %u %u  spline valid %u  tcy 0/32/63 %u %u %u  dump size %d\n",
                tcy_out->exif.frame_id, tcy_out->exif.output_curve[0], tcy_out->exif.output_curve[8],
                tcy_out->exif.output_curve[16], tcy_out->gtm_spline.valid, tcy_out->tcy_crv_buf[0],
                tcy_out->tcy_crv_buf[32], tcy_out->tcy_crv_buf[63], tcy_out->dump_buff.size);
  }

  if (opt.frames > 0) {
    print_dump("CalcKVL", kvl_out->dump_buff);
    print_dump("CalcTCY", tcy_out->dump_buff);
  }
  failed |= report("UninitKVLS", -1, kvl_lite_UninitKVLS(s));
  failed |= report("UninitKVL", -1, kvl_lite_UninitKVL(k));
  failed |= report("UninitTCY", -1, kvl_lite_UninitTCY(t));
  return failed;
}
