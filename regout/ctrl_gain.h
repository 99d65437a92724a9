// Gain record: the log-domain KC curve, the output-curve rule and the record
// fill shared by both families.
#pragma once

#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_kc_tpf_out_t;
struct kvllite_prepro_stat_t;
struct kvllite_cae_out_t;

inline constexpr int KVLLITE_GAIN_WORDS_HEAD = 405;  // words 0..404 of both families' records
inline constexpr int KVLLITE_GAIN_W_OUTPUT_CURVE = 388;

// KC switch: configuration word 8 and KCEnable[0] both not 0.
bool kvllite_kc_switch_on(const kvllite_cmn_t* cmn);

// The 17-point log-domain KC curve of a 129-point KC curve (null or KC off:
// the identity axis). One body; fname names it in its KC-off line.
void kvllite_set_output_kc_log_as(const kvllite_cmn_t* cmn, const kvllite_kc_tpf_out_t* kc, int32_t* dst17,
                                  const char* fname);
void set_output_kc_log(const kvllite_cmn_t* cmn, const kvllite_kc_tpf_out_t* kc, int32_t* dst17);

// Output-curve rule: p from a 17-point CAE curve c and log-domain KC curve k.
void kvllite_output_curve(const int32_t* c, const int32_t* k, int32_t* p);

// Writes header, histogram and gain table (words 0..387) of a gain record.
void kvllite_ctrl_gain_head(uint32_t* gain, const kvllite_prepro_stat_t* stat);

// Fills words 0..404 of a gain record (both families' layouts share them).
void ctrl_get_gain(const kvllite_cmn_t* cmn, const int32_t* gtm_log, const kvllite_prepro_stat_t* stat,
                   const kvllite_cae_out_t* cae, uint32_t* gain);
