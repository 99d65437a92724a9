// G2L blend control points: the choice among the built-in defaults and the
// tuned sets of the global group by its blend mode (word 19). Shared by the
// KVL image's two groups and the DWG group.
#pragma once

#include <cstdint>

struct kvllite_cmn_t;

struct kvllite_g2l_points_t {
  int32_t cpx[4];  // CPX1..CPX4
  int32_t cpy[5];  // CPY0..CPY4
  int32_t sp[5];   // SP0..SP4
};

inline constexpr int KVLLITE_G2L_MODE_WORD = 19;
inline constexpr int KVLLITE_G2L_SET_MODE1 = 20;   // words 20..33
inline constexpr int KVLLITE_G2L_SET_BCE = 34;     // words 34..47
inline constexpr int KVLLITE_G2L_SET_BLD = 48;     // words 48..61

// Built-in set of mode 0.
inline constexpr kvllite_g2l_points_t KVLLITE_G2L_DEFAULTS = {{512, 768, 896, 960}, {0, 0, 8, 16, 30}, {0, 8, 16, 56, 73}};

// Mode 0 (also without the global group): the defaults; mode 1: words
// 20..33; mode 2: the 14 words from mode2_base. Any other mode: false, and
// the group keeps its register values.
bool kvllite_g2l_choose(const kvllite_cmn_t* cmn, int mode2_base, kvllite_g2l_points_t* out);

// The KVL image's group of seven words from g: 10-bit CPX, 8-bit CPY, 11-bit
// slopes two to a word.
void kvllite_g2l_write_kvl(uint32_t* img, int g, const kvllite_g2l_points_t& p);
void kvllite_g2l_read_kvl(const uint32_t* img, int g, kvllite_g2l_points_t* p);
// The DWG image's group, words 4..9: 10-bit slopes three to a word.
void kvllite_g2l_write_dwg(uint32_t* img, const kvllite_g2l_points_t& p);
void kvllite_g2l_read_dwg(const uint32_t* img, kvllite_g2l_points_t* p);
