// A module's input block is its record pointers in slot order. The workers
// of both families build it afresh from a slot array on every call, so a
// slot the pass does not wire stays null.
#pragma once

#include <cstddef>
#include <cstring>

template <typename T, size_t N>
T kvllite_module_block(void* const (&slots)[N]) {
  static_assert(sizeof(T) == N * sizeof(void*), "slot count of the block");
  T b;
  std::memcpy(static_cast<void*>(&b), slots, sizeof(b));
  return b;
}
