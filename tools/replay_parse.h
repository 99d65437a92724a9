// The replay tool's reading of dump files: a bounded read of a regular file,
// the split into dumps, and a strict walk of every frame in which every
// record must be a kind the frame's writer produces, with the size that
// writer gives it, and the walk must end cleanly. Anything else is a parse
// error with one line that names the dump, frame, record and reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dump/dump_buff.h"

// Files above this size are refused unread: a dump is at most what an i32
// buffer descriptor holds, and the largest ring the library writes (2,040
// frames, 17 of them level-2 keyframes) stays well below it.
inline constexpr uint64_t kReplayFileLimit = uint64_t{1} << 30;
// Frames of one dump at most: far above the largest ring a property sets up
// in practice, and a bound on the work a small file with a large count asks.
inline constexpr uint32_t kReplayFramesMax = 65536u;

struct ReplayRecord {
  uint32_t offset;  // of the record header from the slot start
  uint32_t size;    // data_size
  uint32_t tag;
  uint32_t index;
};

struct ReplayFrame {
  uint32_t k = 0;            // valid frame number, 0 = oldest
  uint64_t slot_offset = 0;  // from the dump start
  uint32_t slot_size = 0;
  uint32_t level = 0;        // the level the writer used: the keyframe level in a keyframe slot
  bool keyframe = false;
  std::vector<ReplayRecord> records;
};

struct ReplayDump {
  uint32_t index = 0;        // in the file
  uint64_t file_offset = 0;
  std::vector<uint8_t> bytes;  // header and slots
  std::vector<ReplayFrame> frames;
  const kvllite_dump_header_t* header() const { return reinterpret_cast<const kvllite_dump_header_t*>(bytes.data()); }
  kvllite_dump_header_t* header() { return reinterpret_cast<kvllite_dump_header_t*>(bytes.data()); }
  const uint8_t* slot(const ReplayFrame& f) const { return bytes.data() + f.slot_offset; }
};

// Reads a regular file of at most kReplayFileLimit bytes; a directory, FIFO,
// device, link target of those, or a larger file is refused. false with the
// reason in why.
bool replay_read_file(const std::string& path, std::vector<uint8_t>* out, std::string* why);

// Splits bytes into dumps and walks every frame strictly. false with one
// reason in why (the first fault found).
bool replay_parse(const uint8_t* bytes, size_t n, std::vector<ReplayDump>* out, std::string* why);

// Payload size the writer gives a record of this kind in a frame of this
// header's family and controller or handle tag, or 0 for a kind such a frame
// never holds.
uint32_t replay_expected_size(const kvllite_dump_header_t& h, uint32_t tag, uint32_t index);
