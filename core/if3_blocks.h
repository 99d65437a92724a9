// The older family's caller-owned blocks, the parts the modules read: the
// two parameter sets and the statistics block (the KVL and TCY blocks, which
// add controllers and a dump buffer, are the frame's: frame/if3_blocks.h).
// Each block is a sequence of regions without gaps; the host sees it only as
// an opaque block of the size the GetAllocateSize calls report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cmn.h"
#include "core/tuning_groups.h"
#include "kvl_lite_if3.h"
#include "platform/config.h"

inline constexpr uint32_t KVLLITE_IF3_BLOCK_ALIGNMENT = 8u;
inline constexpr int KVLLITE_IF3_SET_COUNT = 2;

// The seven groups of one parameter set that lie together in a block.
struct kvllite_if3_groups7_t {
  kvllite_aice_param_t aice;
  kvllite_aitm_param_t aitm;
  kvllite_flow_param_t flow;
  kvllite_kc2_param_t kc2;
  kvllite_global_param_t global;
  kvllite_local_param_t local;
  kvllite_face_param_t face;
};

struct kvllite_if3_gma_groups_t {
  kvllite_gma_param_t gma;
  kvllite_gmanvram_param_t gmanvram;
};

// Both parameter sets: set 0 serves raw type 0 and unrecognised raw types,
// set 1 raw type 1.
struct kvllite_if3_param_sets_t {
  kvllite_common_param_t common[KVLLITE_IF3_SET_COUNT];
  kvllite_if3_groups7_t groups[KVLLITE_IF3_SET_COUNT];
  kvllite_if3_gma_groups_t gma[KVLLITE_IF3_SET_COUNT];
};

// The ten group pointers of one set, in the order the tuning functions take them.
struct kvllite_if3_set_ptrs_t {
  kvllite_common_param_t* common;
  kvllite_aice_param_t* aice;
  kvllite_aitm_param_t* aitm;
  kvllite_flow_param_t* flow;
  kvllite_kc2_param_t* kc2;
  kvllite_global_param_t* global;
  kvllite_local_param_t* local;
  kvllite_face_param_t* face;
  kvllite_gma_param_t* gma;
  kvllite_gmanvram_param_t* gmanvram;
};

inline kvllite_if3_set_ptrs_t kvllite_if3_set_ptrs(kvllite_if3_param_sets_t* sets, int set) {
  kvllite_if3_groups7_t& g = sets->groups[set];
  kvllite_if3_gma_groups_t& m = sets->gma[set];
  return {&sets->common[set], &g.aice, &g.aitm, &g.flow, &g.kc2, &g.global, &g.local, &g.face, &m.gma, &m.gmanvram};
}

// Scratch of the statistics-block calculation, overwritten at every KVLS calc.
struct kvllite_if3_kvls_work_t {
  const int32_t* p_req_num;
  const kvllite_if3_kvls_geom_t* p_geom;
  int32_t gtms_rgbbin_enable;
  int32_t gtms_width;
  int32_t gtms_height;
  int32_t gtms_tg_width;
  int32_t gtms_tg_height;
  int32_t gtms_crop_x_width;
  int32_t gtms_crop_y_height;
  int32_t gtms_crop_x_start;
  int32_t gtms_crop_y_start;
  float gtms_aspect_ratio;
  float gtms_wd_ratio;
  int32_t gtms_t;
  int32_t bces_rgbbin_enable;
  int32_t bces_width;
  int32_t bces_height;
};

struct kvllite_if3_kvls_data_t {
  kvllite_cmn_t cmn;
  kvllite_if3_param_sets_t sets;
  kvllite_prop_info_t prop_info;
  kvllite_cmn_t* p_cmn;  // the statistics-block calculation finds the record through it
  kvllite_if3_kvls_work_t work;
};

// The set (and controller) a raw type selects.
inline int kvllite_if3_set_of(uint32_t raw_type) { return raw_type == KVLLITE_IF3_RAW_TYPE_SET1 ? 1 : 0; }

// ---- layout checks: regions in order, without gaps --------------------------
#define KVLLITE_IF3_FOLLOWS(T, a, b) (offsetof(T, b) == offsetof(T, a) + sizeof(T::a))

static_assert(sizeof(kvllite_if3_groups7_t) == 4676 + 580 + 116 + 1152 + 248 + 5836 + 2740);
static_assert(sizeof(kvllite_if3_gma_groups_t) == 312 + 25700);
static_assert(KVLLITE_IF3_FOLLOWS(kvllite_if3_param_sets_t, common, groups));
static_assert(KVLLITE_IF3_FOLLOWS(kvllite_if3_param_sets_t, groups, gma));
static_assert(sizeof(kvllite_if3_param_sets_t) ==
              2 * (KVLLITE_COMMON_PARAM_BYTES + sizeof(kvllite_if3_groups7_t) + sizeof(kvllite_if3_gma_groups_t)));

static_assert(offsetof(kvllite_if3_kvls_data_t, cmn) == 0);
static_assert(KVLLITE_IF3_FOLLOWS(kvllite_if3_kvls_data_t, cmn, sets));
static_assert(KVLLITE_IF3_FOLLOWS(kvllite_if3_kvls_data_t, sets, prop_info));
static_assert(KVLLITE_IF3_FOLLOWS(kvllite_if3_kvls_data_t, prop_info, p_cmn));
static_assert(KVLLITE_IF3_FOLLOWS(kvllite_if3_kvls_data_t, p_cmn, work));

// The size queries report a 32-bit byte count.
static_assert(sizeof(kvllite_if3_kvls_data_t) <= UINT32_MAX);
static_assert(alignof(kvllite_if3_kvls_data_t) <= KVLLITE_IF3_BLOCK_ALIGNMENT);

#undef KVLLITE_IF3_FOLLOWS
