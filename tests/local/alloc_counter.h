// Counts heap allocations while armed, to show that a frame allocates
// nothing. One definition of the replaced operators lives in the test binary.
#pragma once

#include <atomic>
#include <cstddef>

namespace lcltest {
extern std::atomic<bool> g_count_allocs;
extern std::atomic<long> g_allocs;
struct AllocGuard {
  AllocGuard() {
    g_allocs = 0;
    g_count_allocs = true;
  }
  ~AllocGuard() { g_count_allocs = false; }
  long count() const { return g_allocs.load(); }
};
}  // namespace lcltest
