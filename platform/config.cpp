/*
 * Fills the configuration record from system properties by walking one table in order, and maps
 * platform text to a numeric code. For each row the walk picks a default, fixed or by platform
 * code, gets the property as text, parses it into the row's word and then runs the row's follow-up
 * step. Follow-up steps use words stored earlier in the same walk, so row order is part of the
 * logic. Some of them also publish log settings to process-wide atomics, which is how a read takes
 * effect outside the record.
 */
#include "platform/config.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/log.h"

#ifndef KVL_BUILD_STAMP
#define KVL_BUILD_STAMP 0u  // stamp unknown outside the product build
#endif

namespace {

// The reader is handed the buffer without a length, so this size has to hold the longest text a
// reader may write, terminator included.
constexpr std::size_t KVLLITE_PROP_VALUE_SIZE = KVLLITE_PROP_VALUE_MAX;

// Defaults that differ by platform code, and whether the platform's dump
// tooling no longer knows level 1 (it is raised after the read).
struct kvllite_platform_defaults_t {
  // Lowest platform code the row serves; it holds until the next row's code is reached.
  uint32_t min_platform;
  int32_t dump_level;
  int32_t dbg_dump_level;
  int32_t buf_size;
  int32_t core_data_delay_malloc;
  bool raise_level_one;
};

// Rows by ascending platform code; the last row whose code is reached applies.
constexpr kvllite_platform_defaults_t kPlatformDefaults[] = {
    {0u, 2, 2, 300, 0, false},
    {800u, 1, 1, 2250, 2, false},
    {802u, 2, 3, 2000, 2, true},
};

constexpr int32_t KVLLITE_DUMP_LEVEL_RETIRED = 1;
constexpr int32_t KVLLITE_DUMP_LEVEL_RAISED = 2;
constexpr int32_t KVLLITE_DBG_DUMP_LEVEL_RAISED = 3;

// The scan does not stop at the first match, so a later match replaces an earlier one and the rows
// must stay in ascending order. Code 801 gets the 800 row, 900 gets the 802 row, and the row for
// code 0 guarantees a result for any code.
const kvllite_platform_defaults_t& platform_defaults(uint32_t platform) {
  const kvllite_platform_defaults_t* row = &kPlatformDefaults[0];
  for (const auto& r : kPlatformDefaults) {
    if (platform >= r.min_platform) row = &r;
  }
  return *row;
}

// What the walk does right after a row has been read.
enum class after_t { none, stop_unless_full, set_plu, raise_dump_levels, set_log_levels };

struct prop_row_t {
  const char* name;
  int32_t kvllite_prop_info_t::*word;
  int32_t fixed_default;
  int32_t kvllite_platform_defaults_t::*platform_default;  // null: fixed_default applies
  after_t after;
};

using P = kvllite_prop_info_t;
using D = kvllite_platform_defaults_t;

// The whole list in read order.
constexpr prop_row_t kPropTable[] = {
    {"vendor.debug.kvl.perframe_prop.enable", &P::perframe_prop_enable, 0, nullptr, after_t::stop_unless_full},
    {"vendor.autotesttool.enable", &P::autotesttool_enable, 0, nullptr, after_t::none},
    {"vendor.debug.ae_mgr.preview.update", &P::ae_mgr_preview_update, 0, nullptr, after_t::none},
    {"vendor.debug.camera.pipemgr.bufdump", &P::pipemgr_bufdump, 0, nullptr, after_t::none},
    {"vendor.autover_luma.enable", &P::autover_luma, 0, nullptr, after_t::set_plu},
    {"vendor.debug.kvl2.hwgtm", &P::hwgtm, 1, nullptr, after_t::none},
    {"vendor.debug.kvl2.hwbce", &P::hwbce, 1, nullptr, after_t::none},
    {"vendor.debug.kvl.delay.data.malloc", &P::core_data_delay_malloc, 0, &D::core_data_delay_malloc, after_t::none},
    {"vendor.debug.kvl.log.level", &P::log_level, 0, nullptr, after_t::none},
    {"vendor.debug.tone.log.enable", &P::tone_log_enable, 0, nullptr, after_t::none},
    {"persist.vendor.zov.camera.log_level", &P::camera_log_level, -1, nullptr, after_t::none},
    {"vendor.debug.kvl.cache.disable", &P::cache_disable, 0, nullptr, after_t::none},
    {"vendor.debug.kvl.log.block", &P::log_block, 0, nullptr, after_t::none},
    {"vendor.debug.kvl.curve.lock.mode", &P::curve_lock_mode, 0, nullptr, after_t::none},
    {"vendor.debug.kvl.curve.global.mode", &P::curve_global_mode, 0, nullptr, after_t::none},
    {"vendor.debug.kvl.fd.dbg.enable", &P::fd_dbg_enable, 0, nullptr, after_t::none},
    {"vendor.debug.kvl.fd.non_smooth", &P::fd_non_smooth, 0, nullptr, after_t::none},
    {"vendor.debug.kvl.kc.enable", &P::kc_enable, 1, nullptr, after_t::none},
    {"vendor.debug.kvl.curve.gtm.linear.mode", &P::gtm_lnr_mode, 0, nullptr, after_t::none},
    {"vendor.debug.kvl.aitone.enable", &P::aitone_enable, 1, nullptr, after_t::none},
    {"vendor.debug.kvl.dbg.txt.bce.serial", &P::dbg_txt_bce_serial, 0, nullptr, after_t::none},
    {"vendor.debug.kvl2.lock.ae.face.info", &P::lock_ae_face_info, 0, nullptr, after_t::none},
    {"vendor.debug.kvl.sync.enable", &P::sync_enable, 0, nullptr, after_t::none},
    {"vendor.debug.kvl.aefusionbase", &P::ae_fusion_base, 0, nullptr, after_t::none},
    {"vendor.debug.kvl.buf.enable", &P::buf_enable, 0, nullptr, after_t::none},
    // One property drives both rings' file switches; each ring keeps its own word.
    {"vendor.debug.kvl.buf.dump", &P::buf_dump_kvl, 0, nullptr, after_t::none},
    {"vendor.debug.kvl.buf.dump", &P::buf_dump_aitm, 0, nullptr, after_t::none},
    {"vendor.debug.kvl.dbg.dump.before.delete", &P::dbg_dump_before_delete, 0, nullptr, after_t::none},
    {"vendor.debug.kvl.dump.level", &P::dump_level, 0, &D::dump_level, after_t::none},
    {"vendor.debug.kvl.dbg.dump.level", &P::dbg_dump_level, 0, &D::dbg_dump_level, after_t::raise_dump_levels},
    {"vendor.debug.kvl.buf.size", &P::buf_size, 0, &D::buf_size, after_t::none},
    {"vendor.debug.kvl.buf.dump.keyframe.level", &P::buf_keyframe_level, 2, nullptr, after_t::none},
    {"vendor.debug.kvl.buf.dump.keyframe.period", &P::buf_keyframe_period, 120, nullptr, after_t::none},
    {"vendor.debug.kvl.dbg.dump.dbaction", &P::dbg_dump_db_action, -1, nullptr, after_t::none},
    {"vendor.debug.camera.dbginfo", &P::camera_dbginfo, 1, nullptr, after_t::none},
    {"vendor.debug.tone.autodispatch.level", &P::autodispatch_level, 0, nullptr, after_t::set_log_levels},
};
// This counts rows only: a new property word needs its own row and a new total here, and nothing
// checks that two rows name different words.
static_assert(std::size(kPropTable) == 36, "every property word except the two file flags");

// The result can still be null when the platform slot is empty, so the caller tests it before the
// call.
kvllite_prop_get_fn prop_reader(const kvllite_prop_get_fn* reader) {
  if (reader != nullptr && *reader != nullptr) return *reader;
  return kvllite_platform_cb_table.get_prop.load(std::memory_order_relaxed);
}

// Decimal parse of a property text: optional '-', then digits until the first
// other character or the end of the buffer. The sum wraps at 32 bits, done in
// unsigned arithmetic so that the wrap is defined.
int32_t parse_property_value(const char (&buf)[KVLLITE_PROP_VALUE_SIZE]) {
  // Leading spaces and '+' are not skipped: "-12ab" gives -12, while " 5", "+5" and "abc" give 0.
  std::size_t pos = 0;
  bool negative = false;
  if (buf[pos] == '-') {
    negative = true;
    ++pos;
  }
  uint32_t acc = 0u;
  // The position is tested before the character is read, so a text that fills the buffer without a
  // terminator ends the loop at the buffer's end.
  while (pos < KVLLITE_PROP_VALUE_SIZE && buf[pos] >= '0' && buf[pos] <= '9') {
    acc = acc * 10u + static_cast<uint32_t>(buf[pos] - '0');
    ++pos;
  }
  // Negating in unsigned form also covers the lowest value: "-2147483648" gives a sum of 2^31,
  // which is its own negative at 32 bits.
  return static_cast<int32_t>(negative ? 0u - acc : acc);
}

}  // namespace

