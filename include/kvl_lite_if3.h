/* Older interface family of vizeve_kvllite.so: the caller allocates one
 * memory block per statistics, tone or TCY instance (size and alignment from
 * the GetAllocateSize calls) and the library works only inside it.
 * Every call returns 0 on success and 1 when a pointer argument is missing
 * (for the KVL and TCY calcs also when the AE or LTM pipe pointer is missing).
 *
 * Calling order: GetAllocateSize, (host allocates), Init, any number of
 * Calc, Uninit, (host frees). Uninit releases the dump buffer that a KVL or
 * TCY calc allocated; a block that is initialised again without an Uninit in
 * between loses that buffer. */
#ifndef KVL_LITE_IF3_H
#define KVL_LITE_IF3_H

#include <stddef.h>
#include <stdint.h>

#include "kvllite_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Blocks: opaque to the host, sized by the GetAllocateSize calls. */
typedef struct kvllite_if3_kvls_data_t kvllite_if3_kvls_data_t;
typedef struct kvllite_if3_kvl_data_t kvllite_if3_kvl_data_t;
typedef struct kvllite_if3_tcy_data_t kvllite_if3_tcy_data_t;

/* Written by the size queries. */
typedef struct kvllite_alloc_size_t {
  uint32_t size;      /* bytes of the block */
  uint32_t alignment; /* bytes; the block's start must be a multiple of it */
} kvllite_alloc_size_t;

/* The tuning array holds this many 32-bit words; the calc's dump keeps all
 * of them and the translation reads words below 7170. */
#define KVLLITE_IF3_TUNING_WORDS 8192

/* The caller's tuning input: last field of the init input, first 16 bytes of
 * every calc input. */
typedef struct kvllite_if3_tuning_in_t {
  const int32_t* param_arr; /* KVLLITE_IF3_TUNING_WORDS words, or NULL for none */
  int32_t param_size;       /* an array is used only when this is at least 1 */
  int32_t param_id;         /* parameter id of the array */
} kvllite_if3_tuning_in_t;

/* raw_type 1 selects the second parameter set and controller; 0 (RGB) and
 * every other value the first. */
#define KVLLITE_IF3_RAW_TYPE_SET1 1

typedef struct kvllite_if3_init_in_t {
  uint32_t cam_id;
  uint32_t cam_type;
  uint32_t raw_type;
  uint32_t cam_view;
  const char* platform;  /* NULL or "v5": 800, "v6": 802, "v7": 900, other: 800 */
  uint64_t reserved;     /* not read */
  kvllite_msg_print_fn print;        /* NULL: the platform log */
  kvllite_msg_print_fn print_logE;   /* NULL: the platform log */
  kvllite_msg_print_fn print_logPLU; /* NULL: the platform log */
  kvllite_prop_get_fn get_prop;      /* NULL: the platform property store */
  kvllite_prop_set_fn set_prop;      /* NULL: the platform property store */
  kvllite_if3_tuning_in_t tuning;
} kvllite_if3_init_in_t;

/* ---- KVLS calc ---------------------------------------------------------- */

/* Statistics geometry of the KVLS input. Custom crop (words 10..13) is in
 * tg_width x tg_height coordinates and used when its width and height are
 * both non-zero. */
typedef struct kvllite_if3_kvls_geom_t {
  int32_t rsv0;
  int32_t rsv1;
  int32_t kvls_width;
  int32_t kvls_height;
  int32_t tg_width;
  int32_t tg_height;
  int32_t crop_window_x_width;
  int32_t crop_window_y_height;
  int32_t crop_window_x_start;
  int32_t crop_window_y_start;
  int32_t custom_crop_x_width;
  int32_t custom_crop_y_height;
  int32_t custom_crop_x_start;
  int32_t custom_crop_y_start;
} kvllite_if3_kvls_geom_t;

typedef struct kvllite_if3_kvls_in_t {
  kvllite_if3_tuning_in_t tuning;
  int32_t req_num;
  int32_t kvls_rgbbin_enable;
  int32_t raw_type;
  int32_t is_mock; /* non-zero: default settings only */
  kvllite_if3_kvls_geom_t geom;
} kvllite_if3_kvls_in_t;

