// Built-in default tuning tables: what a frame runs on until the tuning
// database answers. All values live in tuning_defaults.cpp.
#pragma once

#include "core/tuning_groups.h"

extern const kvllite_aice_param_t kvllite_default_param_aice;
extern const kvllite_aitm_param_t kvllite_default_param_aitm;
extern const kvllite_flow_param_t kvllite_default_param_flow;
extern const kvllite_kc2_param_t kvllite_default_param_kc2;
extern const kvllite_global_param_t kvllite_default_param_global;
extern const kvllite_local_param_t kvllite_default_param_local;
extern const kvllite_face_param_t kvllite_default_param_face;
// Initial content of the process-wide common tuning block.
extern const kvllite_common_param_t kvllite_default_common_param;
