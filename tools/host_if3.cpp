// The older family's run: one KVLS, one KVL and one TCY instance in
// host-allocated blocks, driven frame by frame over a sample scene (its
// isp7s statistics, exposure words and pipes) with the sample tuning array,
// or none for the built-in defaults. Per frame it prints the global curve,
// the output curve, a grid of block brightness and block-curve values, the
// spline, and the dump descriptor.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host_scene.h"
#include "kvl_lite_if3.h"

namespace {

// A block in host memory with the size and alignment the library reports.
class HostBlock {
 public:
  // The constructor allocates only after the query returns 0 with a nonzero size and alignment. On
  // any other answer mem_ stays null and ok() turns false, so callers must test ok() before using
  // as().
  explicit HostBlock(uint32_t (*query)(kvllite_alloc_size_t*), const char* name) {
    kvllite_alloc_size_t sz{};
    const uint32_t rc = query(&sz);
    std::printf("if3: GetAllocateSize%s -> %u (size %u, alignment %u)\n", name, rc, sz.size, sz.alignment);
    if (rc != 0 || sz.size == 0 || sz.alignment == 0) return;
    alignment_ = sz.alignment;
    // The nothrow form gives null when memory runs out, which ends in the same ok() test as a
    // failed query instead of an exception.
    mem_ = ::operator new(sz.size, std::align_val_t{alignment_}, std::nothrow);
  }
  ~HostBlock() {
    // Memory from the aligned operator new must go back through the aligned operator delete with
    // the same alignment, which is why the alignment is kept as a member.
    if (mem_ != nullptr) ::operator delete(mem_, std::align_val_t{alignment_});
  }
  // A copy would hold the same pointer and free the block a second time.
  HostBlock(const HostBlock&) = delete;
  HostBlock& operator=(const HostBlock&) = delete;
  // This only casts the pointer. No T is constructed here, and the Init calls receive the raw,
  // uninitialised block.
  template <typename T>
  T* as() const {
    return static_cast<T*>(mem_);
  }
  bool ok() const { return mem_ != nullptr; }

