// Stage protocol: the five operations every controller and stage offers, the
// tagged record they dump their state as, the two record writers and the one
// frame walker every reader uses.
//
// Writers carry the end of the slot they write into. A record that would
// pass it is not written: the writer logs it and returns a null position,
// and every writer handed a null position writes nothing and returns null,
// so the rest of the frame stops there. A null source zero-fills its payload
// so that a reused slot never shows an older frame's bytes as this frame's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/dump_header.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

// Header of every dump record, followed at once by data_size payload bytes.
struct huelite_dump_struct_header_t {
  uint32_t data_size;  // payload bytes; 0 ends a walk
  uint32_t type_tag;   // record kind
  uint32_t index_tag;  // copy index (0 foreground/first, 1 background/second; older family: controller index)
};
static_assert(sizeof(huelite_dump_struct_header_t) == 12);
static_assert(offsetof(huelite_dump_struct_header_t, type_tag) == 4);
static_assert(offsetof(huelite_dump_struct_header_t, index_tag) == 8);

inline constexpr uint32_t KVLLITE_DUMP_RECORD_HEADER_BYTES = 12u;

// ---- tag ranges --------------------------------------------------------------
// Named tags the pipeline writes itself.
inline constexpr uint32_t KVLLITE_TAG_CTRL_AE = 35u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_FD = 36u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_FRAME_COMMON = 37u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_CROP = 38u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_METERING = 39u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_PIPE = 40u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_STAT = 41u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_REC24 = 42u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_AISEG = 43u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_KC_TARGET = 44u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_KC_TPF = 45u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_CAE = 46u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_AITONE = 47u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_LOCAL_NORMAL = 48u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_CSCE20_TARGET = 49u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_DWG = 50u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_LOCAL_FACE = 51u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_BLEND = 52u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_SPF = 53u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_TPF = 54u;
inline constexpr uint32_t KVLLITE_TAG_CTRL_CSCE10 = 55u;
inline constexpr uint32_t KVLLITE_TAG_PREV_DIP0 = 182u;
inline constexpr uint32_t KVLLITE_TAG_PREV_DIP1 = 183u;
inline constexpr uint32_t KVLLITE_TAG_PREV_DIP2 = 184u;
inline constexpr uint32_t KVLLITE_TAG_CAE_STAT = 185u;
inline constexpr uint32_t KVLLITE_TAG_FLOW_INFO = 211u;
inline constexpr uint32_t KVLLITE_TAG_PREV_DIP3 = 213u;
inline constexpr uint32_t KVLLITE_TAG_FACE_WORD = 216u;
inline constexpr uint32_t KVLLITE_TAG_BLOCK_MAPS = 217u;

// Who writes which type_tag.
enum kvllite_dump_tag_owner_t : uint32_t {
  KVLLITE_TAG_OWNER_NONE = 0u,
  KVLLITE_TAG_OWNER_API_INPUT,       // the interface layer's item, output and group copies
  KVLLITE_TAG_OWNER_CTRL_PREPRO,     // controller copies of preprocessing outputs
  KVLLITE_TAG_OWNER_CTRL_ALGO,       // controller copies of algorithm outputs
  KVLLITE_TAG_OWNER_TRAW_POSTPROC,   // traw postprocessing state words
  KVLLITE_TAG_OWNER_PREPRO_DC,
  KVLLITE_TAG_OWNER_PREPRO_MAIN,
  KVLLITE_TAG_OWNER_WORKER_DC,
  KVLLITE_TAG_OWNER_WORKER_STATE,
  KVLLITE_TAG_OWNER_POSTPROC_DC,
  KVLLITE_TAG_OWNER_POSTPROC_MAIN,
  KVLLITE_TAG_OWNER_CTRL_PREV,       // previous-frame blocks
  KVLLITE_TAG_OWNER_CAE_STAT,
  KVLLITE_TAG_OWNER_V3_PREPRO,       // older-family preprocessing words
  KVLLITE_TAG_OWNER_V3_POSTPROC,     // older-family KVL and TCY postprocessing
  KVLLITE_TAG_OWNER_FLOW_INFO,
  KVLLITE_TAG_OWNER_CTRL_MAPS,       // dip0/dip3 face word and block maps
};

struct kvllite_dump_tag_range_t {
  uint32_t first;
  uint32_t last;
  kvllite_dump_tag_owner_t owner;
};

