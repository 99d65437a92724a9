/*
 * Turns the bytes of a dump file into a list of dumps, frames and records, and refuses input that
 * does not match what the dump writers produce. replay_read_file loads a regular file of limited
 * size; replay_parse splits it into dumps, checks each header, finds each frame's ring slot and
 * lets walk_frame list the records there. The expected record sizes come from maps that sizes_for
 * builds on first use by running the writers on zeroed controllers, then keeps for the life of the
 * process under a mutex. Failures return false with a readable reason in why.
 */
#include "replay_parse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "dump/dump_file.h"
#include "dump/dump_frame.h"
#include "frame/handle.h"
#include "pipeline/controller_blocks.h"
#include "pipeline/dump_record.h"
#include "pipeline/pass_controllers.h"
#include "pipeline/v3_controller.h"

namespace {

// Sizes the parts array given to the file parser and so limits how many dumps one call can take.
constexpr uint32_t kMaxDumps = 4096u;
constexpr uint32_t kProbeLevels = 7u;  // levels 0 to 6; higher ones write what 6 writes

// ---- bounded file read ----------------------------------------------------------------
const char* kind_of(mode_t m) {
  if (S_ISDIR(m)) return "a directory";
  if (S_ISFIFO(m)) return "a FIFO";
  if (S_ISCHR(m)) return "a character device";
  if (S_ISBLK(m)) return "a block device";
  if (S_ISSOCK(m)) return "a socket";
  return "not a regular file";
}

// ---- record sizes by kind ---------------------------------------------------------------
// The older family's calculation records (their byte ranges of the calc
// input and output), index_tag 0.
struct TagSize {
  uint32_t tag;
  uint32_t size;
};
// The sizes of output tags 193, 23, 34 and 31 are also held by kKvlOut in replay_if3.cpp, and
// those of kIf3Tcy by kTcyOut; the tables have to change together.
constexpr TagSize kIf3Kvl[] = {{2u, 16u},     {9u, 36u},    {10u, 68u},  {3u, 120u},   {11u, 48u},
                               {13u, 16u},    {14u, 16u},   {16u, 8192u}, {17u, 516u}, {18u, 2592u},
                               {19u, 284u},   {192u, 32768u}, {20u, 693600u}, {193u, 220u}, {23u, 30216u},
                               {34u, 620u},   {31u, 1620u}};
constexpr TagSize kIf3Tcy[] = {{2u, 16u},   {9u, 36u},     {10u, 68u},   {13u, 16u},  {14u, 16u}, {16u, 8192u},
                               {192u, 32768u}, {193u, 220u}, {23u, 256u}, {25u, 256u}, {34u, 620u}};
// Applies to the newer family only. Tag 16 also exists in the older family, where the tables above
// give it 8192 bytes, so the family must be known before a size is looked up.
constexpr uint32_t kLegacyTag = 16u;
constexpr uint32_t kLegacyBytes = 9492u;

using SizeMap = std::map<uint64_t, uint32_t>;  // (tag << 32 | index) -> data_size

// The tag fills the upper 32 bits and the index the lower ones, so no two pairs share a key: tag
// 193 with index 1 gives 193 * 4294967296 + 1.
uint64_t key(uint32_t tag, uint32_t index) { return (uint64_t{tag} << 32) | index; }

// Collects every record one writer produces into the map.
template <typename Write>
void collect(SizeMap* m, uint32_t room, Write write) {
  // The sum is formed in 64 bits so that a large room cannot wrap. The extra record header keeps
  // the buffer from being empty when room is 0.
  std::vector<uint8_t> buf(uint64_t{room} + KVLLITE_DUMP_RECORD_HEADER_BYTES, 0u);
  uint8_t* end = write(buf.data(), buf.data() + buf.size());
  if (end == nullptr) return;
  kvllite_dump_walker_t w = kvllite_dump_walker(buf.data(), static_cast<uint64_t>(end - buf.data()),
                                                KVLLITE_DUMP_RECORD_HEADER_BYTES);
  kvllite_dump_record_view_t r;
  while (kvllite_dump_walker_next(&w, &r)) (*m)[key(r.type_tag, r.index_tag)] = r.data_size;
}

template <typename T>
struct Zeroed {
  T* p = static_cast<T*>(std::calloc(1, sizeof(T)));
  ~Zeroed() { std::free(p); }
  Zeroed() = default;
  Zeroed(const Zeroed&) = delete;
  Zeroed& operator=(const Zeroed&) = delete;
};

// The controllers' own records: what their writers put into a frame at any
// level, dc part or main part, learnt from the writers themselves on a
// zeroed block, so that the sizes can never drift from the writers'.
SizeMap probe_if4(uint32_t tag) {
  SizeMap m;
  for (uint32_t level = 0; level < kProbeLevels; ++level) {
    for (uint32_t dc = 0; dc < 2u; ++dc) {
      if (tag == KVLLITE_CTRL_TAG_TRAW0) {
        Zeroed<kvllite_if4_traw0_controller_t> c;
        collect(&m, kvllite_if4_alg4_traw0_controller_get_dump_size(level, dc), [&](uint8_t* p, const uint8_t* e) {
          return kvllite_if4_alg4_traw0_controller_set_dump_data(p, e, c.p, level, dc);
        });
      } else if (tag == KVLLITE_CTRL_TAG_TRAW1) {
        Zeroed<kvllite_if4_traw1_controller_t> c;
        collect(&m, kvllite_if4_alg4_traw1_controller_get_dump_size(level, dc), [&](uint8_t* p, const uint8_t* e) {
          return kvllite_if4_alg4_traw1_controller_set_dump_data(p, e, c.p, level, dc);
        });
      } else if (tag >= KVLLITE_CTRL_TAG_AICE0 && tag <= 9u) {
        // Every tag from AICE0 to 9 shares this controller type and writer, and the writer is not
        // told which of them is meant.
        Zeroed<kvllite_if4_dip2_controller_t> c;
        collect(&m, kvllite_if4_alg4_dip2_controller_get_dump_size(level, dc), [&](uint8_t* p, const uint8_t* e) {
          return kvllite_if4_alg4_dip2_controller_set_dump_data(p, e, c.p, level, dc);
        });
      } else if (tag == KVLLITE_CTRL_TAG_AITM0) {
        Zeroed<kvllite_if4_dip1_controller_t> c;
        collect(&m, kvllite_if4_alg4_dip1_controller_get_dump_size(level, dc), [&](uint8_t* p, const uint8_t* e) {
          return kvllite_if4_alg4_dip1_controller_set_dump_data(p, e, c.p, level, dc);
        });
      } else if (tag == KVLLITE_CTRL_TAG_KVL0) {
        Zeroed<kvllite_if4_dip0_controller_t> c;
        collect(&m, kvllite_if4_alg4_dip0_controller_get_dump_size(level, dc), [&](uint8_t* p, const uint8_t* e) {
          return kvllite_if4_alg4_dip0_controller_set_dump_data(p, e, c.p, level, dc);
        });
      } else if (tag == KVLLITE_CTRL_TAG_AITM1 || tag == KVLLITE_CTRL_TAG_KVL1) {
        // One controller type serves two passes here, so the tag also goes to the size and write
        // functions to select the pass.
        Zeroed<kvllite_if4_dip3_controller_t> c;
        const auto t = static_cast<int32_t>(tag);
        collect(&m, kvllite_if4_alg4_dip3_controller_get_dump_size(level, t, dc), [&](uint8_t* p, const uint8_t* e) {
          return kvllite_if4_alg4_dip3_controller_set_dump_data(p, e, c.p, level, dc, t);
        });
      }
    }
  }
  return m;
}

// The controller records are learnt from the writer, for 7 levels with index 0 and 1, while the
// calc's own records come from the fixed tables.
SizeMap probe_if3(uint32_t handle_tag) {
  SizeMap m;
  const bool kvl = handle_tag == KVLLITE_IF3_HANDLE_TAG_KVL;
  for (uint32_t level = 0; level < kProbeLevels; ++level) {
    for (uint32_t index = 0; index < 2u; ++index) {
      Zeroed<kvllite_v3_controller_t> c;
      const uint32_t room =
          kvl ? kvllite_controller_v3_get_dump_size(level) : kvllite_controller_v3_tcy_get_dump_size(level);
      collect(&m, room, [&](uint8_t* p, const uint8_t* e) {
        return kvl ? kvllite_controller_v3_set_dump_data(p, e, c.p, level, index)
                   : kvllite_controller_v3_tcy_set_dump_data(p, e, c.p, level, index);
      });
    }
  }
  const TagSize* first = kvl ? std::begin(kIf3Kvl) : std::begin(kIf3Tcy);
  const TagSize* last = kvl ? std::end(kIf3Kvl) : std::end(kIf3Tcy);
  // Written after the probing, so a table size replaces a probed one with the same tag and index
  // 0.
  for (const TagSize* t = first; t != last; ++t) m[key(t->tag, 0u)] = t->size;
  return m;
}

// The returned reference stays valid after the lock is released, because std::map does not move
// its elements and nothing here erases or changes an entry. The first call for a kind runs the
// probes while holding the lock, so other callers wait for it.
const SizeMap& sizes_for(const kvllite_dump_header_t& h) {
  static std::mutex mu;
  static std::map<uint64_t, SizeMap> cache;
  const bool if3 = h.isp_gen == KVLLITE_DUMP_ISP_GEN_IF3;
  // Bit 32 marks the older family, so handle tag 1 is stored under 4294967297 and cannot meet
  // controller tag 1 of the newer family.
  const uint64_t k = if3 ? (uint64_t{1} << 32) | h.handle_ver : h.controller_ver;
  std::lock_guard<std::mutex> lock(mu);
  auto it = cache.find(k);
  if (it == cache.end()) it = cache.emplace(k, if3 ? probe_if3(h.handle_ver) : probe_if4(h.controller_ver)).first;
  return it->second;
}

// Physical slot of valid frame k and whether the writer took it as a keyframe.
bool keyframe_slot(const kvllite_dump_header_t& h, uint32_t k) {
  const uint32_t cap = h.capacity;
  if (cap == 0u) return false;
  // The oldest valid frame is count slots behind the tail. With capacity 4, tail 1 and count 3, it
  // is slot (4 + 1 - 3) % 4 = 2, so frames 0, 1 and 2 are in slots 2, 3 and 0. The 64-bit sum
  // keeps a large capacity plus tail from wrapping.
  const uint32_t s = static_cast<uint32_t>(((uint64_t{cap} + h.tail_idx - h.count) % cap + k) % cap);
  // A header shorter than the current one does not reach the period field reliably, so it counts
  // as period 1, which makes every frame a keyframe. A stored period of 0 is treated alike and
  // never reaches the modulo below.
  const uint32_t period =
      h.dump_header_size < static_cast<uint32_t>(KVLLITE_DUMP_HEADER_BYTES) || h.keyframe_period == 0u ? 1u
                                                                                                       : h.keyframe_period;
  // The physical slot decides, not the frame number: in the example above with period 2, slots 2
  // and 0 are keyframes, which are frames 0 and 2.
  return s % period == 0u;
}

std::string at_text(const ReplayDump& d, uint32_t k) {
  return "dump " + std::to_string(d.index) + " frame " + std::to_string(k);
}

// Lists the records of one slot in f, whose position and size must be set beforehand. A record is
// kept only when its tag and index are known for this kind of dump and its size equals the
// writer's, so later code can rely on the sizes.
bool walk_frame(const ReplayDump& d, ReplayFrame* f, std::string* why) {
  const kvllite_dump_header_t& h = *d.header();
  const SizeMap& sizes = sizes_for(h);
  const bool if3 = h.isp_gen == KVLLITE_DUMP_ISP_GEN_IF3;
  kvllite_dump_walker_t w = kvllite_dump_walker(d.slot(*f), f->slot_size, h.struct_header_size);
  kvllite_dump_record_view_t r;
  while (kvllite_dump_walker_next(&w, &r)) {
    const std::string rec = at_text(d, f->k) + ": record " + std::to_string(f->records.size()) + " (type_tag " +
                            std::to_string(r.type_tag) + ", index_tag " + std::to_string(r.index_tag) + ") at byte " +
                            std::to_string(r.offset);
    uint32_t want = 0u;
    // want stays 0 for an unknown record, and an index above 1 is unknown without a lookup.
    if (r.index_tag <= 1u) {
      auto it = sizes.find(key(r.type_tag, r.index_tag));
      if (it != sizes.end()) want = it->second;
      // Newer-family frames also hold records that no controller writer makes. They are looked up
      // only after the map and only with index 0.
      if (want == 0u && !if3 && r.index_tag == 0u) {
        want = r.type_tag == kLegacyTag ? kLegacyBytes : kvllite_dump_api_record_size(r.type_tag);
      }
    }
    if (want == 0u) {
      *why = rec + ": no record a frame of this kind holds";
      return false;
    }
    if (r.data_size != want) {
      *why = rec + ": data_size " + std::to_string(r.data_size) + ", the writer gives " + std::to_string(want);
      return false;
    }
    // The offset is that of the record header, counted from the slot start; the data begins
    // struct_header_size bytes later.
    f->records.push_back({static_cast<uint32_t>(r.offset), r.data_size, r.type_tag, r.index_tag});
  }
  // The loop above ends in the same way for a proper end and for damaged bytes, so the walker has
  // to be asked which it was.
  if (!kvllite_dump_walk_clean(&w)) {
    const char* what = w.end == KVLLITE_WALK_END_CUT          ? "a record passes the slot end"
                       : w.end == KVLLITE_WALK_END_BAD_HEADER ? "record headers shorter than 12 bytes"
                                                              : "a stray record header";
    *why = at_text(d, f->k) + ": the walk ends at byte " + std::to_string(w.off) + " of " +
           std::to_string(f->slot_size) + " with bytes that are no clean end (" + what + ")";
    return false;
  }
  return true;
}

}  // namespace

