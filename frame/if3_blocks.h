// The older family's KVL and TCY blocks: the common record, a controller per
// parameter set, both parameter sets (core/if3_blocks.h) and the dump buffer
// the calcs fill. Each is a sequence of regions without gaps; the host sees
// it only as an opaque block of the size the GetAllocateSize calls report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cmn.h"
#include "core/if3_blocks.h"
#include "dump/dump_buff.h"
#include "kvl_lite_if3.h"
#include "pipeline/v3_controller_blocks.h"
#include "platform/config.h"

struct kvllite_if3_kvl_data_t {
  kvllite_dump_buff_t dump_buff;  // filled by the calcs, released by uninit
  kvllite_cmn_t cmn;
  kvllite_v3_controller_t ctrl[KVLLITE_IF3_SET_COUNT];
  kvllite_if3_param_sets_t sets;
  kvllite_prop_info_t prop_info;
  kvllite_cmn_t* p_cmn;  // the test-log section finds the record through it
};

// Same regions as the KVL block; the controllers run the TCY postprocessing.
struct kvllite_if3_tcy_data_t {
  kvllite_dump_buff_t dump_buff;
  kvllite_cmn_t cmn;
  kvllite_v3_controller_t ctrl[KVLLITE_IF3_SET_COUNT];
  kvllite_if3_param_sets_t sets;
  kvllite_prop_info_t prop_info;
  kvllite_cmn_t* p_cmn;
};

// ---- layout checks: regions in order, without gaps --------------------------
#define KVLLITE_IF3_FOLLOWS(T, a, b) (offsetof(T, b) == offsetof(T, a) + sizeof(T::a))

static_assert(sizeof(kvllite_dump_buff_t) == 16);
static_assert(offsetof(kvllite_if3_kvl_data_t, cmn) == 16);
static_assert(KVLLITE_IF3_FOLLOWS(kvllite_if3_kvl_data_t, cmn, ctrl));
static_assert(KVLLITE_IF3_FOLLOWS(kvllite_if3_kvl_data_t, ctrl, sets));
static_assert(KVLLITE_IF3_FOLLOWS(kvllite_if3_kvl_data_t, sets, prop_info));
static_assert(KVLLITE_IF3_FOLLOWS(kvllite_if3_kvl_data_t, prop_info, p_cmn));
static_assert(offsetof(kvllite_if3_tcy_data_t, cmn) == 16);
static_assert(KVLLITE_IF3_FOLLOWS(kvllite_if3_tcy_data_t, cmn, ctrl));
static_assert(KVLLITE_IF3_FOLLOWS(kvllite_if3_tcy_data_t, ctrl, sets));
static_assert(KVLLITE_IF3_FOLLOWS(kvllite_if3_tcy_data_t, sets, prop_info));
static_assert(KVLLITE_IF3_FOLLOWS(kvllite_if3_tcy_data_t, prop_info, p_cmn));

// The size queries report a 32-bit byte count.
static_assert(sizeof(kvllite_if3_kvl_data_t) <= UINT32_MAX);
static_assert(sizeof(kvllite_if3_tcy_data_t) <= UINT32_MAX);

static_assert(alignof(kvllite_if3_kvl_data_t) <= KVLLITE_IF3_BLOCK_ALIGNMENT);
static_assert(alignof(kvllite_if3_tcy_data_t) <= KVLLITE_IF3_BLOCK_ALIGNMENT);

// The host's dump descriptor and the library's one are the same record.
static_assert(sizeof(kvllite_if3_dump_out_t) == sizeof(kvllite_dump_buff_t));
static_assert(offsetof(kvllite_if3_dump_out_t, size) == offsetof(kvllite_dump_buff_t, size));
static_assert(offsetof(kvllite_if3_dump_out_t, buf) == offsetof(kvllite_dump_buff_t, buf));

#undef KVLLITE_IF3_FOLLOWS
