// The records of one newer-family calcdip call as a host lays them out: every
// input and output item in a guarded buffer of exactly the size the public
// header asks for, register descriptors pointing at images big enough for
// every chip, statistics and pipe items pointing at their host buffers, and a
// 4000x3000 crop. What a test's scene puts into them is the test's own. Needs
// nothing but the public header.
#pragma once

#include <array>
#include <cstdint>

#include "kvllite_if4.h"
#include "support/guarded.h"

namespace kvltest {

inline kvllite_if4_item_t guarded_item(int32_t type, guarded* g) {
  return {type, static_cast<uint32_t>(g->size()), g->ptr()};
}

// The output records of calcdip.
struct dip_out_records {
  guarded *kvlreg, *dwgreg, *racreg, *prereg, *gain, *custgain, *kvlgain, *dump, *exif, *rsv0, *rsv1;

  // Every output item, in the order a host sends them.
  std::array<kvllite_if4_item_t, 11> out_items_of_dip() const {
    return {guarded_item(KVLLITE_IF4_CALCDIP_OUT_KVLREG, kvlreg), guarded_item(KVLLITE_IF4_CALCDIP_OUT_DWGREG, dwgreg),
            guarded_item(KVLLITE_IF4_CALCDIP_OUT_RACREG, racreg), guarded_item(KVLLITE_IF4_CALCDIP_OUT_GAIN, gain),
            guarded_item(KVLLITE_IF4_CALCDIP_OUT_CUSTGAIN, custgain),
            guarded_item(KVLLITE_IF4_CALCDIP_OUT_KVLGAIN, kvlgain), guarded_item(KVLLITE_IF4_CALCDIP_OUT_DUMP, dump),
            guarded_item(KVLLITE_IF4_CALCDIP_OUT_EXIF, exif),     guarded_item(KVLLITE_IF4_CALCDIP_OUT_RSV0, rsv0),
            guarded_item(KVLLITE_IF4_CALCDIP_OUT_RSV1, rsv1),     guarded_item(KVLLITE_IF4_CALCDIP_OUT_PREREG, prereg)};
  }
};

struct dip_buffers : guarded_set, dip_out_records {
  guarded *flow, *db, *fd, *ae, *crop, *stat, *aiseg, *aepipe, *ltmpipe, *lut, *dbg0, *custom;
  guarded *kvl_img, *dwg_img, *rac_img, *pre_img, *ae_pipe, *ltm_pipe, *kvlsho, *kvlsbo, *kvlsyo, *kvlso;