// Makes the same lookup as walk_frame, the controller map first and then the newer family's other
// records. 0 means that such a dump has no record of this tag and index.
uint32_t replay_expected_size(const kvllite_dump_header_t& h, uint32_t tag, uint32_t index) {
  const SizeMap& sizes = sizes_for(h);
  auto it = sizes.find(key(tag, index));
  if (it != sizes.end()) return it->second;
  if (h.isp_gen != KVLLITE_DUMP_ISP_GEN_IF3 && index == 0u) {
    return tag == kLegacyTag ? kLegacyBytes : kvllite_dump_api_record_size(tag);
  }
  return 0u;
}

// On failure out is empty and why holds the reason. On success out may be shorter than the size
// first seen, if the file shrank while being read.
bool replay_read_file(const std::string& path, std::vector<uint8_t>* out, std::string* why) {
  out->clear();
  // Non-blocking, so that a FIFO without a writer is refused rather than waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = std::string("cannot be opened: ") + std::strerror(errno);
    return false;
  }
  // The open descriptor is examined rather than the path, so the type and size checked belong to
  // the very file that is read.
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    *why = std::string("cannot be examined: ") + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    *why = std::string("is ") + kind_of(st.st_mode) + ", not a dump file";
    ok = false;
  } else if (static_cast<uint64_t>(st.st_size) > kReplayFileLimit) {
    *why = "holds " + std::to_string(static_cast<uint64_t>(st.st_size)) + " bytes, above the limit of " +
           std::to_string(kReplayFileLimit);
    ok = false;
  }
  if (ok) {
    const auto size = static_cast<size_t>(st.st_size);
    try {
      out->resize(size);
    } catch (const std::bad_alloc&) {
      *why = "no memory for " + std::to_string(size) + " bytes";
      ok = false;
    }
    size_t done = 0;
    // Never more than the size examined, whatever the file does meanwhile.
    while (ok && done < size) {
      const ssize_t n = ::read(fd, out->data() + done, size - done);
      // An interrupted read has taken no data, so it is simply repeated.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *why = std::string("read failed: ") + std::strerror(errno);
        ok = false;
      }
      // n is 0 at the end of the file. If 1000 bytes were expected and only 600 are there, the
      // loop stops and out is cut to 600 below.
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (ok) out->resize(done);
  }
  ::close(fd);
  if (!ok) out->clear();
  return ok;
}

