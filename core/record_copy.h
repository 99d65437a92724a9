// Copy of a whole record of several kilobytes (block-curve sets, host output
// records) as a loop of fixed 256-byte moves, then 64-byte ones. The
// library's memcpy moves such sizes with a string instruction, one step per
// byte on the cores that lack the fast form; the loop is plain vector moves
// everywhere (the same loop the phone's memcpy runs). The tail stays with
// memcpy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline void kvllite_record_copy(void* __restrict dst, const void* __restrict src, std::size_t n) {
  constexpr std::size_t kWide = 256;
  constexpr std::size_t kStep = 64;
  auto* d = static_cast<uint8_t*>(dst);
  const auto* s = static_cast<const uint8_t*>(src);
  std::size_t i = 0;
  for (; i + kWide <= n; i += kWide) std::memcpy(d + i, s + i, kWide);
  for (; i + kStep <= n; i += kStep) std::memcpy(d + i, s + i, kStep);
  if (i < n) std::memcpy(d + i, s + i, n - i);
}