#define KVLLITE_IF3_KVLS_OUT_WORDS 151
/* KVLS settings, one 32-bit word per setting. */
typedef struct kvllite_if3_kvls_out_t {
  uint32_t w[KVLLITE_IF3_KVLS_OUT_WORDS];
} kvllite_if3_kvls_out_t;

/* ---- KVL and TCY calc inputs -------------------------------------------- */

/* Nine flow words. */
typedef struct kvllite_if3_flow_in_t {
  int32_t req_num;         /* request number of the frame */
  int32_t kvl_frame_no;    /* frame number */
  int32_t is_one_shot;     /* also read as the reset request */
  int32_t raw_type;        /* KVLLITE_IF3_RAW_TYPE_SET1 selects set 1 */
  int32_t is_kvls_unavail; /* statistics-unavailable hint */
  int32_t kvls_delay;      /* statistics delay in frames */
  int32_t rsv6;
  int32_t dump_enable;     /* 1 writes the dump frame */
  int32_t is_mock;         /* 1 asks for the bypass flow with default outputs */
} kvllite_if3_flow_in_t;

/* Exposure segment: 17 words. */
#define KVLLITE_IF3_AE_WORDS 17
#define KVLLITE_IF3_AE_LV 0
#define KVLLITE_IF3_AE_AP_EV_X1000 4
#define KVLLITE_IF3_AE_NE_EV_IDX_X1000 9
#define KVLLITE_IF3_AE_SE_EV_IDX_X1000 11
#define KVLLITE_IF3_AE_FUSION_BASE 16
typedef struct kvllite_if3_ae_in_t {
  int32_t w[KVLLITE_IF3_AE_WORDS];
} kvllite_if3_ae_in_t;

/* Crop segment: 30 words; the first six are the KVL window. */
#define KVLLITE_IF3_CROP_WORDS 30
#define KVLLITE_IF3_CROP_KVL_WIDTH 0
#define KVLLITE_IF3_CROP_KVL_HEIGHT 1
#define KVLLITE_IF3_CROP_X_WIDTH 2
#define KVLLITE_IF3_CROP_Y_HEIGHT 3
#define KVLLITE_IF3_CROP_X_START 4
#define KVLLITE_IF3_CROP_Y_START 5
typedef struct kvllite_if3_crop_in_t {
  int32_t w[KVLLITE_IF3_CROP_WORDS];
} kvllite_if3_crop_in_t;

/* Statistics segment: host statistics buffers (NULL when absent). */
typedef struct kvllite_if3_stat_in_t {
  const void* kvlsho; /* global histogram: 129 u32 */
  const void* kvlso;  /* small luma map, slm_wd x slm_ht 16-bit values */
  const void* kvlsbo; /* block statistics: 40 x columns x rows bytes, one
                         40-byte record per block in rows of blk_x_num blocks;
                         only the first 9 rows and 12 columns are read */
  const void* kvlsyo; /* block luma statistics: 119 u32 (three 33-point curves
                         from word 17, three words at 116) */
  int32_t slm_wd;
  int32_t slm_ht;
  uint8_t blk_x_num;  /* 0 means 12 */
  uint8_t blk_y_num;  /* 0 means 9 */
  uint8_t rsv[6];
} kvllite_if3_stat_in_t;

/* A host pipe structure and its size in bytes. */
typedef struct kvllite_if3_pipe_in_t {
  const void* pipe;
  int32_t size;
  int32_t rsv;
} kvllite_if3_pipe_in_t;

typedef struct kvllite_if3_kvl_in_t {
  kvllite_if3_tuning_in_t tuning;
  kvllite_if3_flow_in_t flow;
  kvllite_if3_ae_in_t ae;
  kvllite_if3_crop_in_t crop;
  kvllite_if3_stat_in_t stat;
  kvllite_if3_pipe_in_t ae_pipe;
  kvllite_if3_pipe_in_t ltm_pipe;
} kvllite_if3_kvl_in_t;

typedef struct kvllite_if3_tcy_in_t {
  kvllite_if3_tuning_in_t tuning;
  kvllite_if3_flow_in_t flow;
  kvllite_if3_ae_in_t ae;
  kvllite_if3_pipe_in_t ae_pipe;
  kvllite_if3_pipe_in_t ltm_pipe;
} kvllite_if3_tcy_in_t;

