// A calc allocates nothing once its controllers exist: the heap calls made
// from vizeve_kvllite.so's code are counted over a run of calcs of one camera.
// Only the first calc of a family may allocate, when the configuration delays
// its blocks. (The host's callbacks and the database stand-in are not the
// library: their allocations are not counted.)
#include "kvllite_if4.h"

#include <gtest/gtest.h>
#include <link.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "huekit_standin.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KVL_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KVL_TEST_SANITIZED 1
#endif
#if !defined(KVL_TEST_SANITIZED) && defined(__GLIBC__)
#define KVL_TEST_COUNT_ALLOCS 1
#endif

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocs{0};
// Code range of vizeve_kvllite.so.
std::uintptr_t g_lib_lo = 0;
std::uintptr_t g_lib_hi = 0;

inline void note_alloc(const void* caller) {
  if (!g_counting.load(std::memory_order_relaxed)) return;
  const auto a = reinterpret_cast<std::uintptr_t>(caller);
  if (a >= g_lib_lo && a < g_lib_hi) g_allocs.fetch_add(1, std::memory_order_relaxed);
}

[[maybe_unused]] int find_library(struct dl_phdr_info* info, size_t, void*) {
  if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "vizeve_kvllite") == nullptr) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || (ph.p_flags & PF_X) == 0) continue;
    const std::uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
    if (g_lib_lo == 0 || lo < g_lib_lo) g_lib_lo = lo;
    if (lo + ph.p_memsz > g_lib_hi) g_lib_hi = lo + ph.p_memsz;
  }
  return 1;
}
}  // namespace

#define KVL_CALLER() __builtin_return_address(0)

#if defined(KVL_TEST_COUNT_ALLOCS)
// The sanitizers bring their own allocator; elsewhere glibc's entry points
// are wrapped so every allocation of the process passes here.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
  note_alloc(KVL_CALLER());
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  note_alloc(KVL_CALLER());
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
  note_alloc(KVL_CALLER());
  return __libc_realloc(p, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  note_alloc(KVL_CALLER());
  return __libc_memalign(alignment, size);
}
}

// Allocations through operator new are counted at the new call itself.
void* operator new(std::size_t size) {
  note_alloc(KVL_CALLER());
  if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  note_alloc(KVL_CALLER());
  if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  note_alloc(KVL_CALLER());
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  note_alloc(KVL_CALLER());
  return __libc_malloc(size == 0 ? 1 : size);
}
// The library's operator delete releases through free, which takes these blocks.
#endif

namespace {

constexpr uint32_t kCam = 6;
constexpr uint64_t kUser = 3;
constexpr uint32_t kLayers = 3;

// Host callbacks that allocate nothing themselves: the count is the library's.
int quiet_print(int32_t, const char*, const char*, ...) { return 0; }
int delayed_blocks_prop(const char* name, char* value) {
  if (std::strcmp(name, "vendor.debug.kvl.delay.data.malloc") == 0) {
    std::strcpy(value, "2");
    return 1;
  }
  return 0;
}
int no_set_prop(const char*, const char*) { return 0; }

struct Camera {
  kvllite_if4_init_flow_t init_flow{"v6", KVLLITE_CHIP_ID_OSPREY, 1};
  kvllite_if4_init_function_t fns{quiet_print, nullptr, delayed_blocks_prop, no_set_prop};
  kvllite_if4_item_t init_items[2] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof init_flow, &init_flow},
                                      {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns, &fns}};
  kvllite_if4_calc_flow_t flow{};
  uint32_t image[KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_OSPREY] = {};
  kvllite_reg_out_t kvlreg{image, 0, {}};
  kvllite_if4_p1_flow_t p1_flow{};
  kvllite_if4_traw_flow_t traw_flow{};

  void init() {
    const kvllite_if4_item_list_t in{2, init_items};
    kvllite_if4_initdip(kCam, kUser, &in);
    kvllite_if4_inittraw(kCam, kUser, &in);
    kvllite_if4_initp1(kCam, kUser, &in);
  }
  void frame(uint64_t req) {
    for (uint32_t layer = kLayers; layer-- > 0;) {
      flow.mw_req_num = req;
      flow.cstm_scale_index = layer;
      flow.cstm_scale_num = kLayers;
      kvllite_if4_item_t in_item{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof flow, &flow};
      kvllite_if4_item_t out_item{KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof kvlreg, &kvlreg};
      const kvllite_if4_item_list_t in{1, &in_item};
      kvllite_if4_item_list_t out{1, &out_item};
      kvllite_if4_calcdip(kCam, kUser, &in, nullptr, &out);
    }
    traw_flow.mw_req_num = req;
    kvllite_if4_item_t traw_item{KVLLITE_IF4_CALCTRAW_IN_FLOW, sizeof traw_flow, &traw_flow};
    const kvllite_if4_item_list_t traw_in{1, &traw_item};
    kvllite_if4_calctraw(kCam, kUser, &traw_in, nullptr, nullptr);
    p1_flow.mw_req_num = req;
    kvllite_if4_item_t p1_item{KVLLITE_IF4_CALCP1_IN_FLOW, sizeof p1_flow, &p1_flow};
    const kvllite_if4_item_list_t p1_in{1, &p1_item};
    kvllite_if4_calcp1(kCam, kUser, &p1_in, nullptr, nullptr);
  }
  void remove() {
    kvllite_if4_deletetraw(kCam, kUser);
    kvllite_if4_deletep1(kCam, kUser);
    kvllite_if4_deletedip(kCam, kUser);
  }
};

[[maybe_unused]] long count_allocs_of(Camera& cam, uint64_t first_req, int frames) {
  g_allocs.store(0);
  g_counting.store(true);
  for (int f = 0; f < frames; ++f) cam.frame(first_req + static_cast<uint64_t>(f));
  g_counting.store(false);
  return g_allocs.load();
}

TEST(If4Alloc, CalcsAllocateNothingOnceTheControllersExist) {
#if !defined(KVL_TEST_COUNT_ALLOCS)
  GTEST_SKIP() << "allocation counting needs glibc's allocator";
#else
  dl_iterate_phdr(find_library, nullptr);
  ASSERT_NE(g_lib_hi, 0u) << "vizeve_kvllite.so not found among the loaded objects";
  huekit_standin_clear();
  Camera cam;
  cam.init();
  // The delayed blocks come into being at the first calcs.
  EXPECT_GT(count_allocs_of(cam, 1, 1), 0);
  EXPECT_EQ(count_allocs_of(cam, 2, 30), 0);
  cam.remove();
  huekit_standin_clear();
#endif
}

}  // namespace
