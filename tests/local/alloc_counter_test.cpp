// Replaced global allocation operators of the local test binary (see
// alloc_counter.h); the one test here checks the counter itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "alloc_counter.h"

namespace lcltest {
std::atomic<bool> g_count_allocs{false};
std::atomic<long> g_allocs{0};
}  // namespace lcltest

// The replaced pair allocates with malloc and frees with free; GCC cannot
// see that the two match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
  if (lcltest::g_count_allocs.load(std::memory_order_relaxed)) ++lcltest::g_allocs;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST(AllocCounter, CountsWhileArmed) {
  long n = 0;
  {
    lcltest::AllocGuard g;
    void* p = ::operator new(16);  // a new-expression could be elided
    ::operator delete(p);
    n = g.count();
  }
  EXPECT_EQ(n, 1);
}
