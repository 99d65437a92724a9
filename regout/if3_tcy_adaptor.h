// TCY curve adaptor: the 64-point TCY curve of the p1_0 pass and of the
// older family's TCY calculation.
#pragma once

#include <cstddef>
#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_kc_tpf_out_t;

inline constexpr int KVLLITE_TCY_POINTS = 64;

struct kvllite_tcy_adaptor_state_t {
  int32_t gtm_log[17];        // log-domain KC curve
  int32_t eff_glb_curve[17];  // effective global output curve
};
static_assert(sizeof(kvllite_tcy_adaptor_state_t) == 136);
static_assert(offsetof(kvllite_tcy_adaptor_state_t, eff_glb_curve) == 68);

// in: KC TPF output, CAE output; out: tcy_crv_buf (64 u32), its copy or null.
void adaptor_tcy_init(const kvllite_cmn_t* cmn, kvllite_tcy_adaptor_state_t* state, void* const* in, void* const* out,
                      const kvllite_flow_info_t* flow);
void adaptor_tcy_calc(const kvllite_cmn_t* cmn, kvllite_tcy_adaptor_state_t* state, void* const* in, void* const* out,
                      const kvllite_flow_info_t* flow);
void adaptor_tcy_action_normal(const kvllite_cmn_t* cmn, kvllite_tcy_adaptor_state_t* state, void* const* in,
                               void* const* out);
void adaptor_tcy_action_default(const kvllite_cmn_t* cmn, kvllite_tcy_adaptor_state_t* state, void* const* in,
                                void* const* out);
void tcy_set_output_kc_log(const kvllite_cmn_t* cmn, const kvllite_kc_tpf_out_t* kc, int32_t* dst17);
// The 64 TCY points (10-bit, last 1024) of the state's effective curve into
// tcy, copied into tcy2 when it is not null.
void set_output_tcy(const kvllite_cmn_t* cmn, const kvllite_tcy_adaptor_state_t* state, uint32_t* tcy, uint32_t* tcy2);
