// Four 32-bit lanes on the GCC/Clang vector extensions: SSE2 here, NEON on
// the phone. Lane arithmetic is the scalar arithmetic of each lane; loads and
// stores go through memcpy, so any int32_t address will do.
#pragma once

#include <cstdint>
#include <cstring>

typedef int32_t kvl_v4i __attribute__((vector_size(16)));
typedef uint32_t kvl_v4u __attribute__((vector_size(16)));

inline kvl_v4i kvl_load4(const int32_t* p) {
  kvl_v4i v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
inline void kvl_store4(int32_t* p, kvl_v4i v) { std::memcpy(p, &v, sizeof(v)); }
inline kvl_v4i kvl_splat4(int32_t x) { return kvl_v4i{x, x, x, x}; }
// Lane-wise select: m holds -1 (take a) or 0 (take b).
inline kvl_v4i kvl_select4(kvl_v4i m, kvl_v4i a, kvl_v4i b) { return (a & m) | (b & ~m); }
