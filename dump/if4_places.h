// The places of a newer-family camera that its passes and its dump frames
// work on: the common record, the tuning groups and configuration in use,
// the copies of all input and output items, the dump buffers and the pass
// controllers with their record pointer tables. The dump frames write and
// restore exactly these; the handle (frame/handle.h) adds to them the pool
// identity, the camera-switch links, the calc lock and the camera's copies
// of the process-wide tuning blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cmn.h"
#include "core/dump_header.h"
#include "core/tuning_groups.h"
#include "kvllite_if4.h"
#include "pipeline/controller_blocks.h"
#include "platform/config.h"

// Record pointer table sizes of the pass controllers (input / output).
inline constexpr int KVLLITE_DIP0_IN_NUM = 12;
inline constexpr int KVLLITE_DIP0_OUT_NUM = 10;
inline constexpr int KVLLITE_DIP1_IN_NUM = 8;
inline constexpr int KVLLITE_DIP1_OUT_NUM = 3;
inline constexpr int KVLLITE_DIP2_IN_NUM = 9;
inline constexpr int KVLLITE_DIP2_OUT_NUM = 3;
inline constexpr int KVLLITE_DIP3_IN_NUM = 12;
inline constexpr int KVLLITE_DIP3_OUT_NUM = 10;
inline constexpr int KVLLITE_TRAW0_IN_NUM = 5;
inline constexpr int KVLLITE_TRAW0_OUT_NUM = 5;
inline constexpr int KVLLITE_TRAW1_IN_NUM = 1;
inline constexpr int KVLLITE_TRAW1_OUT_NUM = 1;
inline constexpr int KVLLITE_P1_0_IN_NUM = 6;
inline constexpr int KVLLITE_P1_0_OUT_NUM = 1;

struct kvllite_if4_places_t {
  kvllite_cmn_t cmn;

  // Tuning parameter groups, in the order of the common record's pointers.
  kvllite_aice_param_t param_aice;
  kvllite_aitm_param_t param_aitm;
  kvllite_flow_param_t param_flow;
  kvllite_kc2_param_t param_kc2;
  kvllite_global_param_t param_global;
  kvllite_local_param_t param_local;
  kvllite_face_param_t param_face;
  kvllite_gma_param_t param_gma;
  kvllite_gmanvram_param_t param_gmanvram;

  kvllite_prop_info_t kvllite_prop_info;

  // kvllite_if4_calcdip input places.
  kvllite_if4_calc_flow_t calcdip_in_flow;
  kvllite_db_key_t calcdip_in_db;
  kvllite_if4_fd_t calcdip_in_fd;
  kvllite_if4_ae_t calcdip_in_ae;
  kvllite_if4_crop_t calcdip_in_crop;
  kvllite_if4_stat_t calcdip_in_stat;
  kvllite_if4_aiseg_t calcdip_in_aiseg;
  kvllite_if4_aepipe_item_t calcdip_in_aepipe;
  kvllite_if4_ltmpipe_item_t calcdip_in_ltmpipe;
  kvllite_if4_lut_t calcdip_in_lut;
  kvllite_if4_dbg0_t calcdip_in_dbg0;
  kvllite_if4_custom_t calcdip_in_custom;

  // kvllite_if4_calcdip output places (items 19, 11, 12, 13, 21, 14, 15, 16,
  // 17, 18, 20).
  kvllite_if4_calcdip_rsv0_t calcdip_out_rsv0;
  kvllite_reg_out_t calcdip_out_kvlreg;
  kvllite_reg_out_t calcdip_out_dwgreg;
  kvllite_reg_out_t calcdip_out_racreg;
  kvllite_reg_out_t calcdip_out_prereg;
  kvllite_ctrl_gain_t calcdip_out_gain;
  kvllite_cust_gain_t calcdip_out_custgain;
  uint32_t calcdip_out_kvlgain;
  kvllite_dump_buff_t calcdip_out_dump;  // same layout as kvllite_if4_dump_buff_t
  kvllite_if4_exif_t calcdip_out_exif;
  kvllite_if4_calcdip_rsv1_t calcdip_out_rsv1;

