// Geometry core shared by the KVLS fills of both families: the GTMS
// down-scale size and the BCES block geometry, parameterised by the few
// rules in which the two families differ.
#pragma once

#include <cstdint>

// GTMS: the down-scale output for an input of w x h (aspect kept, R(x) in
// single precision widened to double, + 0.5, truncated).
struct kvllite_kvls_gtms_t {
  int32_t out_w;
  int32_t out_h;
};

// BCES block geometry.
struct kvllite_kvls_bces_t {
  int32_t w, h;             // BCES input size after the raise and the 160/120 rules
  int32_t blk_w, blk_h;     // block size
  int32_t w2;               // blk_w * blk_h
  int32_t log2;             // LOG2 of the block area
  int32_t wr, wl, hb, ht;   // right/left/bottom/top border sizes
  int32_t area_r, area_b;   // border areas
};