  explicit dip_buffers(uint32_t layers) {
    flow = make(KVLLITE_IF4_CALCDIP_IN_FLOW_SIZE);
    db = make(KVLLITE_IF4_CALCDIP_IN_DB_SIZE);
    fd = make(KVLLITE_IF4_CALCDIP_IN_FD_SIZE);
    ae = make(KVLLITE_IF4_CALCDIP_IN_AE_SIZE);
    crop = make(KVLLITE_IF4_CALCDIP_IN_CROP_SIZE);
    stat = make(KVLLITE_IF4_CALCDIP_IN_STAT_SIZE);
    aiseg = make(KVLLITE_IF4_CALCDIP_IN_AISEG_SIZE);
    aepipe = make(KVLLITE_IF4_CALCDIP_IN_AEPIPE_SIZE);
    ltmpipe = make(KVLLITE_IF4_CALCDIP_IN_LTMPIPE_SIZE);
    lut = make(KVLLITE_IF4_CALCDIP_IN_LUT_SIZE);
    dbg0 = make(KVLLITE_IF4_CALCDIP_IN_DBG0_SIZE);
    custom = make(KVLLITE_IF4_CALCDIP_IN_CUSTOM_SIZE);
    kvlreg = make(KVLLITE_IF4_CALCDIP_OUT_KVLREG_SIZE);
    dwgreg = make(KVLLITE_IF4_CALCDIP_OUT_DWGREG_SIZE);
    racreg = make(KVLLITE_IF4_CALCDIP_OUT_RACREG_SIZE);
    prereg = make(KVLLITE_IF4_CALCDIP_OUT_PREREG_SIZE);
    gain = make(KVLLITE_IF4_CALCDIP_OUT_GAIN_SIZE);
    custgain = make(KVLLITE_IF4_CALCDIP_OUT_CUSTGAIN_SIZE);
    kvlgain = make(KVLLITE_IF4_CALCDIP_OUT_KVLGAIN_SIZE);
    dump = make(KVLLITE_IF4_CALCDIP_OUT_DUMP_SIZE);
    exif = make(KVLLITE_IF4_CALCDIP_OUT_EXIF_SIZE);
    rsv0 = make(KVLLITE_IF4_CALCDIP_OUT_RSV0_SIZE);
    rsv1 = make(KVLLITE_IF4_CALCDIP_OUT_RSV1_SIZE);
    kvl_img = make(4 * KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN);
    dwg_img = make(4 * KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_MERLIN);
    rac_img = make(4 * KVLLITE_IF4_RAC_IMAGE_MIN_WORDS_OSPREY);
    pre_img = make(4 * KVLLITE_IF4_PRE_IMAGE_MIN_WORDS_HARRIER);
    ae_pipe = make(sizeof(kvllite_ae_pipe_t));
    ltm_pipe = make(sizeof(kvllite_ltm_pipe_t));
    kvlsho = make(4 * 4096);
    kvlsbo = make(24 * 256);
    kvlsyo = make(4 * 4096);
    kvlso = make(2 * 64 * 48);

    flow->as<kvllite_if4_calc_flow_t>()->cstm_scale_num = layers;
    auto* cr = crop->as<kvllite_if4_crop_t>();
    cr->kvl_width = cr->crop_x_width = cr->p1_crop_x_width = cr->sensor_crop1_x_width = 4000;
    cr->kvl_height = cr->crop_y_height = cr->p1_crop_y_height = cr->sensor_crop1_y_height = 3000;
    auto* s = stat->as<kvllite_if4_stat_t>();
    s->kvlsho = kvlsho->as<uint32_t>();
    s->kvlso = kvlso->as<uint16_t>();
    s->kvlsbo = kvlsbo->as<uint8_t>();
    s->kvlsyo = kvlsyo->as<uint32_t>();
    s->slm_wd = 64;
    s->slm_ht = 48;
    *aepipe->as<kvllite_if4_aepipe_item_t>() = {ae_pipe->as<kvllite_ae_pipe_t>(), sizeof(kvllite_ae_pipe_t), 0};
    *ltmpipe->as<kvllite_if4_ltmpipe_item_t>() = {ltm_pipe->as<kvllite_ltm_pipe_t>(), sizeof(kvllite_ltm_pipe_t), 0};
    *kvlreg->as<kvllite_reg_out_t>() = {kvl_img->as<uint32_t>(), 0, 0};
    *dwgreg->as<kvllite_reg_out_t>() = {dwg_img->as<uint32_t>(), 0, 0};
    *racreg->as<kvllite_reg_out_t>() = {rac_img->as<uint32_t>(), 0, 0};
    *prereg->as<kvllite_reg_out_t>() = {pre_img->as<uint32_t>(), 0, 0};
  }
  dip_buffers(const dip_buffers&) = delete;

  // The input items a host sends, in its order, with or without the debug
  // item; the first count entries are the list.
  struct in_list {
    std::array<kvllite_if4_item_t, 12> items;
    uint32_t count;
  };
  in_list in_items_of_dip(bool with_dbg0) const {
    in_list l{};
    const auto add = [&l](int32_t type, guarded* g) { l.items[l.count++] = guarded_item(type, g); };
    add(KVLLITE_IF4_CALCDIP_IN_FLOW, flow);
    add(KVLLITE_IF4_CALCDIP_IN_DB, db);
    add(KVLLITE_IF4_CALCDIP_IN_FD, fd);
    add(KVLLITE_IF4_CALCDIP_IN_AE, ae);
    add(KVLLITE_IF4_CALCDIP_IN_CROP, crop);
    add(KVLLITE_IF4_CALCDIP_IN_STAT, stat);
    add(KVLLITE_IF4_CALCDIP_IN_AISEG, aiseg);
    add(KVLLITE_IF4_CALCDIP_IN_AEPIPE, aepipe);
    add(KVLLITE_IF4_CALCDIP_IN_LTMPIPE, ltmpipe);
    add(KVLLITE_IF4_CALCDIP_IN_LUT, lut);
    if (with_dbg0) add(KVLLITE_IF4_CALCDIP_IN_DBG0, dbg0);
    add(KVLLITE_IF4_CALCDIP_IN_CUSTOM, custom);
    return l;
  }
  dip_buffers& operator=(const dip_buffers&) = delete;
};

}  // namespace kvltest