inline constexpr kvllite_dump_tag_range_t KVLLITE_DUMP_TAG_RANGES[] = {
    {0u, 34u, KVLLITE_TAG_OWNER_API_INPUT},
    {35u, 43u, KVLLITE_TAG_OWNER_CTRL_PREPRO},
    {44u, 55u, KVLLITE_TAG_OWNER_CTRL_ALGO},
    {56u, 61u, KVLLITE_TAG_OWNER_TRAW_POSTPROC},
    {62u, 69u, KVLLITE_TAG_OWNER_PREPRO_DC},
    {70u, 77u, KVLLITE_TAG_OWNER_PREPRO_MAIN},
    {78u, 89u, KVLLITE_TAG_OWNER_WORKER_DC},
    {90u, 101u, KVLLITE_TAG_OWNER_WORKER_STATE},
    {103u, 107u, KVLLITE_TAG_OWNER_POSTPROC_DC},
    {109u, 113u, KVLLITE_TAG_OWNER_POSTPROC_MAIN},
    {182u, 184u, KVLLITE_TAG_OWNER_CTRL_PREV},
    {185u, 185u, KVLLITE_TAG_OWNER_CAE_STAT},
    {194u, 195u, KVLLITE_TAG_OWNER_V3_PREPRO},
    {196u, 203u, KVLLITE_TAG_OWNER_V3_POSTPROC},
    {204u, 210u, KVLLITE_TAG_OWNER_API_INPUT},
    {211u, 211u, KVLLITE_TAG_OWNER_FLOW_INFO},
    {213u, 213u, KVLLITE_TAG_OWNER_CTRL_PREV},
    {214u, 215u, KVLLITE_TAG_OWNER_API_INPUT},
    {216u, 217u, KVLLITE_TAG_OWNER_CTRL_MAPS},
    {218u, 220u, KVLLITE_TAG_OWNER_API_INPUT},
    {254u, 262u, KVLLITE_TAG_OWNER_API_INPUT},
};

kvllite_dump_tag_owner_t kvllite_dump_tag_owner(uint32_t type_tag);

// ---- dump levels ---------------------------------------------------------------
// What a newer-family preprocessing stage, worker or postprocessing stage
// writes at a level (a stage that departs from it says so itself).
struct kvllite_stage_dump_rule_t {
  bool dc_all;      // whole dc set
  bool main_all;    // whole main set
  bool dc_cg_only;  // worker: only the CG cross-data block in the dc set
};

inline constexpr uint32_t KVLLITE_DUMP_LEVEL_FULL = 2u;
inline constexpr uint32_t KVLLITE_DUMP_LEVEL_SMALLEST = 3u;

// Indexed by level 0..6; levels above 6 read row 6.
inline constexpr kvllite_stage_dump_rule_t KVLLITE_STAGE_DUMP_RULES[] = {
    {true, false, false},   // 0
    {true, false, false},   // 1
    {true, true, false},    // 2
    {false, false, false},  // 3
    {false, false, true},   // 4
    {false, false, true},   // 5
    {false, false, false},  // 6 and above
};

constexpr kvllite_stage_dump_rule_t kvllite_stage_dump_rule(uint32_t level) {
  return KVLLITE_STAGE_DUMP_RULES[level < 6u ? level : 6u];
}

// Older family: levels 0 and 1 write each stage's small records, level 2 the
// small and the full records, levels above 2 nothing.
constexpr bool kvllite_v3_dump_small(uint32_t level) { return level <= 2u; }
constexpr bool kvllite_v3_dump_full(uint32_t level) { return level == 2u; }

// ---- record writers -------------------------------------------------------------
// Writes {size, type_tag, index_tag} at dst and copies size bytes from src
// behind it (null src: payload zero-filled, logged). Returns dst + 12 + size,
// or null when dst is null or the record would pass end (logged).
uint8_t* huelite_set_dump_struct(uint8_t* dst, const uint8_t* end, const void* src, uint32_t size,
                                 uint32_t type_tag, uint32_t index_tag);

// Writes only the header: the caller has put (or will put) the payload
// behind it. Same room check and result as huelite_set_dump_struct.
uint8_t* huelite_set_dump_struct_wo_copy(uint8_t* dst, const uint8_t* end, uint32_t size, uint32_t type_tag,
                                         uint32_t index_tag);

