// The older family's scene: one KVLS, one KVL and one TCY instance in
// host-allocated blocks, driven frame by frame with a built-in tuning array.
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
  while (static_cast<uint64_t>(end - p) >= hsize) {
    uint32_t r[3];
    std::memcpy(r, p, sizeof(r));
    if (r[0] == 0u || static_cast<uint64_t>(end - p) < hsize + r[0]) break;
    std::printf("if3: %s record %d type_tag %u index_tag %u data_size %u\n", call, n++, r[1], r[2], r[0]);
    p += hsize + r[0];
  }
  std::printf("if3: %s dump records %d\n", call, n);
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
  static uint32_t ae_pipe[572] = {};
  static uint32_t ltm_pipe[253] = {};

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
    failed |= report("CalcKVL", f, kvl_lite_CalcKVL(k, &kin, kvl_out.get()));

    kvllite_if3_tcy_in_t tin{};
    tin.tuning = tuning_in;
    tin.flow.req_num = f + 1;
    tin.flow.kvl_frame_no = f;
    tin.flow.dump_enable = 1;
    tin.ae_pipe = kin.ae_pipe;
    tin.ltm_pipe = kin.ltm_pipe;
    failed |= report("CalcTCY", f, kvl_lite_CalcTCY(t, &tin, tcy_out.get()));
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
