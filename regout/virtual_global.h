// Gain record of the newer family (calcdip output item 14): luma histogram,
// gamma table, 17 output points and the virtual global curve.
#pragma once

#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_kvl_fill_in_t;
struct kvllite_kvl_fill_out_t;
struct kvllite_ctrl_gain_t;

void fill_out_gain0(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in, kvllite_kvl_fill_out_t* out,
                    const kvllite_flow_info_t* flow);

// Virtual global curve with the KC gains chained in (FlowRsvLut0[3] = 1).
void get_virtiual_glb_w_kc(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in, kvllite_ctrl_gain_t* gain,
                           const kvllite_flow_info_t* flow);

// Virtual global curve sampled from the CAE uni curve.
void get_virtiual_glb(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in, kvllite_ctrl_gain_t* gain,
                      const kvllite_flow_info_t* flow);