// A content record: header, then min(max(n, 0), size) bytes from src, the
// rest of the payload zero. Null src copies nothing (all zero, no line).
uint8_t* kvllite_dump_put_content(uint8_t* dst, const uint8_t* end, const void* src, int64_t n, uint32_t size,
                                  uint32_t type_tag, uint32_t index_tag);

// After a part's last record: a zero header when 12 bytes remain, so that a
// walk of a short frame in a reused slot stops there. Does not advance.
void kvllite_dump_put_terminator(uint8_t* pos, const uint8_t* end);

// Room for a record of size payload bytes at pos.
bool kvllite_dump_fits(const uint8_t* pos, const uint8_t* end, uint32_t size);

// ---- the frame walker -----------------------------------------------------------
// Every reader of a frame, the request-number lookup and the replay tool step
// through records with this one walker. A record is handed out only when its
// header and its whole payload lie inside the frame; the walk stops at a
// header with data_size 0, at the frame end, or at a record that would pass
// it, and says which.
enum kvllite_dump_walk_end_t : uint32_t {
  KVLLITE_WALK_RUNNING = 0u,
  KVLLITE_WALK_END_EXACT,        // the last record ends at the frame end
  KVLLITE_WALK_END_ZERO,         // a header with data_size 0
  KVLLITE_WALK_END_SLACK,        // fewer bytes than a record header left
  KVLLITE_WALK_END_CUT,          // a record whose payload passes the frame end
  KVLLITE_WALK_END_BAD_HEADER,   // no frame, or a record header below 12 bytes
};

struct kvllite_dump_record_view_t {
  const uint8_t* at;       // the record's header
  const uint8_t* payload;  // at + struct_header_size
  uint64_t offset;         // of the header from the frame start
  uint32_t data_size;
  uint32_t type_tag;
  uint32_t index_tag;
};

struct kvllite_dump_walker_t {
  const uint8_t* frame;
  uint64_t len;
  uint64_t hsize;
  uint64_t off;  // where the walk stands (the end's place once it has ended)
  kvllite_dump_walk_end_t end;
};

// A walk over frame[0, len) with records of struct_header_size header bytes.
kvllite_dump_walker_t kvllite_dump_walker(const uint8_t* frame, uint64_t len, uint32_t struct_header_size);
// The next whole record, or false once the walk has ended (w->end says why).
bool kvllite_dump_walker_next(kvllite_dump_walker_t* w, kvllite_dump_record_view_t* rec);
// True when the walk ended without bytes that would have to be a record:
// at the frame end, at fewer bytes than a header, or at a header that is
// zero in all three words (the terminator the writers put after a part).
bool kvllite_dump_walk_clean(const kvllite_dump_walker_t* w);

// The one restore of a record into its destination: min(data_size,
// capacity) bytes (data_size read as signed; a non-positive length copies
// nothing), and then every pointer field at the given byte offsets gets back
// the live value it held before the copy, or null when the dump holds null
// there (the buffer was absent when the dump was taken). A field the record
// does not cover stays as it was; a record that ends inside a field holds no
// whole pointer, so the live one stays.
inline constexpr int KVLLITE_DUMP_ROW_MAX_PTRS = 10;
void kvllite_dump_restore(void* dst, uint32_t capacity, const uint8_t* payload, uint32_t data_size,
                          const uint32_t* ptr_offsets, uint32_t ptr_count);

// One destination a reader restores: records of type_tag (and, for a kind
// held twice, of one copy) go to dst, at most capacity bytes, with the
// live-pointer rule at the listed byte offsets.
inline constexpr int32_t KVLLITE_DUMP_ANY_INDEX = -1;

struct kvllite_dump_row_t {
  uint32_t type_tag;
  int32_t index_sel;  // KVLLITE_DUMP_ANY_INDEX, 0 (index_tag 0) or 1 (any other index_tag)
  void* dst;
  uint32_t capacity;
  uint32_t ptr_count;
  uint32_t ptr_offsets[KVLLITE_DUMP_ROW_MAX_PTRS];
};

enum kvllite_dump_reader_kind_t : uint32_t {
  KVLLITE_READER_STAGE = 0u,       // "type_tag unrecognized by worker"
  KVLLITE_READER_CONTROLLER = 1u,  // "type_tag unrecognized by controller"
};

