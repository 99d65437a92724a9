// Local-contrast half of the harrier KVL image: the CSCE20 target's values
// (words 1561..9408 and word 1448). small_layer leaves the full-layer-only
// fields alone.
#pragma once

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_kvl_fill_in_t;
struct kvllite_kvl_fill_out_t;

void kvl_harrier_local_contrast(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in,
                                kvllite_kvl_fill_out_t* out, const kvllite_flow_info_t* flow, bool small_layer);
