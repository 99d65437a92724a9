// Configuration record read from system properties, version values and the
// platform code of the host's platform text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvllite_common.h"

inline constexpr uint32_t KVLLITE_REVISION = 14371u;

// 38 signed words, one per property (words 29 and 30 are set by the dump-file
// writer and survive re-reads).
struct kvllite_prop_info_t {
  int32_t perframe_prop_enable;    // 0
  int32_t log_level;               // 1
  int32_t autotesttool_enable;     // 2
  int32_t dump_level;              // 3
  int32_t curve_lock_mode;         // 4
  int32_t curve_global_mode;       // 5
  int32_t ae_mgr_preview_update;   // 6
  int32_t fd_dbg_enable;           // 7
  int32_t kc_enable;               // 8
  int32_t gtm_lnr_mode;            // 9
  int32_t dbg_txt_bce_serial;      // 10
  int32_t lock_ae_face_info;       // 11
  int32_t sync_enable;             // 12
  int32_t ae_fusion_base;          // 13
  int32_t log_block;               // 14
  int32_t fd_non_smooth;           // 15
  int32_t buf_enable;              // 16
  int32_t pipemgr_bufdump;         // 17
  int32_t dbg_dump_level;          // 18
  int32_t dbg_dump_before_delete;  // 19
  int32_t buf_size;                // 20
  int32_t aitone_enable;           // 21
  int32_t core_data_delay_malloc;  // 22
  int32_t hwgtm;                   // 23
  int32_t hwbce;                   // 24
  int32_t dbg_dump_db_action;      // 25
  int32_t cache_disable;           // 26
  int32_t buf_dump_kvl;            // 27
  int32_t buf_dump_aitm;           // 28
  int32_t kvl_file_written;        // 29
  int32_t aitm_file_written;       // 30
  int32_t autover_luma;            // 31
  int32_t tone_log_enable;         // 32
  int32_t camera_dbginfo;          // 33
  int32_t autodispatch_level;      // 34
  int32_t camera_log_level;        // 35
  int32_t buf_keyframe_level;      // 36
  int32_t buf_keyframe_period;     // 37
};
static_assert(sizeof(kvllite_prop_info_t) == 38 * 4);
// Word positions other records and dumps rely on.
static_assert(offsetof(kvllite_prop_info_t, log_level) == 1 * 4);
static_assert(offsetof(kvllite_prop_info_t, core_data_delay_malloc) == 22 * 4);
static_assert(offsetof(kvllite_prop_info_t, kvl_file_written) == 29 * 4);
static_assert(offsetof(kvllite_prop_info_t, autover_luma) == 31 * 4);
static_assert(offsetof(kvllite_prop_info_t, camera_log_level) == 35 * 4);
static_assert(offsetof(kvllite_prop_info_t, buf_keyframe_period) == 37 * 4);

inline constexpr uint32_t KVLLITE_PLATFORM_V5 = 800u;
inline constexpr uint32_t KVLLITE_PLATFORM_V6 = 802u;
inline constexpr uint32_t KVLLITE_PLATFORM_V7 = 900u;

// Of a common record, a read needs only its property reader: reader points at
// the record's reader word, which is read again for every property (a reader
// replaced during a read is used from the next property on). A null pointer or
// an empty word reads through slot 2 of the platform table.
// Reads the whole list (force 1, or word 0 reading 1) or only word 0.
void kvllite_read_properties(const kvllite_prop_get_fn* reader, kvllite_prop_info_t* info, uint32_t force,
                             uint32_t platform);
int32_t kvllite_property_get_int(const kvllite_prop_get_fn* reader, const char* name, int32_t def);
const char* kvllite_get_revision_string();
uint32_t kvllite_get_revision();
uint32_t kvllite_get_build_stamp();
uint32_t kvllite_platform_version(const char* platform);
