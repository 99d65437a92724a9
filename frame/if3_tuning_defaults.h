// Built-in default tuning tables of the older family: what a parameter set
// holds before the caller's tuning array is laid over it. The kc2 group and
// the common tuning block start from the same defaults as the newer family's
// (frame/tuning_defaults.h).
#pragma once

#include "core/tuning_groups.h"

extern const kvllite_aice_param_t kvllite_if3_default_param_aice;
extern const kvllite_aitm_param_t kvllite_if3_default_param_aitm;
extern const kvllite_flow_param_t kvllite_if3_default_param_flow;
extern const kvllite_local_param_t kvllite_if3_default_param_local;
extern const kvllite_face_param_t kvllite_if3_default_param_face;
extern const kvllite_gma_param_t kvllite_if3_default_param_gma;
extern const kvllite_gmanvram_param_t kvllite_if3_default_param_gmanvram;
// The global group starts all zero: no table.
