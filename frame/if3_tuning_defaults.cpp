#include "frame/if3_tuning_defaults.h"

namespace {

// The older family's flow group: 3 in word 3, 0 everywhere else.
constexpr int kFlowDefaultWord3 = 3;

constexpr kvllite_flow_param_t make_flow_default() {
  kvllite_flow_param_t p{};
  p.w[3] = kFlowDefaultWord3;
  return p;
}

}  // namespace

// The product's tuning data for these groups is delivered with the tuning
// release and pasted here; until then the groups start from zero and the
// caller's tuning array supplies the words the modules need.
const kvllite_aice_param_t kvllite_if3_default_param_aice{};
const kvllite_aitm_param_t kvllite_if3_default_param_aitm{};
const kvllite_local_param_t kvllite_if3_default_param_local{};
const kvllite_face_param_t kvllite_if3_default_param_face{};
const kvllite_gma_param_t kvllite_if3_default_param_gma{};
const kvllite_gmanvram_param_t kvllite_if3_default_param_gmanvram{};

const kvllite_flow_param_t kvllite_if3_default_param_flow = make_flow_default();
