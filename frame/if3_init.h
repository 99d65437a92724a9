// Init of the older family's blocks: common record, callbacks, parameter
// sets, configuration and controllers.
#pragma once

#include <cstdint>

#include "frame/if3_blocks.h"
#include "kvl_lite_if3.h"

// Algorithm versions reported in the version and test-log lines.
inline constexpr int32_t KVLLITE_ALGO_VER_PARALLEL = 4027016;
inline constexpr int32_t KVLLITE_ALGO_VER_SERIAL = 3000006;

// Installs the init input's five callbacks (or the platform defaults) into
// the common record.
void kvllite_v3_init_fp(kvllite_cmn_t* cmn, const kvllite_if3_init_in_t* in);

// Puts a block into its initial state before any field is written, so that
// whatever the memory held before has no effect: a block fresh from the
// allocator and one that was used before come out of init alike.
void kvllite_if3_clear_block(kvllite_if3_kvls_data_t* data);
void kvllite_if3_clear_block(kvllite_if3_kvl_data_t* data);
void kvllite_if3_clear_block(kvllite_if3_tcy_data_t* data);

// Init bodies; the block has been cleared and its override table set.
uint32_t kvllite_do_init_kvls_v3(kvllite_if3_kvls_data_t* data, const kvllite_if3_init_in_t* in);
uint32_t kvllite_do_init_kvl_v3(kvllite_if3_kvl_data_t* data, const kvllite_if3_init_in_t* in);
uint32_t kvllite_do_init_tcy_v3(kvllite_if3_tcy_data_t* data, const kvllite_if3_init_in_t* in);

// Translates the caller's tuning into the set of raw_type and points the
// common record at that set.
void kvllite_if3_translate_set(kvllite_cmn_t* cmn, kvllite_if3_param_sets_t* sets, uint32_t raw_type,
                               const kvllite_if3_tuning_in_t* tuning);
