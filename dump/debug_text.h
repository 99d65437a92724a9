// Per-frame debug text of the KVL pass: named value blocks of the inputs,
// intermediate curves and results, written to the curve-dump stream while
// one is installed. Nothing in the library opens a stream.
#pragma once

#include <cstdint>
#include <cstdio>

struct kvllite_if4_places_t;

// Writes the text of the dip0 (flow mode 0) or dip3 controller's records;
// returns at once while no curve-dump stream is installed.
void kvllite_if4_dbg_txt(kvllite_if4_places_t* handle);

// One splitted-APL map block: header (second copy when second is 1), then per
// block "r c:\t" and the value x 16.
void kvllite_if4_dbg_txt_splitted_apl(const int32_t map[9][12], int32_t second);

// The embedding program's one installer of the three process-wide streams
// (curve dump, float dump, log copy); null empties a stream. Streams are
// installed before the first calc and not swapped during calls.
void kvllite_dbg_streams_install(std::FILE* curve_dump, std::FILE* float_dump, std::FILE* log_copy);
std::FILE* kvllite_dbg_float_stream();
std::FILE* kvllite_dbg_log_stream();