/* ---- KVL and TCY calc outputs ------------------------------------------- */

/* A dump buffer handed back to the host: the size of the whole buffer
 * including its 64-byte header, and the buffer (NULL when there is none).
 * The library owns the buffer; it stays valid until the next calc or the
 * Uninit of the block. */
typedef struct kvllite_if3_dump_out_t {
  int32_t size;
  uint8_t* buf;
} kvllite_if3_dump_out_t;

/* Global tone curve as a spline of 18 control points: 55 words. */
typedef struct kvllite_gtm_spline_t {
  uint32_t w[55];
} kvllite_gtm_spline_t;

/* KVL block settings, one word per register field: 7554 words. */
typedef struct kvllite_if3_reg_t {
  uint32_t w[7554];
} kvllite_if3_reg_t;

/* Picture metadata of the frame's tone decisions: 155 words. */
typedef struct kvllite_if3_exif_t {
  uint32_t w[155];
} kvllite_if3_exif_t;

/* Gain record of the older family: the first 406 words of the newer
 * family's gain record (without the virtual global curve). */
typedef struct kvllite_if3_ctrl_gain_t {
  uint32_t gain_hdr[3];
  uint32_t glb_hist[129];
  uint32_t gain_table[256];
  uint32_t output_curve[17];
  uint32_t reserved;
} kvllite_if3_ctrl_gain_t;

#define KVLLITE_IF3_TCY_CURVE_WORDS 64

typedef struct kvllite_if3_kvl_out_t {
  kvllite_gtm_spline_t gtm_spline;
  kvllite_if3_reg_t reg;
  kvllite_if3_exif_t exif;
  kvllite_if3_ctrl_gain_t ctrl_gain;
  kvllite_if3_dump_out_t dump_buff;
} kvllite_if3_kvl_out_t;

typedef struct kvllite_if3_tcy_out_t {
  kvllite_gtm_spline_t gtm_spline;
  uint32_t tcy_crv_buf[KVLLITE_IF3_TCY_CURVE_WORDS];
  uint32_t tcy_crv_buf_copy[KVLLITE_IF3_TCY_CURVE_WORDS];
  kvllite_if3_exif_t exif;
  kvllite_if3_dump_out_t dump_buff;
} kvllite_if3_tcy_out_t;

/* ---- entry points ------------------------------------------------------- */

KVLLITE_API uint32_t kvl_lite_GetAllocateSizeKVLS(kvllite_alloc_size_t* out);
KVLLITE_API uint32_t kvl_lite_GetAllocateSizeKVL(kvllite_alloc_size_t* out);
KVLLITE_API uint32_t kvl_lite_GetAllocateSizeTCY(kvllite_alloc_size_t* out);
KVLLITE_API uint32_t kvl_lite_InitKVLS(kvllite_if3_kvls_data_t* data, const kvllite_if3_init_in_t* in);
KVLLITE_API uint32_t kvl_lite_InitKVL(kvllite_if3_kvl_data_t* data, const kvllite_if3_init_in_t* in);
KVLLITE_API uint32_t kvl_lite_InitTCY(kvllite_if3_tcy_data_t* data, const kvllite_if3_init_in_t* in);
KVLLITE_API uint32_t kvl_lite_CalcKVLS(kvllite_if3_kvls_data_t* data, kvllite_if3_kvls_in_t* in,
                                       kvllite_if3_kvls_out_t* out);
KVLLITE_API uint32_t kvl_lite_CalcKVL(kvllite_if3_kvl_data_t* data, kvllite_if3_kvl_in_t* in,
                                      kvllite_if3_kvl_out_t* out);
KVLLITE_API uint32_t kvl_lite_CalcTCY(kvllite_if3_tcy_data_t* data, kvllite_if3_tcy_in_t* in,
                                      kvllite_if3_tcy_out_t* out);
KVLLITE_API uint32_t kvl_lite_UninitKVLS(kvllite_if3_kvls_data_t* data);
KVLLITE_API uint32_t kvl_lite_UninitKVL(kvllite_if3_kvl_data_t* data);
KVLLITE_API uint32_t kvl_lite_UninitTCY(kvllite_if3_tcy_data_t* data);

/* ---- fixed layouts -------------------------------------------------------- */