// The first fault ends the parse with false, and out then still holds the dumps accepted before
// it, so callers must use out only after true.
bool replay_parse(const uint8_t* bytes, size_t n, std::vector<ReplayDump>* out, std::string* why) {
  out->clear();
  if (n == 0u) {
    *why = "is empty";
    return false;
  }
  std::vector<kvllite_dump_file_part_t> parts(kMaxDumps);
  const kvllite_dump_file_parse_t p = kvllite_dump_file_parse(bytes, n, parts.data(), kMaxDumps);
  if (p.dumps == 0u) {
    *why = "holds no dump header whose sizes fit the file (" + std::to_string(n) + " bytes)";
    return false;
  }
  if (p.short_tail) {
    *why = std::to_string(p.tail_bytes) + " bytes after dump " + std::to_string(p.dumps - 1u) +
           " do not hold a whole dump";
    return false;
  }
  for (uint32_t i = 0; i < p.dumps; ++i) {
    ReplayDump d;
    d.index = i;
    d.file_offset = parts[i].offset;
    // Each dump gets its own copy of its bytes, so the result does not depend on the caller's
    // buffer.
    d.bytes.assign(bytes + parts[i].offset, bytes + parts[i].offset + parts[i].size);
    const kvllite_dump_header_t& h = *d.header();
    const std::string at = "dump " + std::to_string(i);
    if (h.isp_gen != KVLLITE_DUMP_ISP_GEN_IF4 && h.isp_gen != KVLLITE_DUMP_ISP_GEN_IF3) {
      *why = at + ": isp_gen " + std::to_string(h.isp_gen) + " is neither family's";
      return false;
    }
    if (h.isp_gen == KVLLITE_DUMP_ISP_GEN_IF3 && h.handle_ver != KVLLITE_IF3_HANDLE_TAG_KVL &&
        h.handle_ver != KVLLITE_IF3_HANDLE_TAG_TCY) {
      *why = at + ": older-family handle tag " + std::to_string(h.handle_ver) + " is neither KVL nor TCY";
      return false;
    }
    // sizes_for later picks a controller by this tag and caches the result under it, so the range
    // check also limits how many entries a file can add to the cache.
    if (h.isp_gen == KVLLITE_DUMP_ISP_GEN_IF4 && (h.controller_ver == 0u || h.controller_ver > KVLLITE_CTRL_TAG_MAX)) {
      *why = at + ": controller tag " + std::to_string(h.controller_ver) + " is none of the passes'";
      return false;
    }
    if (h.struct_header_size != KVLLITE_DUMP_RECORD_HEADER_BYTES) {
      // Longer record headers are walkable, but no writer of this system makes them.
      if (h.struct_header_size < KVLLITE_DUMP_RECORD_HEADER_BYTES) {
        *why = at + ": struct_header_size " + std::to_string(h.struct_header_size) + " is below 12";
        return false;
      }
    }
    // Checked before the loop, so the header's count cannot demand an unbounded number of frames.
    if (h.count > kReplayFramesMax) {
      *why = at + ": " + std::to_string(h.count) + " frames, more than the " + std::to_string(kReplayFramesMax) +
             " a replay takes";
      return false;
    }
    const uint64_t size = d.bytes.size();
    for (uint32_t k = 0; k < h.count; ++k) {
      ReplayFrame f;
      f.k = k;
      const uint8_t* slot = dump_ring_slot_addr(d.header(), size, k);
      // Null is the ring code's answer for a slot that does not fit the dump, so this test has to
      // come before the pointer is turned into an offset.
      if (slot == nullptr) {
        *why = at + " frame " + std::to_string(k) + ": its slot lies outside the dump";
        return false;
      }
      f.slot_offset = static_cast<uint64_t>(slot - d.bytes.data());
      f.slot_size = dump_ring_slot_size(d.header(), size, k);
      f.keyframe = keyframe_slot(h, k);
      // The header names two levels, one for keyframes and one for the frames between them, so
      // keyframe must be settled first.
      f.level = f.keyframe ? h.keyframe_level : h.dump_level;
      if (!walk_frame(d, &f, why)) return false;
      d.frames.push_back(std::move(f));
    }
    // h refers to the bytes of d, so it must not be used after this move.
    out->push_back(std::move(d));
  }
  return true;
}