  // Init items, shared by the three inits.
  kvllite_if4_init_flow_t init_in_flow;
  kvllite_if4_init_db_t init_in_db;
  kvllite_if4_init_function_t init_in_function;

  // kvllite_if4_calctraw places: flow, item 2, item 1, item 4, item 3, out 4,
  // out 5, out 7, out 6.
  kvllite_if4_traw_flow_t calctraw_in_flow;
  kvllite_if4_fd_t calctraw_in_fd;
  kvllite_db_key_t calctraw_in_db;
  kvllite_if4_crop_t calctraw_in_crop2;
  kvllite_if4_kvls_crop_t calctraw_in_crop;
  kvllite_reg_out_t calctraw_out_kvlsreg;
  kvllite_reg_out_t calctraw_out_smprereg;
  kvllite_if4_traw_itune_out_t calctraw_out_itune_crop;
  kvllite_if4_traw0_out_t calctraw_out_traw0;

  // kvllite_if4_calcp1 places: flow, DB, AE, AEPIPE, LTMPIPE, LUT, out 5.
  kvllite_if4_p1_flow_t calcp1_in_flow;
  kvllite_db_key_t calcp1_in_db;
  kvllite_if4_ae_t calcp1_in_ae;
  kvllite_if4_aepipe_item_t calcp1_in_aepipe;
  kvllite_if4_ltmpipe_item_t calcp1_in_ltmpipe;
  kvllite_lut_ptr_block_t calcp1_in_lut;
  kvllite_if4_p1_out_t calcp1_out_p1_0;

  // Dump buffers of the dip passes: one-slot RPX buffers and ALGODATA rings.
  kvllite_dump_buff_t rpx_dump_aice;
  kvllite_dump_buff_t rpx_dump_aitm;
  kvllite_dump_buff_t rpx_dump_kvl;
  kvllite_dump_buff_t algodata_dump_kvl;
  kvllite_dump_buff_t algodata_dump_kvl_dc;
  kvllite_dump_buff_t algodata_dump_aitm;
  kvllite_dump_buff_t algodata_dump_aitm_dc;

  // Pass controllers with the record pointer tables the inits wire.
  kvllite_if4_dip0_controller_t* p_dip0_ctrl;
  void* dip0_in[KVLLITE_DIP0_IN_NUM];
  void* dip0_out[KVLLITE_DIP0_OUT_NUM];
  kvllite_if4_dip1_controller_t* p_dip1_ctrl;
  void* dip1_in[KVLLITE_DIP1_IN_NUM];
  void* dip1_out[KVLLITE_DIP1_OUT_NUM];
  kvllite_if4_dip2_controller_t* p_dip2_ctrl;
  void* dip2_in[KVLLITE_DIP2_IN_NUM];
  void* dip2_out[KVLLITE_DIP2_OUT_NUM];
  kvllite_if4_dip3_controller_t* p_dip3_ctrl;
  void* dip3_in[KVLLITE_DIP3_IN_NUM];
  void* dip3_out[KVLLITE_DIP3_OUT_NUM];
  kvllite_if4_traw0_controller_t traw0_ctrl;
  void* traw0_in[KVLLITE_TRAW0_IN_NUM];
  void* traw0_out[KVLLITE_TRAW0_OUT_NUM];
  kvllite_if4_traw1_controller_t traw1_ctrl;
  void* traw1_in[KVLLITE_TRAW1_IN_NUM];
  void* traw1_out[KVLLITE_TRAW1_OUT_NUM];
  kvllite_if4_p1_0_controller_t* p_p1_ctrl;
  void* p1_0_in[KVLLITE_P1_0_IN_NUM];
  void* p1_0_out[KVLLITE_P1_0_OUT_NUM];

  // Serial number of the last dump file written from each ALGODATA ring
  // (KVL, KVL dc, AITM, AITM dc); written by the dump-file writer while it
  // holds this handle's calc or delete, zero in a fresh handle.
  uint32_t dump_file_serial[4];
};

static_assert(sizeof(kvllite_dump_buff_t) == sizeof(kvllite_if4_dump_buff_t));
static_assert(offsetof(kvllite_dump_buff_t, buf) == offsetof(kvllite_if4_dump_buff_t, buf));