#ifdef __cplusplus
#define KVLLITE_IF3_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define KVLLITE_IF3_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

KVLLITE_IF3_STATIC_ASSERT(sizeof(kvllite_alloc_size_t) == 8, "alloc size record");
KVLLITE_IF3_STATIC_ASSERT(sizeof(kvllite_if3_tuning_in_t) == 16, "tuning input");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_tuning_in_t, param_size) == 8, "tuning input");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_tuning_in_t, param_id) == 12, "tuning input");

KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_init_in_t, platform) == 16, "init input");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_init_in_t, print) == 32, "init input");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_init_in_t, set_prop) == 64, "init input");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_init_in_t, tuning) == 72, "init input");
KVLLITE_IF3_STATIC_ASSERT(sizeof(kvllite_if3_init_in_t) == 88, "init input");

KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_kvls_in_t, req_num) == 16, "KVLS input");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_kvls_in_t, is_mock) == 28, "KVLS input");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_kvls_in_t, geom) == 32, "KVLS input");
KVLLITE_IF3_STATIC_ASSERT(sizeof(kvllite_if3_kvls_out_t) == 604, "KVLS output");

KVLLITE_IF3_STATIC_ASSERT(sizeof(kvllite_if3_flow_in_t) == 36, "flow words");
KVLLITE_IF3_STATIC_ASSERT(sizeof(kvllite_if3_ae_in_t) == 68, "exposure segment");
KVLLITE_IF3_STATIC_ASSERT(sizeof(kvllite_if3_crop_in_t) == 120, "crop segment");
KVLLITE_IF3_STATIC_ASSERT(sizeof(kvllite_if3_stat_in_t) == 48, "statistics segment");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_stat_in_t, slm_wd) == 32, "statistics segment");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_stat_in_t, blk_x_num) == 40, "statistics segment");
KVLLITE_IF3_STATIC_ASSERT(sizeof(kvllite_if3_pipe_in_t) == 16, "pipe segment");

KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_kvl_in_t, flow) == 16, "KVL input");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_kvl_in_t, ae) == 52, "KVL input");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_kvl_in_t, crop) == 120, "KVL input");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_kvl_in_t, stat) == 240, "KVL input");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_kvl_in_t, ae_pipe) == 288, "KVL input");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_kvl_in_t, ltm_pipe) == 304, "KVL input");
KVLLITE_IF3_STATIC_ASSERT(sizeof(kvllite_if3_kvl_in_t) == 320, "KVL input");

KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_tcy_in_t, ae) == 52, "TCY input");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_tcy_in_t, ae_pipe) == 120, "TCY input");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_tcy_in_t, ltm_pipe) == 136, "TCY input");
KVLLITE_IF3_STATIC_ASSERT(sizeof(kvllite_if3_tcy_in_t) == 152, "TCY input");

KVLLITE_IF3_STATIC_ASSERT(sizeof(kvllite_if3_dump_out_t) == 16, "dump descriptor");
KVLLITE_IF3_STATIC_ASSERT(sizeof(kvllite_gtm_spline_t) == 220, "GTM spline");
KVLLITE_IF3_STATIC_ASSERT(sizeof(kvllite_if3_reg_t) == 30216, "register record");
KVLLITE_IF3_STATIC_ASSERT(sizeof(kvllite_if3_exif_t) == 620, "exif record");
KVLLITE_IF3_STATIC_ASSERT(sizeof(kvllite_if3_ctrl_gain_t) == 1624, "gain record");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_ctrl_gain_t, output_curve) == 1552, "gain record");

KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_kvl_out_t, reg) == 220, "KVL output");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_kvl_out_t, exif) == 30436, "KVL output");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_kvl_out_t, ctrl_gain) == 31056, "KVL output");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_kvl_out_t, dump_buff) == 32680, "KVL output");

KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_tcy_out_t, tcy_crv_buf) == 220, "TCY output");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_tcy_out_t, tcy_crv_buf_copy) == 476, "TCY output");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_tcy_out_t, exif) == 732, "TCY output");
KVLLITE_IF3_STATIC_ASSERT(offsetof(kvllite_if3_tcy_out_t, dump_buff) == 1352, "TCY output");

#undef KVLLITE_IF3_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif /* KVL_LITE_IF3_H */
