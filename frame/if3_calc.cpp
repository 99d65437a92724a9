#include "frame/if3_calc.h"

#include "frame/if3_init.h"
#include "pipeline/v3_controller.h"
#include "platform/log.h"

namespace {

constexpr int32_t KVLLITE_IF3_DUMP_ON = 1;  // flow word 7 value that writes the dump frame

void plu_property_check(kvllite_cmn_t* cmn, const char* func) {
  const kvllite_prop_info_t* info = cmn->m_kvllite_prop_info;
  const int32_t plu = info != nullptr ? info->autotesttool_enable : 0;
  const int32_t autover_luma = info != nullptr ? info->autover_luma : 0;
  if (kvllite_log_gate_open()) {
    KVL_PRINT_SLOT0("[%s][%u][%lu][%lu][%d] property check plu %d autover_luma %d\n\n", func,
                    static_cast<unsigned>(cmn->cam_id), static_cast<unsigned long>(cmn->user_id),
                    static_cast<unsigned long>(cmn->mw_req_num), __LINE__, plu, autover_luma);
  }
  if (plu == 0 && autover_luma == 0) return;
  // Pending the pass pipeline: the brightness estimate over the controller's
  // statistics record, KC curve and TPF block curves, and the automated-test
  // lines that report it, run here.
}

void set_dump_out(kvllite_if3_dump_out_t* out, const kvllite_dump_buff_t& desc) {
  out->size = desc.size;
  out->buf = desc.buf;
}

}  // namespace

uint32_t kvllite_if3_do_calc_kvls(kvllite_if3_kvls_data_t* data, kvllite_if3_kvls_in_t* in,
                                  kvllite_if3_kvls_out_t* out) {
  kvllite_cmn_t* cmn = &data->cmn;
  cmn->raw_type = static_cast<uint32_t>(in->raw_type);
  kvllite_if3_translate_set(cmn, &data->sets, cmn->raw_type, &in->tuning);
  return static_cast<uint32_t>(do_kvls_main(data, in, out));
}

uint32_t kvllite_if3_do_calc_kvl(kvllite_if3_kvl_data_t* data, kvllite_if3_kvl_in_t* in, kvllite_if3_kvl_out_t* out) {
  kvllite_cmn_t* cmn = &data->cmn;
  cmn->raw_type = static_cast<uint32_t>(in->flow.raw_type);
  const int set = kvllite_if3_set_of(cmn->raw_type);
  kvllite_if3_translate_set(cmn, &data->sets, cmn->raw_type, &in->tuning);
  const uint32_t result = kvllite_calc_control_v3(&data->ctrl[set], in, out);
  kvllite_if3_plu(data->p_cmn, &data->ctrl[set], in);
  kvllite_if3_dump_frame_kvl(data, in, out);
  return result;
}

uint32_t kvllite_if3_do_calc_tcy(kvllite_if3_tcy_data_t* data, kvllite_if3_tcy_in_t* in, kvllite_if3_tcy_out_t* out) {
  kvllite_cmn_t* cmn = &data->cmn;
  cmn->raw_type = static_cast<uint32_t>(in->flow.raw_type);
  const int set = kvllite_if3_set_of(cmn->raw_type);
  kvllite_if3_translate_set(cmn, &data->sets, cmn->raw_type, &in->tuning);
  const uint32_t result = kvllite_calc_control_v3_tcy(&data->ctrl[set], in, out);
  kvllite_if3_plu_tcy(data->p_cmn, &data->ctrl[set], in);
  kvllite_if3_dump_frame_tcy(data, in, out);
  return result;
}

void kvllite_if3_plu(kvllite_cmn_t* cmn, kvllite_v3_controller_t* ctrl, const kvllite_if3_kvl_in_t* in) {
  if (cmn == nullptr || ctrl == nullptr || in == nullptr) return;
  plu_property_check(cmn, __func__);
}

void kvllite_if3_plu_tcy(kvllite_cmn_t* cmn, kvllite_v3_controller_t* ctrl, const kvllite_if3_tcy_in_t* in) {
  if (cmn == nullptr || ctrl == nullptr || in == nullptr) return;
  plu_property_check(cmn, __func__);
}

void kvllite_if3_dump_frame_kvl(kvllite_if3_kvl_data_t* data, const kvllite_if3_kvl_in_t* in,
                                kvllite_if3_kvl_out_t* out) {
  if (in->flow.dump_enable != KVLLITE_IF3_DUMP_ON) {
    // The block keeps its buffer for a later frame; the host sees none.
    set_dump_out(&out->dump_buff, kvllite_dump_buff_t{0, nullptr});
    return;
  }
  // Pending the dump subsystem: size the block's buffer for one level-2
  // frame, write this calc's records and both controllers' records into its
  // slot. The host is shown the block's descriptor either way.
  set_dump_out(&out->dump_buff, data->dump_buff);
}

void kvllite_if3_dump_frame_tcy(kvllite_if3_tcy_data_t* data, const kvllite_if3_tcy_in_t* in,
                                kvllite_if3_tcy_out_t* out) {
  if (in->flow.dump_enable != KVLLITE_IF3_DUMP_ON) {
    set_dump_out(&out->dump_buff, kvllite_dump_buff_t{0, nullptr});
    return;
  }
  // Pending the dump subsystem, as for the KVL frame.
  set_dump_out(&out->dump_buff, data->dump_buff);
}
