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

/* The tuning array holds this many 32-bit words; the translation reads words
 * below 7170 and the calc's dump keeps the array. Neither reads past the
 * array's declared word count (param_size, held to this many). */
#define KVLLITE_IF3_TUNING_WORDS 8192

/* The caller's tuning input: last field of the init input, first 16 bytes of
 * every calc input. */
typedef struct kvllite_if3_tuning_in_t {
  const int32_t* param_arr; /* KVLLITE_IF3_TUNING_WORDS words, or NULL for none */
  int32_t param_size;       /* words at param_arr; an array is used only when this is at least 1 */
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
  const void* kvlso;  /* small luma map, slm_wd x slm_ht 16-bit values, at
                         most 680 x 510 (larger dimensions are taken as
                         those); only debug dumps read it */
  const void* kvlsbo; /* block statistics: 40 x columns x rows bytes, one
                         40-byte record per block in rows of blk_x_num blocks,
                         for grids of at most 12 x 9 (a larger count is taken
                         as 12 or 9, row length included); debug dumps copy
                         its first 2,592 bytes */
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

/* Global tone curve as a spline of 18 control points: 55 words, in the
 * linear 12-bit domain. */
#define KVLLITE_GTM_SPLINE_POINTS 18
typedef struct kvllite_gtm_spline_t {
  uint32_t valid;                                               /* word 0: 1 after a computed frame, 0 after a default one */
  uint32_t gtmSplineControlPointX[KVLLITE_GTM_SPLINE_POINTS];   /* words 1..18 */
  uint32_t gtmSplineControlPointY[KVLLITE_GTM_SPLINE_POINTS];   /* words 19..36 */
  uint32_t gtmSplineControlPointSLP[KVLLITE_GTM_SPLINE_POINTS]; /* words 37..54: slope of the segment ending at
                                                                   point i, Q10; entry 0 is 0 */
} kvllite_gtm_spline_t;

/* KVL block settings, one word per register field: 7554 words. Block
 * curves have 33 points of 10 bits; F0 maps are 9 rows of 12 blocks, F1
 * curves and APL values are packed f1_blk_num_x blocks per row. */
#define KVLLITE_IF3_BLK_ROWS 9
#define KVLLITE_IF3_BLK_COLS 12
#define KVLLITE_IF3_BLK_NUM (KVLLITE_IF3_BLK_ROWS * KVLLITE_IF3_BLK_COLS)
#define KVLLITE_IF3_BCE_POINTS 33
typedef struct kvllite_if3_reg_t {
  uint32_t f0_blk_num_x;                 /* word 0: 12 */
  uint32_t f0_blk_num_y;                 /* word 1: 9 */
  uint32_t f1_blk_num_x;                 /* word 2: 12, or the derived F1 column count */
  uint32_t f1_blk_num_y;                 /* word 3: 9 */
  uint32_t fixed_ctrl_a[13];             /* words 4..16 */
  uint32_t hfe_glb_curve[17];            /* words 17..33: 12-bit, points 0, 256, ..., 3840, 4095 */
  uint32_t luma_coef[3];                 /* words 34..36: R, G, B luma weights in 1/512 */
  uint32_t fixed_ctrl_b[14];             /* words 37..50 */
  uint32_t hw_gtm_curve[129];            /* words 51..179: 12-bit, points 0, 32, ..., 4064, 4095 */
  uint32_t bce_curve_f0[KVLLITE_IF3_BLK_ROWS][KVLLITE_IF3_BLK_COLS][KVLLITE_IF3_BCE_POINTS]; /* words 180..3743 */
  uint32_t bce_curve_f1[KVLLITE_IF3_BLK_NUM][KVLLITE_IF3_BCE_POINTS];                        /* words 3744..7307 */
  uint32_t fixed_ctrl_c[27];                                            /* words 7308..7334 */
  uint32_t bce_apl_f0[KVLLITE_IF3_BLK_ROWS][KVLLITE_IF3_BLK_COLS];       /* words 7335..7442: 8-bit */
  uint32_t bce_apl_f1[KVLLITE_IF3_BLK_NUM];                             /* words 7443..7550: packed like bce_curve_f1 */
  uint32_t f1_from_f0;                   /* word 7551: 1 when the F1 curves were interpolated from F0 */
  uint32_t fixed_ctrl_d[2];              /* words 7552..7553 */
} kvllite_if3_reg_t;

/* Picture metadata of the frame's tone decisions: 155 words. */
typedef struct kvllite_if3_exif_t {
  uint32_t frame_id;            /* word 0: low 32 bits of the request number */
  uint32_t chip_code;           /* word 1 */
  uint32_t build_stamp;         /* word 2 */
  uint32_t cb_ver;              /* word 3: revision number */
  uint32_t full_lv;             /* word 4: metering full LV */
  uint32_t kc_applied;          /* word 5 */
  uint32_t gtm_applied;         /* word 6 */
  uint32_t local_applied;       /* word 7 */
  uint32_t tone_bg_lnr[3];      /* words 8..10 */
  uint32_t tone_th_bg_lnr[3];   /* words 11..13 */
  uint32_t dr_idx;              /* word 14 */
  uint32_t flow_computed;       /* word 15: 1 when the frame was computed (flow 1 or 3) */
  uint32_t rsv16[18];           /* words 16..33: 0 */
  uint32_t tone_group_param_id; /* word 34: tone_groupkvllite_ParamID */
  uint32_t rsv35[12];           /* words 35..46: 0 */
  uint32_t kvl_width;           /* word 47 */
  uint32_t kvl_height;          /* word 48 */
  uint32_t crop_x_start;        /* word 49 */
  uint32_t crop_y_start;        /* word 50 */
  uint32_t crop_x_width;        /* word 51 */
  uint32_t crop_y_height;       /* word 52 */
  uint32_t dark_tone_lnr;       /* word 53 */
  uint32_t mid_tone_lnr;        /* word 54 */
  uint32_t bright_tone_lnr;     /* word 55 */
  uint32_t dark_tone_th_lnr;    /* word 56 */
  uint32_t mid_tone_th_lnr;     /* word 57 */
  uint32_t bright_tone_th_lnr;  /* word 58 */
  uint32_t dark_tone;           /* word 59 */
  uint32_t mid_tone;            /* word 60 */
  uint32_t bright_tone;         /* word 61 */
  uint32_t dark_tone_th;        /* word 62 */
  uint32_t mid_tone_th;         /* word 63 */
  uint32_t bright_tone_th;      /* word 64 */
  uint32_t tpf_target_speed;    /* word 65: non-face temporal-filter target speed */
  uint32_t rsv_lut13_0;         /* word 66: rsvLut13[0] */
  uint32_t max_x;               /* word 67: pipe max_x */
  uint32_t all_ones;            /* word 68: 0xFFFFFFFF */
  uint32_t tuning_sub_version;  /* word 69 */
  uint32_t by_y_map[27];        /* words 70..96: 108 block brightness bytes, 4 per word, low byte first */
  uint32_t rsv97[41];           /* words 97..137: 0 */
  uint32_t output_curve[17];    /* words 138..154: 17-point output curve */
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
#define KVLLITE_IF3_CHECK_WORD(T, f, w) KVLLITE_IF3_STATIC_ASSERT(offsetof(T, f) == (w) * 4, #T " word of " #f)
KVLLITE_IF3_CHECK_WORD(kvllite_gtm_spline_t, gtmSplineControlPointX, 1);
KVLLITE_IF3_CHECK_WORD(kvllite_gtm_spline_t, gtmSplineControlPointY, 19);
KVLLITE_IF3_CHECK_WORD(kvllite_gtm_spline_t, gtmSplineControlPointSLP, 37);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_reg_t, f0_blk_num_y, 1);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_reg_t, f1_blk_num_x, 2);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_reg_t, f1_blk_num_y, 3);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_reg_t, fixed_ctrl_a, 4);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_reg_t, hfe_glb_curve, 17);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_reg_t, luma_coef, 34);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_reg_t, fixed_ctrl_b, 37);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_reg_t, hw_gtm_curve, 51);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_reg_t, bce_curve_f0, 180);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_reg_t, bce_curve_f1, 3744);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_reg_t, fixed_ctrl_c, 7308);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_reg_t, bce_apl_f0, 7335);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_reg_t, bce_apl_f1, 7443);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_reg_t, f1_from_f0, 7551);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_reg_t, fixed_ctrl_d, 7552);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, full_lv, 4);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, tone_bg_lnr, 8);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, tone_th_bg_lnr, 11);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, dr_idx, 14);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, flow_computed, 15);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, tone_group_param_id, 34);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, kvl_width, 47);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, crop_x_start, 49);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, crop_x_width, 51);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, dark_tone_lnr, 53);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, dark_tone_th_lnr, 56);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, dark_tone, 59);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, dark_tone_th, 62);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, tpf_target_speed, 65);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, max_x, 67);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, all_ones, 68);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, tuning_sub_version, 69);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, by_y_map, 70);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, rsv97, 97);
KVLLITE_IF3_CHECK_WORD(kvllite_if3_exif_t, output_curve, 138);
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
