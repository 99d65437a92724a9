// The tuning parameter groups: fixed-capacity word blocks that every stage
// reads through the common record. The views that several subsystems read are
// in core/tuning_views.h; a view of words one module reads belongs to it.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t KVLLITE_AICE_PARAM_BYTES = 4676;
inline constexpr std::size_t KVLLITE_AITM_PARAM_BYTES = 580;
inline constexpr std::size_t KVLLITE_FLOW_PARAM_BYTES = 116;
inline constexpr std::size_t KVLLITE_KC2_PARAM_BYTES = 1152;
inline constexpr std::size_t KVLLITE_GLOBAL_PARAM_BYTES = 248;
inline constexpr std::size_t KVLLITE_LOCAL_PARAM_BYTES = 5836;
inline constexpr std::size_t KVLLITE_FACE_PARAM_BYTES = 2740;
inline constexpr std::size_t KVLLITE_GMA_PARAM_BYTES = 312;
inline constexpr std::size_t KVLLITE_GMANVRAM_PARAM_BYTES = 25700;
inline constexpr std::size_t KVLLITE_COMMON_PARAM_BYTES = 36380;

struct kvllite_aice_param_t { int32_t w[KVLLITE_AICE_PARAM_BYTES / 4]; };
struct kvllite_aitm_param_t { int32_t w[KVLLITE_AITM_PARAM_BYTES / 4]; };
struct kvllite_flow_param_t { int32_t w[KVLLITE_FLOW_PARAM_BYTES / 4]; };
struct kvllite_kc2_param_t { int32_t w[KVLLITE_KC2_PARAM_BYTES / 4]; };
struct kvllite_global_param_t { int32_t w[KVLLITE_GLOBAL_PARAM_BYTES / 4]; };
struct kvllite_local_param_t { int32_t w[KVLLITE_LOCAL_PARAM_BYTES / 4]; };
struct kvllite_face_param_t { int32_t w[KVLLITE_FACE_PARAM_BYTES / 4]; };
struct kvllite_gma_param_t { int32_t w[KVLLITE_GMA_PARAM_BYTES / 4]; };
struct kvllite_gmanvram_param_t { int32_t w[KVLLITE_GMANVRAM_PARAM_BYTES / 4]; };
// The process-wide common tuning block (its KC part is rewritten from the
// override table at every newer-family init).
struct kvllite_common_param_t { int32_t w[KVLLITE_COMMON_PARAM_BYTES / 4]; };

static_assert(sizeof(kvllite_aice_param_t) == KVLLITE_AICE_PARAM_BYTES);
static_assert(sizeof(kvllite_aitm_param_t) == KVLLITE_AITM_PARAM_BYTES);
static_assert(sizeof(kvllite_flow_param_t) == KVLLITE_FLOW_PARAM_BYTES);
static_assert(sizeof(kvllite_kc2_param_t) == KVLLITE_KC2_PARAM_BYTES);
static_assert(sizeof(kvllite_global_param_t) == KVLLITE_GLOBAL_PARAM_BYTES);
static_assert(sizeof(kvllite_local_param_t) == KVLLITE_LOCAL_PARAM_BYTES);
static_assert(sizeof(kvllite_face_param_t) == KVLLITE_FACE_PARAM_BYTES);
static_assert(sizeof(kvllite_gma_param_t) == KVLLITE_GMA_PARAM_BYTES);
static_assert(sizeof(kvllite_gmanvram_param_t) == KVLLITE_GMANVRAM_PARAM_BYTES);
static_assert(sizeof(kvllite_common_param_t) == KVLLITE_COMMON_PARAM_BYTES);

// The override table filled from the override file; its layout is in
// core/override_table.h.
struct kvllite_tmp_param_t;
