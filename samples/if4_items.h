// The item lists a newer-family host sends, in the order a camera host sends
// them, built over the host's own records. Any host record with the named
// members serves (the sample scene, a tool's or a fuzzer's own buffers), so
// the tools and the fuzzers send the same lists from one place.
#pragma once

#include <array>

#include "kvllite_if4.h"

namespace kvl_sample {

template <typename T>
kvllite_if4_item_t if4_item(int32_t type, T& rec) {
  return {type, static_cast<uint32_t>(sizeof rec), &rec};
}

// The init call's three items: init_flow, init_db and fns.
template <typename Host>
std::array<kvllite_if4_item_t, 3> if4_init_items(Host& h) {
  return {if4_item(KVLLITE_IF4_INITDIP_IN_FLOW, h.init_flow), if4_item(KVLLITE_IF4_INITDIP_IN_DB, h.init_db),
          if4_item(KVLLITE_IF4_INITDIP_IN_FUNCTION, h.fns)};
}

// The calcdip inputs every frame carries: flow, key, fd, ae, crop, stat,
// aiseg, aepipe, ltmpipe and lut.
template <typename In>
std::array<kvllite_if4_item_t, 10> if4_dip_in_items(In& s) {
  return {if4_item(KVLLITE_IF4_CALCDIP_IN_FLOW, s.flow),       if4_item(KVLLITE_IF4_CALCDIP_IN_DB, s.key),
          if4_item(KVLLITE_IF4_CALCDIP_IN_FD, s.fd),           if4_item(KVLLITE_IF4_CALCDIP_IN_AE, s.ae),
          if4_item(KVLLITE_IF4_CALCDIP_IN_CROP, s.crop),       if4_item(KVLLITE_IF4_CALCDIP_IN_STAT, s.stat),
          if4_item(KVLLITE_IF4_CALCDIP_IN_AISEG, s.aiseg),     if4_item(KVLLITE_IF4_CALCDIP_IN_AEPIPE, s.aepipe),
          if4_item(KVLLITE_IF4_CALCDIP_IN_LTMPIPE, s.ltmpipe), if4_item(KVLLITE_IF4_CALCDIP_IN_LUT, s.lut)};
}

// The calcdip results (register buffers, gains, dump, exif): kvlreg, dwgreg,
// racreg, prereg, gain, cust_gain, kvl_gain, dump and exif.
template <typename Out>
std::array<kvllite_if4_item_t, 9> if4_dip_out_items(Out& o) {
  return {if4_item(KVLLITE_IF4_CALCDIP_OUT_KVLREG, o.kvlreg),     if4_item(KVLLITE_IF4_CALCDIP_OUT_DWGREG, o.dwgreg),
          if4_item(KVLLITE_IF4_CALCDIP_OUT_RACREG, o.racreg),     if4_item(KVLLITE_IF4_CALCDIP_OUT_PREREG, o.prereg),
          if4_item(KVLLITE_IF4_CALCDIP_OUT_GAIN, o.gain),         if4_item(KVLLITE_IF4_CALCDIP_OUT_CUSTGAIN, o.cust_gain),
          if4_item(KVLLITE_IF4_CALCDIP_OUT_KVLGAIN, o.kvl_gain), if4_item(KVLLITE_IF4_CALCDIP_OUT_DUMP, o.dump),
          if4_item(KVLLITE_IF4_CALCDIP_OUT_EXIF, o.exif)};
}

// A list over an array of items.
template <size_t N>
kvllite_if4_item_list_t if4_list(std::array<kvllite_if4_item_t, N>& items) {
  return {static_cast<uint32_t>(N), items.data()};
}

}  // namespace kvl_sample
