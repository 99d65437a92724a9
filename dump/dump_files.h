// Dump files: the used part of an ALGODATA ring written to one new file in
// the dump folder, and the request-number lookup its name uses.
#pragma once

#include <cstdint>
#include <ctime>

struct kvllite_if4_places_t;
struct kvllite_dump_header_t;

// Each writes its ring (KVL main, KVL1 dc, AITM1 main, AITM1 dc) to one file,
// then sets configuration word 29 (KVL rings) or 30 (AITM rings) and
// advances the ring's file serial, whether or not a file was written.
void kvllite_if4_dump_dbg_buff(kvllite_if4_places_t* handle);
void kvllite_if4_dump_dbg_buff_dc(kvllite_if4_places_t* handle);
void kvllite_if4_dump_dbg_buff_aitm(kvllite_if4_places_t* handle);
void kvllite_if4_dump_dbg_buff_aitm_dc(kvllite_if4_places_t* handle);

// Request number (the FLOW record's first 8 bytes) of the oldest frame
// (first), the newest (last) or the k-th from the oldest; 0 for an empty
// ring, a frame without a FLOW record or a header that does not fit
// buffer_size.
uint64_t kvllite_if4_dump_frame_req_num(const kvllite_dump_header_t* header, uint64_t buffer_size, bool first,
                                        bool last, uint32_t k);

// ---- settings for the embedding program and tests ----------------------------
// Local time of a file write; false when it cannot be had.
typedef bool (*kvllite_dump_clock_fn)(std::tm* out);
// The folder the files go to (a trailing '/' included); null restores the
// built-in device folder. Never taken from a property or an item. A folder
// of 128 characters or more is refused with one line (false): no file is
// written until another folder is set.
bool kvllite_dump_set_folder(const char* folder);
// null restores time + localtime_r.
void kvllite_dump_set_clock(kvllite_dump_clock_fn clock);
// The four file serials of a handle (KVL main, KVL1 dc, AITM1 main, AITM1 dc).
uint32_t kvllite_dump_file_serial(const kvllite_if4_places_t* handle, int ring);