int32_t kvllite_property_get_int(const kvllite_prop_get_fn* reader_word, const char* name, int32_t def) {
  // Pre-filled with the default, so a reader that writes nothing yields it.
  char buf[KVLLITE_PROP_VALUE_SIZE];
  // The zeros behind the default text end a longer value whose reader writes no terminator: over
  // the default "0", the two characters "15" still parse as 15.
  std::memset(buf, 0, sizeof buf);
  std::snprintf(buf, sizeof buf, "%d", def);
  const kvllite_prop_get_fn reader = prop_reader(reader_word);
  if (reader != nullptr && name != nullptr) reader(name, buf);
  // An empty text counts as unset. Without this test the parser would turn it into 0 and lose a
  // default such as 2250.
  if (buf[0] == '\0') return def;
  return parse_property_value(buf);
}

void kvllite_read_properties(const kvllite_prop_get_fn* reader, kvllite_prop_info_t* info, uint32_t force,
                             uint32_t platform) {
  if (info == nullptr) return;
  const kvllite_platform_defaults_t& pdef = platform_defaults(platform);
  for (const prop_row_t& row : kPropTable) {
    // Where a platform default is named, the row's fixed_default is ignored; the 0 in those rows
    // is only a filler.
    const int32_t def = row.platform_default != nullptr ? pdef.*row.platform_default : row.fixed_default;
    // Stored before the switch, because the follow-up steps read the value back from the record.
    info->*row.word = kvllite_property_get_int(reader, row.name, def);
    switch (row.after) {
      case after_t::none:
        break;
      // Only the exact value 1 continues, in force or in the switch. On a stop, the other words
      // and the published log settings keep what they held before.
      case after_t::stop_unless_full:
        // A per-frame read goes on only when the per-frame switch asks for it.
        if (force != 1u && info->perframe_prop_enable != 1) return;
        break;
      // Both inputs are fresh here, since the autotesttool row comes earlier in the table. Any
      // nonzero value counts, negative ones too.
      case after_t::set_plu:
        kvllite_g_log_plu.store((info->autotesttool_enable != 0 || info->autover_luma != 0) ? 1u : 0u,
                                std::memory_order_relaxed);
        break;
      case after_t::raise_dump_levels:
        // Runs once both levels are read, and also changes a 1 set explicitly by property. With
        // the 802 row, levels 1 and 1 become 2 and 3; other values stay.
        if (pdef.raise_level_one) {
          if (info->dump_level == KVLLITE_DUMP_LEVEL_RETIRED) info->dump_level = KVLLITE_DUMP_LEVEL_RAISED;
          if (info->dbg_dump_level == KVLLITE_DUMP_LEVEL_RETIRED) info->dbg_dump_level = KVLLITE_DBG_DUMP_LEVEL_RAISED;
        }
        break;
      // Tied to the last row, so the levels are published only by a walk that went through the
      // whole list. A log_level of -1 is stored as 4294967295.
      case after_t::set_log_levels: {
        // Unsigned on purpose: a negative level opens the tone gate.
        const uint32_t level = static_cast<uint32_t>(info->log_level);
        kvllite_g_log_level.store(level, std::memory_order_relaxed);
        aeutil_g_log_level.store(level, std::memory_order_relaxed);
        break;
      }
    }
  }
}

// The number in this text is separate from KVLLITE_REVISION, so the two have to be changed
// together. The literal has static storage and is not to be freed.
const char* kvllite_get_revision_string() { return "$Rev: 14371 $"; }

uint32_t kvllite_get_revision() { return KVLLITE_REVISION; }

uint32_t kvllite_get_build_stamp() { return KVL_BUILD_STAMP; }

// The match is exact and case-sensitive: "v6" gives 802, while "V6", "v60" and a null pointer all
// fall back to 800. A result of 900 for "v7" then selects the 802 defaults row.
uint32_t kvllite_platform_version(const char* platform) {
  struct platform_name_t {
    const char* name;
    uint32_t code;
  };
  static constexpr platform_name_t kNames[] = {
      {"v5", KVLLITE_PLATFORM_V5}, {"v6", KVLLITE_PLATFORM_V6}, {"v7", KVLLITE_PLATFORM_V7}};
  if (platform == nullptr) return KVLLITE_PLATFORM_V5;
  for (const auto& n : kNames) {
    if (std::strcmp(platform, n.name) == 0) return n.code;
  }
  return KVLLITE_PLATFORM_V5;
}
