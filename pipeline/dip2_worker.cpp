/*
 * Runs CAE and then the CSCE20 target when the chip id is harrier; on other chips init and calc
 * only print their banners. The two block builders turn the untyped in and out tables into typed
 * stage inputs, and they also read result slots of the out table, which is how one stage feeds the
 * next. Init prepares CAE, DWG/CG and CSCE20, while calc runs CAE and CSCE20 but not DWG/CG. The
 * dump side reads records into the work memory yet writes none.
 */
#include "pipeline/dip2_worker.h"

#include <cstddef>

#include "core/cmn.h"
#include "pipeline/flow_info.h"
#include "pipeline/worker_steps.h"
#include "platform/log.h"

namespace {

constexpr kvllite_worker_cg_layout_t kAt{offsetof(kvllite_alg4_dip2_work_t, cae),
                                         offsetof(kvllite_alg4_dip2_work_t, cae_dc),
                                         offsetof(kvllite_alg4_dip2_work_t, cg)};

bool harrier(const kvllite_cmn_t* cmn) { return cmn->m_chip_id == KVLLITE_CHIP_ID_HARRIER; }

// The CAE block carries the AE record in its AE slot: the CAE module reads it
// on one of its paths without a null test.
kvllite_cae_in_t cae_block(void** in, void** out) {
  // The DWG result comes from the out table although it is an input here. Calc does not compute
  // it, so the slot must already hold the result CAE is to use.
  return kvllite_cae_in_t{static_cast<const kvllite_prepro_metering_t*>(in[KVL_D2AI_METERING]),
                          static_cast<const kvllite_prepro_pipe_t*>(in[KVL_D2AI_PIPE]),
                          nullptr,
                          static_cast<const kvllite_prepro_stat_t*>(in[KVL_D2AI_STAT]),
                          static_cast<const kvllite_dwg_out_t*>(out[KVL_D2AO_DWG]),
                          static_cast<const kvllite_prepro_crop_t*>(in[KVL_D2AI_CROP]),
                          static_cast<const kvllite_prepro_ae_t*>(in[KVL_D2AI_AE])};
}

kvllite_csce20_in_t csce20_block(void** in, void** out) {
  // Value-initialised first, so a field of the block that is not assigned below is null or zero
  // instead of garbage.
  kvllite_csce20_in_t b{};
  b.in_stat = static_cast<const kvllite_prepro_stat_t*>(in[KVL_D2AI_STAT]);
  b.in_crop = static_cast<const kvllite_prepro_crop_t*>(in[KVL_D2AI_CROP]);
  b.in_pipe = static_cast<const kvllite_prepro_pipe_t*>(in[KVL_D2AI_PIPE]);
  b.in_metering = static_cast<const kvllite_prepro_metering_t*>(in[KVL_D2AI_METERING]);
  b.in_aiseg = static_cast<const kvllite_prepro_aiseg_t*>(in[KVL_D2AI_AISEG]);
  b.in_ae = static_cast<const kvllite_prepro_ae_t*>(in[KVL_D2AI_AE]);
  // This is the slot the CAE stage writes, so in calc CSCE20 reads the CAE result of the same
  // call.
  b.in_cae = static_cast<const kvllite_cae_out_t*>(out[KVL_D2AO_CAE]);
  b.in_dwg = static_cast<const kvllite_dwg_out_t*>(out[KVL_D2AO_DWG]);
  return b;
}

}  // namespace

void kvllite_alg4_dip2_init(kvllite_cmn_t* cmn, kvllite_alg4_dip2_work_t* w, void** in, void** out,
                            kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  if (harrier(cmn)) {
    const kvllite_cae_in_t cae_in = cae_block(in, out);
    kvllite_cae_out_block_t cae_out{static_cast<kvllite_cae_out_t*>(out[KVL_D2AO_CAE]), nullptr};
    kvllite_init_cae(cmn, &w->cae, &cae_in, &cae_out, flow);
    // The sixth input is null because slot 7 of this in table carries the AISEG record; in the
    // dip1 table the same slot number carries DBKEY. Copying the dip1 block here would cast the
    // wrong record.
    const kvllite_dwg_in_t dwg_in{static_cast<const kvllite_prepro_ae_t*>(in[KVL_D2AI_AE]),
                                  static_cast<const kvllite_prepro_pipe_t*>(in[KVL_D2AI_PIPE]),
                                  static_cast<const kvllite_prepro_metering_t*>(in[KVL_D2AI_METERING]),
                                  static_cast<const kvllite_prepro_stat_t*>(in[KVL_D2AI_STAT]),
                                  static_cast<const kvllite_prepro_crop_t*>(in[KVL_D2AI_CROP]), nullptr};
    kvllite_dwg_out_block_t dwg_out{static_cast<kvllite_dwg_out_t*>(out[KVL_D2AO_DWG])};
    kvllite_init_fwdwg(cmn, &w->cg, &dwg_in, &dwg_out, flow);
    const kvllite_csce20_in_t cs_in = csce20_block(in, out);
    kvllite_csce20_out_t cs_out{static_cast<kvllite_csce20_target_t*>(out[KVL_D2AO_CSCE20])};
    kvllite_init_csce20(cmn, &w->csce20, &cs_in, &cs_out, flow);
  }
  KVL_BANNER_END();
}

void kvllite_alg4_dip2_calc(kvllite_cmn_t* cmn, kvllite_alg4_dip2_work_t* w, void** in, void** out,
                            kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  if (harrier(cmn)) {
    const kvllite_cae_in_t cae_in = cae_block(in, out);
    kvllite_cae_out_block_t cae_out{static_cast<kvllite_cae_out_t*>(out[KVL_D2AO_CAE]), nullptr};
    // CAE must stay ahead of CSCE20: swapped, CSCE20 would work from the CAE result of an earlier
    // call.
    kvllite_calc_cae(cmn, &w->cae, &cae_in, &cae_out, flow);
    const kvllite_csce20_in_t cs_in = csce20_block(in, out);
    kvllite_csce20_out_t cs_out{static_cast<kvllite_csce20_target_t*>(out[KVL_D2AO_CSCE20])};
    kvllite_calc_csce20_target(cmn, &w->csce20, &cs_in, &cs_out, flow);
  }
  KVL_BANNER_END();
}

void kvllite_alg4_dip2_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                     kvllite_alg4_dip2_work_t* w, uint32_t frame_len) {
  kvllite_worker_read_cg_sets(__func__, frame, header, frame_len, w, kAt);
}

// Returning the position unchanged tells the caller that no bytes were used, which agrees with the
// size of 0 reported below. If records are ever written here, both functions have to change
// together.
uint8_t* kvllite_alg4_dip2_set_dump_data(uint8_t* pos, const uint8_t*, const kvllite_alg4_dip2_work_t*, uint32_t,
                                         uint32_t) {
  return pos;
}

uint32_t kvllite_alg4_dip2_get_dump_size(uint32_t, uint32_t) { return 0u; }