struct kvllite_dump_reader_t {
  const char* name;                 // the reader's function name for its lines
  kvllite_dump_reader_kind_t kind;
  int32_t index;                    // older family: only records of this index_tag; newer: KVLLITE_DUMP_ANY_INDEX
  bool unsigned_line;               // dip0/dip3 preprocessing form of the record line
  bool quiet_unknown;               // tags other readers of the same frame own are not reported
  bool blank_after_unknown = false;  // the unknown-tag line ends in a blank line (dip1's controller)
};

// Walks frame[0, frame_len) and restores every record a row claims. Reads
// nothing when header is null or its struct_header_size is below 12.
// Returns the number of records restored.
uint32_t kvllite_dump_walk(const kvllite_dump_reader_t* reader, const uint8_t* frame,
                           const kvllite_dump_header_t* header, uint32_t frame_len, const kvllite_dump_row_t* rows,
                           size_t row_count);

// Row helpers.
kvllite_dump_row_t kvllite_dump_row(uint32_t type_tag, void* dst, uint32_t capacity,
                                    int32_t index_sel = KVLLITE_DUMP_ANY_INDEX);
kvllite_dump_row_t kvllite_dump_row_ptrs(uint32_t type_tag, void* dst, uint32_t capacity,
                                         const uint32_t* ptr_offsets, uint32_t ptr_count,
                                         int32_t index_sel = KVLLITE_DUMP_ANY_INDEX);

// ---- operation shapes -------------------------------------------------------------
// Newer-family stages: state is the stage's region of the controller block,
// in/out its pointer tables, flow the controller's flow information.
typedef void (*kvllite_stage_init_fn)(kvllite_cmn_t* cmn, void* state, void** in, void** out,
                                      kvllite_flow_info_t* flow);
typedef void (*kvllite_stage_calc_fn)(kvllite_cmn_t* cmn, void* state, void** in, void** out,
                                      kvllite_flow_info_t* flow);
typedef void (*kvllite_stage_get_dump_data_fn)(const uint8_t* frame, const kvllite_dump_header_t* header,
                                               void* state, uint32_t frame_len);
// dc: only bit 0 counts.
typedef uint8_t* (*kvllite_stage_set_dump_data_fn)(uint8_t* pos, const uint8_t* end, void* state,
                                                   uint32_t dump_level, uint32_t dc);
typedef uint32_t (*kvllite_stage_get_dump_size_fn)(uint32_t dump_level, uint32_t dc);

// dip3 stages serve the KVL1 (18) and AITM1 (11) halves of one controller.
inline constexpr uint32_t KVLLITE_CTRL_TAG_AITM1 = 11u;
inline constexpr uint32_t KVLLITE_CTRL_TAG_KVL1 = 18u;
typedef uint8_t* (*kvllite_dip3_set_dump_data_fn)(uint8_t* pos, const uint8_t* end, void* state,
                                                  uint32_t dump_level, uint32_t dc, uint32_t controller_tag);
typedef uint32_t (*kvllite_dip3_get_dump_size_fn)(uint32_t dump_level, uint32_t controller_tag, uint32_t dc);

// Older family: an index (the writing controller's copy) instead of dc.
typedef uint8_t* (*kvllite_v3_set_dump_data_fn)(uint8_t* pos, const uint8_t* end, void* state,
                                                uint32_t dump_level, uint32_t index);
typedef void (*kvllite_v3_get_dump_data_fn)(void* context, const uint8_t* frame,
                                            const kvllite_dump_header_t* header, void* state, uint32_t index,
                                            uint32_t frame_len);
typedef uint32_t (*kvllite_v3_get_dump_size_fn)(uint32_t dump_level);

// Controllers: set_dump_data(pos, end, block, level, dc[, controller_tag]),
// get_dump_data(frame, header, block, frame_len), get_dump_size(level, dc).
typedef uint8_t* (*kvllite_ctrl_set_dump_data_fn)(uint8_t* pos, const uint8_t* end, void* block,
                                                  uint32_t dump_level, uint32_t dc, uint32_t controller_tag);
typedef void (*kvllite_ctrl_get_dump_data_fn)(const uint8_t* frame, const kvllite_dump_header_t* header,
                                              void* block, uint32_t frame_len);
typedef uint32_t (*kvllite_ctrl_get_dump_size_fn)(uint32_t dump_level, uint32_t controller_tag, uint32_t dc);