 private:
  void* mem_ = nullptr;
  size_t alignment_ = 1;
};

// The dump descriptor a KVL or TCY calc hands back, its 64-byte header and
// the records of its one frame, as a host reading the buffer sees them.
void print_dump(const char* call, const kvllite_if3_dump_out_t& d) {
  std::printf("if3: %s dump descriptor size %d buf %s\n", call, d.size, d.buf != nullptr ? "set" : "null");
  // The header copy below reads 16 words, 64 bytes, so a shorter buffer stops here with only the
  // descriptor line printed.
  if (d.buf == nullptr || d.size < 64) return;
  uint32_t h[16];
  // Copying into words avoids reading 32-bit values through a byte pointer that may not be aligned
  // for them.
  std::memcpy(h, d.buf, sizeof(h));
  std::printf("if3: %s dump header size %u data %u ver %u isp_gen %u level %u handle %u capacity %u unit %u count %u\n",
              call, h[0], h[1], h[2], h[3], h[4], h[6], h[8], h[9], h[11]);
  // Word 10 is the size of each record's own header. Held in 64 bits, it can be added to a 32-bit
  // data size without wrapping.
  const uint64_t hsize = h[10];
  // Each step of the walk reads three words, 12 bytes, from a record's header, so a smaller stride
  // cannot be walked.
  if (hsize < 12u) return;
  const uint8_t* p = d.buf + h[0];
  const uint8_t* end = d.buf + d.size;
  int n = 0;
  std::printf("if3: %s records (type_tag/index_tag(data_size)):", call);
  while (static_cast<uint64_t>(end - p) >= hsize) {
    uint32_t r[3];
    std::memcpy(r, p, sizeof(r));
    // A zero data size ends the list, as does a record whose data would run past the end of the
    // buffer.
    if (r[0] == 0u || static_cast<uint64_t>(end - p) < hsize + r[0]) break;
    if (n++ % 16 == 0) std::printf("\n       ");
    std::printf(" %u/%u(%u)", r[1], r[2], r[0]);
    // The step covers header and data together: with a 12-byte header and 20 bytes of data, the
    // next record starts 32 bytes on.
    p += hsize + r[0];
  }
  std::printf("\nif3: %s dump records %d\n", call, n);
}

void print17(const char* label, const uint32_t* v) {
  std::printf("      %-8s", label);
  for (int i = 0; i < 17; ++i) std::printf(" %4u", v[i]);
  std::printf("\n");
}

void print_kvl_out(const kvllite_if3_kvl_out_t& o, bool grid) {
  const kvllite_if3_reg_t& r = o.reg;
  print17("global", r.hfe_glb_curve);
  print17("output", o.exif.output_curve);
  // Curve entries lie 32 codes apart, so entry 8 is input 256 and entry 64 is 2048. Entry 128
  // would be 4096 and is labelled with the top code, 4095.
  std::printf("      GTM (KC) at 0 256 512 1024 2048 4095: %u %u %u %u %u %u\n", r.hw_gtm_curve[0], r.hw_gtm_curve[8],
              r.hw_gtm_curve[16], r.hw_gtm_curve[32], r.hw_gtm_curve[64], r.hw_gtm_curve[128]);
  const kvllite_if3_exif_t& e = o.exif;
  std::printf("      exif frame %u kc %u gtm %u local %u dr %u computed %u  blocks F0 %ux%u F1 %ux%u  spline valid %u\n",
              e.frame_id, e.kc_applied, e.gtm_applied, e.local_applied, e.dr_idx, e.flow_computed, r.f0_blk_num_x,
              r.f0_blk_num_y, r.f1_blk_num_x, r.f1_blk_num_y, o.gtm_spline.valid);
  if (!grid) return;
  constexpr int kKnot = 8;  // input 1024 of 33 knots
  std::printf("      block APL (F0, 12 x 9)                               | block curve at input %d (10-bit)\n",
              kKnot * 128);
  for (int row = 0; row < KVLLITE_IF3_BLK_ROWS; ++row) {
    std::printf("       ");
    // Both halves of a printed row show the same blocks, so column c on the left pairs with column
    // c right of the bar.
    for (int c = 0; c < KVLLITE_IF3_BLK_COLS; ++c) std::printf(" %4u", r.bce_apl_f0[row][c]);
    std::printf(" |");
    for (int c = 0; c < KVLLITE_IF3_BLK_COLS; ++c) std::printf(" %4u", r.bce_curve_f0[row][c][kKnot]);
    std::printf("\n");
  }
}

// A negative frame marks a call made outside the frame loop. Any nonzero return code is reduced to
// 1, so the caller can OR the results together.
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
  // The same descriptor goes into the init record and into every per-frame input, so one run never
  // mixes sample tuning with the defaults.
  const kvllite_if3_tuning_in_t tuning_in =
      opt.zero_tuning ? kvllite_if3_tuning_in_t{nullptr, 0, 0} : kvl_sample::if3_tuning_in(opt.tuning);
  std::printf("if3: tuning: %s\n", opt.zero_tuning ? "no array (the built-in defaults)"
                                                   : (std::string("sample array '") +
                                                      kvl_sample::variant_name(opt.tuning) + "'").c_str());
  // The scene's statistics are in the isp7s layout, which the older family
  // reads on platform v5 only.
  const std::string platform = opt.platform_given ? opt.platform : "v5";
  if (!platform_known_if3(platform)) {
    std::printf("if3: platform text '%s' is none of v5, v6, v7: the library takes it as v5 (800)\n",
                platform.c_str());
  } else if (platform != "v5") {
    std::printf("if3: platform %s: the older family reads the scene's isp7s statistics on v5 only, so these\n"
                "     frames run without block statistics\n",
                platform.c_str());
  }
  kvl_sample::scene_options so;
  so.layers = 1;
  so.frames = opt.frames;
  kvl_sample::scene sc(opt.scene, so);

  kvllite_if3_init_in_t init{};
  init.cam_id = opt.cam_id;
  // This pointer borrows from the local string, which stays alive until the function returns and
  // so outlasts the Uninit calls.
  init.platform = platform.c_str();
  init.print = host_msg_print;
  init.print_logE = host_msg_print;
  init.print_logPLU = host_msg_print;
  init.get_prop = host_get_prop;
  init.set_prop = host_set_prop;
  init.tuning = tuning_in;

  HostBlock kvls(kvl_lite_GetAllocateSizeKVLS, "KVLS");
  HostBlock kvl(kvl_lite_GetAllocateSizeKVL, "KVL");
  HostBlock tcy(kvl_lite_GetAllocateSizeTCY, "TCY");
  // On this early return the destructors release whichever blocks were allocated.
  if (!kvls.ok() || !kvl.ok() || !tcy.ok()) {
    std::printf("if3: block allocation failed\n");
    return 1;
  }
  auto* s = kvls.as<kvllite_if3_kvls_data_t>();
  auto* k = kvl.as<kvllite_if3_kvl_data_t>();
  auto* t = tcy.as<kvllite_if3_tcy_data_t>();

