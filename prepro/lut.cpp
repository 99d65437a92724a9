#include "prepro/lut.h"

#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "kvllite_if4.h"
#include "platform/log.h"

static_assert(KVLLITE_LUT_ENTRIES == KVLLITE_PREPRO_LUT_ENTRIES);

namespace {

// The host's tables are read by their pointers and the host's lengths are
// trusted (256 entries); a missing table or end value keeps that field's last
// value instead of being read through a null pointer.
void copy_table(uint32_t dst[KVLLITE_PREPRO_LUT_ENTRIES], const uint32_t* src) {
  if (src != nullptr) std::memcpy(dst, src, KVLLITE_PREPRO_LUT_ENTRIES * sizeof(uint32_t));
}

void copy_value(uint32_t* dst, const uint32_t* src) {
  if (src != nullptr) *dst = *src;
}

void lut_calc_action_normal(const kvllite_cmn_t* cmn, const kvllite_if4_lut_t* dip_item,
                            const kvllite_lut_ptr_block_t* block, kvllite_prepro_lut_t* rec) {
  rec->prev = rec->cur;
  rec->cur.pf_target_set = 0;
  KVL_LOGC(cmn, "pf_target_set: %u\n", rec->cur.pf_target_set);

  const kvllite_lut_ptr_block_t* b = block;
  if (b == nullptr && dip_item != nullptr) b = &dip_item->tables;
  if (b == nullptr) {
    KVL_LOGC(cmn, "lut_calc_action_normal input all NULL\n");
    return;
  }
  if (b->pTGGM_LUT == nullptr) {
    KVL_LOGC(cmn, "in_lut->pTGGM_LUT NULL\n\n");
    return;
  }
  kvllite_prepro_lut_half_t* cur = &rec->cur;
  for (int32_t i = 0; i < KVLLITE_PREPRO_LUT_ENTRIES; ++i) cur->TGGM[i] = b->pTGGM_LUT[i] >> KVLLITE_TGGM_SHIFT;
  copy_value(&cur->TGGM_END_VAR, b->pTGGM_END_VAR);
  copy_table(cur->TCC, b->pTCC_LUT);
  copy_value(&cur->TCC_END_VAR, b->pTCC_END_VAR);
  // A per-frame target claimed without its table is not a valid target.
  if (b->pPF_TARGET_LUT != nullptr) {
    cur->pf_target_set = b->pf_target_set;
    copy_table(cur->pf_target, b->pPF_TARGET_LUT);
  }
  cur->PF_TARGET_END_VAR = b->PF_TARGET_END_VAR;
  KVL_LOGC(cmn, "pTGGM_LUT: %u,%u,%u,%u,%u \n\n", cur->TGGM[0], cur->TGGM[1], cur->TGGM[2], cur->TGGM[3],
           cur->TGGM[4]);
  KVL_LOGC(cmn, "TGGM_END_VAR: %u \n\n", cur->TGGM_END_VAR);
}

}  // namespace

void kvllite_if4_lut_init(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/,
                          kvllite_flow_info_t* /*flow*/) {}

void kvllite_if4_lut_calc(kvllite_cmn_t* cmn, void* /*state*/, void** in, void** out, kvllite_flow_info_t* flow) {
  if (flow == nullptr) return;
  const uint32_t f = flow->flow_enum;
  if (f != KVLLITE_FLOW_NORMAL && f != KVLLITE_FLOW_RESET && f != KVLLITE_FLOW_REUSE) return;
  auto* rec = out != nullptr ? static_cast<kvllite_prepro_lut_t*>(out[0]) : nullptr;
  if (rec == nullptr) {
    KVL_LOGC(cmn, "missing LUT record, tables unchanged\n");
    return;
  }
  lut_calc_action_normal(cmn, in != nullptr ? static_cast<const kvllite_if4_lut_t*>(in[0]) : nullptr,
                         in != nullptr ? static_cast<const kvllite_lut_ptr_block_t*>(in[1]) : nullptr, rec);
}
