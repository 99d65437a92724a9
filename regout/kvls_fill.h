// KVLS statistics-block register fill of the newer family (traw0
// postprocessing): the KVLS image and the host's itune crop record.
#pragma once

#include <cstdint>

#include "kvllite_if4.h"

struct kvllite_cmn_t;
struct kvllite_if4_kvls_crop_t;
struct kvllite_if4_traw_flow_t;
struct kvllite_reg_out_t;
struct kvllite_if4_traw_itune_out_t;

inline constexpr uint32_t KVLLITE_KVLS_IMAGE_WORDS = 113u;  // words the fill may touch
// The host buffer the contract asks for holds every word the fill writes.
static_assert(KVLLITE_KVLS_IMAGE_WORDS == KVLLITE_IF4_KVLS_IMAGE_MIN_WORDS);

// Input record: {traw input item 3, the statistics crop; traw input item 0}.
struct kvllite_kvls_in_t {
  const kvllite_if4_kvls_crop_t* in_crop;
  const kvllite_if4_traw_flow_t* in_flow;
};
static_assert(sizeof(kvllite_kvls_in_t) == 16);

// Output record: {traw output item 4, the image; traw output item 7, the
// holder of the itune record address}.
struct kvllite_kvls_out_t {
  kvllite_reg_out_t* out_reg;
  kvllite_if4_traw_itune_out_t* out_itune;
};
static_assert(sizeof(kvllite_kvls_out_t) == 16);

// The stage state is not used.
void kvllite_if4_kvls_calc(const kvllite_cmn_t* cmn, void* state, const kvllite_kvls_in_t* in,
                           kvllite_kvls_out_t* out);

// Stage init: no action.
void kvllite_if4_kvls_init();