  // A failing call is recorded but does not stop the run, so later calls and frames still print.
  // The function ends with 1 if any call failed and 0 otherwise.
  int failed = 0;
  failed |= report("InitKVLS", -1, kvl_lite_InitKVLS(s, &init));
  failed |= report("InitKVL", -1, kvl_lite_InitKVL(k, &init));
  failed |= report("InitTCY", -1, kvl_lite_InitTCY(t, &init));

  // The three output records start zeroed and are reused for every frame without being cleared in
  // between.
  auto kvls_out = std::make_unique<kvllite_if3_kvls_out_t>();
  auto kvl_out = std::make_unique<kvllite_if3_kvl_out_t>();
  auto tcy_out = std::make_unique<kvllite_if3_tcy_out_t>();
  for (int f = 0; f < opt.frames; ++f) {
    // The scene must move to frame f first, because the input records below are copied out of it.
    sc.set_frame(f);
    // Only the last frame dumps: with 8 frames, that is f = 7.
    const bool dump_frame = opt.dump && f + 1 == opt.frames;
    // The flag has to be set before the flow record is copied into the KVL and TCY inputs. The
    // KVLS input takes only the request number from that record.
    sc.if3_flow.dump_enable = dump_frame ? 1 : 0;
    std::printf("if3: frame %d req %d scene %s exposure %+.2f stops\n", f, sc.if3_flow.req_num,
                kvl_sample::scene_name(opt.scene), sc.exposure_stops());
    // Each input record is built afresh and zeroed, so a field not assigned here is 0 and nothing
    // carries over from the previous frame.
    kvllite_if3_kvls_in_t sin{};
    sin.tuning = tuning_in;
    sin.req_num = sc.if3_flow.req_num;
    sin.geom = sc.if3_geom;
    failed |= report("CalcKVLS", f, kvl_lite_CalcKVLS(s, &sin, kvls_out.get()));

    kvllite_if3_kvl_in_t kin{};
    kin.tuning = tuning_in;
    kin.flow = sc.if3_flow;
    kin.ae = sc.if3_ae;
    kin.crop = sc.if3_crop;
    kin.stat = sc.if3_stat;
    kin.ae_pipe = sc.if3_ae_pipe;
    kin.ltm_pipe = sc.if3_ltm_pipe;
    failed |= report("CalcKVL", f, kvl_lite_CalcKVL(k, &kin, kvl_out.get()));
    // The output is printed whatever CalcKVL returned, so read these numbers together with the
    // return code on the line above them.
    print_kvl_out(*kvl_out, true);

    kvllite_if3_tcy_in_t tin{};
    tin.tuning = tuning_in;
    tin.flow = sc.if3_flow;
    tin.ae = sc.if3_ae;
    tin.ae_pipe = sc.if3_ae_pipe;
    tin.ltm_pipe = sc.if3_ltm_pipe;
    failed |= report("CalcTCY", f, kvl_lite_CalcTCY(t, &tin, tcy_out.get()));
    // Points 0, 8 and 16 are the first, middle and last of the 17-point curve.
    std::printf("      TCY out 0/8/16 %u %u %u  spline valid %u  tcy 0/32/63 %u %u %u  dump size %d\n",
                tcy_out->exif.output_curve[0], tcy_out->exif.output_curve[8], tcy_out->exif.output_curve[16],
                tcy_out->gtm_spline.valid, tcy_out->tcy_crv_buf[0], tcy_out->tcy_crv_buf[32],
                tcy_out->tcy_crv_buf[63], tcy_out->dump_buff.size);
    if (dump_frame) {
      print_dump("CalcKVL", kvl_out->dump_buff);
      print_dump("CalcTCY", tcy_out->dump_buff);
    }
  }

  // The Uninit calls still need the blocks, which are freed only when the HostBlock objects go out
  // of scope at the return.
  failed |= report("UninitKVLS", -1, kvl_lite_UninitKVLS(s));
  failed |= report("UninitKVL", -1, kvl_lite_UninitKVL(k));
  failed |= report("UninitTCY", -1, kvl_lite_UninitTCY(t));
  return failed;
}
