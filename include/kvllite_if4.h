/* Newer interface family of vizeve_kvllite.so: per-camera handles owned by the
 * library, inputs and outputs passed as typed item lists.
 *
 * Host contract: every item is copied into a place of its own inside the
 * camera's handle, and a place keeps its last value until the item is sent
 * again (inputs and outputs alike). Buffers passed by pointer inside items
 * (statistics, register images, dump buffers) must stay valid until they are
 * replaced by a later item or until the camera's delete calls.
 *
 * The record layouts below are the host interface of a 64-bit Arm target:
 * sizes and offsets are checked for 64-bit pointers only.
 *
 * Register buffers. Each register-buffer descriptor (calcdip outputs 11, 12,
 * 13 and 21, calctraw outputs 4 and 5, calcp1 output 5) points at an image of
 * u32 words that the library writes in place and, for debug dumps, reads
 * back. The buffer must hold at least the words below for the chip the
 * camera was initialised with: the larger of the highest word a fill writes
 * + 1 and what a dump frame's register-content record reads (those records
 * exist on osprey, and on an unset chip, with platform "v6").
 *
 *   image (item)          kestrel  merlin  harrier  osprey
 *   KVL (dip 11)             1365    9409     9409    8130
 *   DWG (dip 12)              337     381      381     347
 *   RAC (dip 13)               13      13       13      19
 *   pre-block (dip 21)          2       2      644      11
 *   KVLS (traw 4)             113     113      113     113
 *   SMPRE (traw 5)             67      67       67      67
 *   TCY (p1 5)                 32      32       32      32
 *
 * Statistics, tables and maps (input items STAT, LUT and AISEG). Each
 * buffer must hold at least what the library reads of it:
 *   kvlsho     129 u32 (the global histogram).
 *   kvlsbo     24 x blk_x_num x blk_y_num bytes, one 24-byte record per block
 *              in rows of blk_x_num blocks, for grids of at most 12 x 9; a
 *              larger count is taken as 12 columns or 9 rows (row length
 *              included, with a warning line), and nothing is read when
 *              either count is 0. Debug dumps copy the first
 *              24 x 12 x 9 = 2,592 bytes, so with dumps on the buffer holds
 *              at least that.
 *   kvlsyo     71 u32 (three 17-point curves from word 17, three words at 68).
 *   kvlso      slm_wd x slm_ht u16 in rows of slm_wd samples, for maps of at
 *              most 680 x 510; a larger dimension is taken as 680 or 510
 *              (with a warning line).
 *   rsv48      2,040 bytes (copied into debug dumps).
 *   csmcsd2o_yuv_statistics
 *              10 u32: the first ten words are logged, and debug dumps copy
 *              the first 8 bytes.
 *   traw_apl   one u64 (logged).
 *   yuv_ai_in  10 bytes: the first ten are logged, whatever
 *              yuv_ai_in_size_w and yuv_ai_in_size_h declare.
 *   LUT        each table pointer 256 u32; each end-value pointer
 *              (pTGGM_END_VAR, p_end_rsv40, p_end_rsv48, pTCC_END_VAR) one u32.
 *   labelmap   ai_map_width x ai_map_height bytes in rows of ai_map_width.
 *   cvmap_p    ai_map_width x ai_map_height bytes (copied into debug dumps).
 *              Neither map has an upper size: every read stays inside the
 *              declared map, and debug dumps copy at most the first 409,600
 *              bytes of each.
 * kvlso, labelmap and cvmap_p are held by address across frames: they stay
 * valid until the host sends another STAT or AISEG item naming other
 * buffers, or until the camera is deleted (another camera taking over after
 * a camera switch may read the previous camera's kvlso meanwhile).
 *
 * Dump buffer. Output item 17 hands back a buffer that the library owns; it
 * stays valid until the next kvllite_if4_calcdip or kvllite_if4_deletedip of
 * the same camera, which may replace or free it. */
#ifndef KVLLITE_IF4_H
#define KVLLITE_IF4_H

#include <stddef.h>
#include <stdint.h>

#include "kvllite_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Layout checks that hold in C and C++ alike. */
#ifdef __cplusplus
#define KVLLITE_IF4_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define KVLLITE_IF4_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Records that carry pointers have their fixed layout only with 64-bit
 * pointers; their checks are skipped elsewhere. */
#if UINTPTR_MAX == UINT64_MAX
#define KVLLITE_IF4_PTR64 1
#else
#define KVLLITE_IF4_PTR64 0
#endif

/* One input or output of a call. */
typedef struct kvllite_if4_item_t {
  int32_t type;  /* item type of the call */
  uint32_t size; /* bytes the host provides at ptr */
  void* ptr;     /* the host's record */
} kvllite_if4_item_t;

typedef struct kvllite_if4_item_list_t {
  uint32_t count;
  kvllite_if4_item_t* items;
} kvllite_if4_item_list_t;

/* ==== item types and expected sizes ======================================
 * An item shorter or longer than its expected size is still taken: the
 * shorter of the two sizes is copied, and the rest of the place keeps what it
 * held. An item of a record with pointer fields (init flow, db and function;
 * STAT, AISEG, AEPIPE, LTMPIPE and LUT; the register, dump, itune and TCY
 * descriptors) whose size ends before the end of the record's last pointer
 * field is refused whole: its place keeps what it held, in both directions. */

/* ---- init items (the same three for initdip, inittraw and initp1) ------- */
#define KVLLITE_IF4_INIT_IN_FLOW_SIZE 16u
#define KVLLITE_IF4_INIT_IN_DB_SIZE 16u
#define KVLLITE_IF4_INIT_IN_FUNCTION_SIZE 32u

typedef enum kvllite_if4_initdip_in_type_t {
  KVLLITE_IF4_INITDIP_IN_FLOW = 0,
  KVLLITE_IF4_INITDIP_IN_DB = 1,
  KVLLITE_IF4_INITDIP_IN_FUNCTION = 2
} kvllite_if4_initdip_in_type_t;
#define KVLLITE_IF4_INITDIP_IN_FLOW_SIZE KVLLITE_IF4_INIT_IN_FLOW_SIZE
#define KVLLITE_IF4_INITDIP_IN_DB_SIZE KVLLITE_IF4_INIT_IN_DB_SIZE
#define KVLLITE_IF4_INITDIP_IN_FUNCTION_SIZE KVLLITE_IF4_INIT_IN_FUNCTION_SIZE

typedef enum kvllite_if4_inittraw_in_type_t {
  KVLLITE_IF4_INITTRAW_IN_FLOW = 0,
  KVLLITE_IF4_INITTRAW_IN_DB = 1,
  KVLLITE_IF4_INITTRAW_IN_FUNCTION = 2
} kvllite_if4_inittraw_in_type_t;
#define KVLLITE_IF4_INITTRAW_IN_FLOW_SIZE KVLLITE_IF4_INIT_IN_FLOW_SIZE
#define KVLLITE_IF4_INITTRAW_IN_DB_SIZE KVLLITE_IF4_INIT_IN_DB_SIZE
#define KVLLITE_IF4_INITTRAW_IN_FUNCTION_SIZE KVLLITE_IF4_INIT_IN_FUNCTION_SIZE

typedef enum kvllite_if4_initp1_in_type_t {
  KVLLITE_IF4_INITP1_IN_FLOW = 0,
  KVLLITE_IF4_INITP1_IN_DB = 1,
  KVLLITE_IF4_INITP1_IN_FUNCTION = 2
} kvllite_if4_initp1_in_type_t;
#define KVLLITE_IF4_INITP1_IN_FLOW_SIZE KVLLITE_IF4_INIT_IN_FLOW_SIZE
#define KVLLITE_IF4_INITP1_IN_DB_SIZE KVLLITE_IF4_INIT_IN_DB_SIZE
#define KVLLITE_IF4_INITP1_IN_FUNCTION_SIZE KVLLITE_IF4_INIT_IN_FUNCTION_SIZE

/* ---- calcdip ------------------------------------------------------------ */
/* Input types are 0..10 and 22; 11..21 are the output types. */
typedef enum kvllite_if4_calcdip_in_type_t {
  KVLLITE_IF4_CALCDIP_IN_FLOW = 0,
  KVLLITE_IF4_CALCDIP_IN_DB = 1,
  KVLLITE_IF4_CALCDIP_IN_FD = 2,
  KVLLITE_IF4_CALCDIP_IN_AE = 3,
  KVLLITE_IF4_CALCDIP_IN_CROP = 4,
  KVLLITE_IF4_CALCDIP_IN_STAT = 5,
  KVLLITE_IF4_CALCDIP_IN_AISEG = 6,
  KVLLITE_IF4_CALCDIP_IN_AEPIPE = 7,
  KVLLITE_IF4_CALCDIP_IN_LTMPIPE = 8,
  KVLLITE_IF4_CALCDIP_IN_LUT = 9,
  KVLLITE_IF4_CALCDIP_IN_DBG0 = 10,
  KVLLITE_IF4_CALCDIP_IN_CUSTOM = 22
} kvllite_if4_calcdip_in_type_t;

#define KVLLITE_IF4_CALCDIP_IN_FLOW_SIZE 176u
#define KVLLITE_IF4_CALCDIP_IN_DB_SIZE 76u
#define KVLLITE_IF4_CALCDIP_IN_FD_SIZE 1988u
#define KVLLITE_IF4_CALCDIP_IN_AE_SIZE 904u
#define KVLLITE_IF4_CALCDIP_IN_CROP_SIZE 164u
#define KVLLITE_IF4_CALCDIP_IN_STAT_SIZE 96u
#define KVLLITE_IF4_CALCDIP_IN_AISEG_SIZE 1640u
#define KVLLITE_IF4_CALCDIP_IN_AEPIPE_SIZE 16u
#define KVLLITE_IF4_CALCDIP_IN_LTMPIPE_SIZE 16u
#define KVLLITE_IF4_CALCDIP_IN_LUT_SIZE 1152u
#define KVLLITE_IF4_CALCDIP_IN_DBG0_SIZE 24u
#define KVLLITE_IF4_CALCDIP_IN_CUSTOM_SIZE 2080u

/* Register-buffer descriptors (11, 12, 13, 21) and RSV1 (20) are read from
 * the output list before the passes; 11..19 and 21 are copied back after. */
typedef enum kvllite_if4_calcdip_out_type_t {
  KVLLITE_IF4_CALCDIP_OUT_KVLREG = 11,
  KVLLITE_IF4_CALCDIP_OUT_DWGREG = 12,
  KVLLITE_IF4_CALCDIP_OUT_RACREG = 13,
  KVLLITE_IF4_CALCDIP_OUT_GAIN = 14,
  KVLLITE_IF4_CALCDIP_OUT_CUSTGAIN = 15,
  KVLLITE_IF4_CALCDIP_OUT_KVLGAIN = 16,
  KVLLITE_IF4_CALCDIP_OUT_DUMP = 17,
  KVLLITE_IF4_CALCDIP_OUT_EXIF = 18,
  KVLLITE_IF4_CALCDIP_OUT_RSV0 = 19,
  KVLLITE_IF4_CALCDIP_OUT_RSV1 = 20,
  KVLLITE_IF4_CALCDIP_OUT_PREREG = 21
} kvllite_if4_calcdip_out_type_t;

#define KVLLITE_IF4_CALCDIP_OUT_KVLREG_SIZE 16u
#define KVLLITE_IF4_CALCDIP_OUT_DWGREG_SIZE 16u
#define KVLLITE_IF4_CALCDIP_OUT_RACREG_SIZE 16u
#define KVLLITE_IF4_CALCDIP_OUT_GAIN_SIZE 3676u
#define KVLLITE_IF4_CALCDIP_OUT_CUSTGAIN_SIZE 8u
#define KVLLITE_IF4_CALCDIP_OUT_KVLGAIN_SIZE 4u
#define KVLLITE_IF4_CALCDIP_OUT_DUMP_SIZE 16u
#define KVLLITE_IF4_CALCDIP_OUT_EXIF_SIZE 1296u
#define KVLLITE_IF4_CALCDIP_OUT_RSV0_SIZE 16236u
#define KVLLITE_IF4_CALCDIP_OUT_RSV1_SIZE 8u
#define KVLLITE_IF4_CALCDIP_OUT_PREREG_SIZE 16u

/* ---- calctraw ----------------------------------------------------------- */
typedef enum kvllite_if4_calctraw_in_type_t {
  KVLLITE_IF4_CALCTRAW_IN_FLOW = 0,  /* kvllite_if4_traw_flow_t */
  KVLLITE_IF4_CALCTRAW_IN_DB = 1,    /* kvllite_db_key_t, the traw family's key */
  KVLLITE_IF4_CALCTRAW_IN_FD = 2,    /* kvllite_if4_fd_t */
  KVLLITE_IF4_CALCTRAW_IN_CROP = 3,  /* kvllite_if4_kvls_crop_t, read by the KVLS fill */
  KVLLITE_IF4_CALCTRAW_IN_CROP2 = 4  /* second record of the crop record's size (kvllite_if4_crop_t) */
} kvllite_if4_calctraw_in_type_t;

#define KVLLITE_IF4_CALCTRAW_IN_FLOW_SIZE 32u
#define KVLLITE_IF4_CALCTRAW_IN_DB_SIZE 76u
#define KVLLITE_IF4_CALCTRAW_IN_FD_SIZE 1988u
#define KVLLITE_IF4_CALCTRAW_IN_CROP_SIZE 164u
#define KVLLITE_IF4_CALCTRAW_IN_CROP2_SIZE 164u

typedef enum kvllite_if4_calctraw_out_type_t {
  KVLLITE_IF4_CALCTRAW_OUT_KVLSREG = 4,  /* kvllite_reg_out_t of the KVLS image: runs traw0 */
  KVLLITE_IF4_CALCTRAW_OUT_SMPREREG = 5, /* kvllite_reg_out_t of the SMPRE image: runs traw1 */
  KVLLITE_IF4_CALCTRAW_OUT_TRAW0 = 6,    /* kvllite_if4_traw0_out_t */
  KVLLITE_IF4_CALCTRAW_OUT_ITUNE = 7     /* kvllite_if4_traw_itune_out_t */
} kvllite_if4_calctraw_out_type_t;

#define KVLLITE_IF4_CALCTRAW_OUT_KVLSREG_SIZE 16u
#define KVLLITE_IF4_CALCTRAW_OUT_SMPREREG_SIZE 16u
#define KVLLITE_IF4_CALCTRAW_OUT_TRAW0_SIZE 8u
#define KVLLITE_IF4_CALCTRAW_OUT_ITUNE_SIZE 8u

/* ---- calcp1 ------------------------------------------------------------- */
/* Type 5 is not an input of this call. */
typedef enum kvllite_if4_calcp1_in_type_t {
  KVLLITE_IF4_CALCP1_IN_FLOW = 0,
  KVLLITE_IF4_CALCP1_IN_DB = 1,
  KVLLITE_IF4_CALCP1_IN_AE = 2,
  KVLLITE_IF4_CALCP1_IN_AEPIPE = 3,
  KVLLITE_IF4_CALCP1_IN_LTMPIPE = 4,
  KVLLITE_IF4_CALCP1_IN_LUT = 6
} kvllite_if4_calcp1_in_type_t;

#define KVLLITE_IF4_CALCP1_IN_FLOW_SIZE 56u
#define KVLLITE_IF4_CALCP1_IN_DB_SIZE 76u
#define KVLLITE_IF4_CALCP1_IN_AE_SIZE 904u
#define KVLLITE_IF4_CALCP1_IN_AEPIPE_SIZE 16u
#define KVLLITE_IF4_CALCP1_IN_LTMPIPE_SIZE 16u
#define KVLLITE_IF4_CALCP1_IN_LUT_SIZE 88u

typedef enum kvllite_if4_calcp1_out_type_t {
  KVLLITE_IF4_CALCP1_OUT_TCYREG = 5 /* kvllite_if4_p1_out_t */
} kvllite_if4_calcp1_out_type_t;

#define KVLLITE_IF4_CALCP1_OUT_TCYREG_SIZE 8u

/* ==== init records ======================================================= */

/* Which platform and chip the camera runs on. */
typedef struct kvllite_if4_init_flow_t {
  const char* platform; /* "v5", "v6" or "v7"; anything else (or null) is taken as v5 */
  uint32_t chip_id;     /* one of KVLLITE_CHIP_ID_*; 0 behaves as an unknown chip */
  uint32_t load_type;   /* how the host loaded the library; taken by the dip init only */
} kvllite_if4_init_flow_t;

/* The two texts that open the camera's tuning database; passed on as given. */
typedef struct kvllite_if4_init_db_t {
  const char* db_text0;
  const char* db_text1;
} kvllite_if4_init_db_t;

/* The host's print and property services; any of them may be null, in which
 * case the library keeps its built-in one. */
typedef struct kvllite_if4_init_function_t {
  kvllite_print_fn logd;         /* debug print */
  kvllite_print_fn logi;         /* info print; chosen by vendor.debug.tone.log.enable = 2 */
  kvllite_prop_get_fn get_prop;  /* read a system property */
  kvllite_prop_set_fn set_prop;  /* write a system property */
} kvllite_if4_init_function_t;

/* ==== scenario key ======================================================= */

/* The scenario that selects the tuning parameters. When words 0..17 are all
 * zero and param_id is not, the tuning is looked up by param_id instead. */
typedef struct kvllite_db_key_t {
  uint32_t db_ActionIDTone;         /* word 0 */
  uint32_t db_AppIDTone;            /* word 1 */
  uint32_t db_CustomIDTone;         /* word 2 */
  uint32_t db_CustomFeatureIDTone;  /* word 3 */
  uint32_t db_FeatureIDTone;        /* word 4 */
  uint32_t db_FlashIDTone;          /* word 5 */
  uint32_t flashDevice;             /* word 6 */
  uint32_t db_ProjectIDTone;        /* word 7 */
  uint32_t db_SensorIDTone;         /* word 8 */
  uint32_t db_SensorFeatureIDTone;  /* word 9 */
  uint32_t db_SensorModeIDTone;     /* word 10 */
  uint32_t YUVSize;                 /* word 11 */
  uint32_t zoom;                    /* word 12 */
  uint32_t db_StandardIDTone;       /* word 13 */
  uint32_t stage;                   /* word 14 */
  uint32_t db_CameraModuleIDTone;   /* word 15 */
  uint32_t db_FPSIDTone;            /* word 16 */
  uint32_t db_CustomFeature2IDTone; /* word 17 */
  uint32_t param_id;                /* word 18 */
} kvllite_db_key_t;

#define KVLLITE_DB_KEY_WORDS 19u

/* ==== calcdip input records ============================================== */

/* Per-call switches of a dip call: request number, scale layer and the
 * features of the frame. Words without a name are passed on unread. */
typedef struct kvllite_if4_calc_flow_t {
  uint64_t mw_req_num;           /* 0: request number of the frame */
  uint32_t mock_mode_enable;     /* 8 */
  uint32_t rsv12;                /* 12 */
  uint32_t frame_no;             /* 16: 0 marks a first frame */
  uint32_t rsv20;                /* 20 */
  uint32_t is_capture;           /* 24 */
  uint32_t is_one_shot;          /* 28 */
  uint32_t flash_status;         /* 32 */
  uint32_t flash_stt_status;     /* 36 */
  uint32_t flash_restore;        /* 40 */
  uint32_t is_bypass_ltm;        /* 44 */
  uint32_t capture_intent;       /* 48: 2 means capture */
  uint32_t stat_delay;           /* 52: frames between the statistics and the AE result */
  uint32_t lensblur_enable;      /* 56 */
  uint32_t rsv60[3];             /* 60..71 */
  uint32_t dump_enable;          /* 72: non-zero asks for the RPX dump of this call */
  uint32_t exif_enable;          /* 76 */
  uint32_t aitm_enable;          /* 80 */
  uint32_t aice_enable;          /* 84 */
  uint32_t cstm_scale_index;     /* 88: scale layer of this call, 0 = full size */
  uint32_t cstm_scale_num;       /* 92: scale layers of the frame */
  uint32_t aiseg_islocal;        /* 96 */
  uint32_t aiseg_mapstatus;      /* 100: non-zero when the segmentation maps are valid */
  uint32_t aiclr_disable;        /* 104 */
  uint32_t is_display_group;     /* 108 */
  uint32_t is_display;           /* 112 */
  uint32_t csee_disable;         /* 116 */
  uint32_t flash_duty;           /* 120 */
  uint32_t flash_dutyLt;         /* 124 */
  uint32_t cstm_enable;          /* 128 */
  uint32_t csce_enable;          /* 132 */
  uint32_t rsv136[2];            /* 136..143 */
  uint32_t host_word36;          /* 144: passed on with the three words after it */
  uint32_t vglb_enable;          /* 148: virtual global curve wanted in the gain record */
  uint32_t vglb_gamma_out;       /* 152: virtual global curve in the gamma domain */
  uint32_t vglb_point_num;       /* 156: points of the virtual global curve */
  uint32_t host_word40;          /* 160: passed on */
  uint8_t no_subsample;          /* 164: non-zero keeps the frame from being treated as subsampled */
  uint8_t rsv165[3];             /* 165..167 */
  uint32_t is_duty_valid;        /* 168 */
  uint32_t rsv172;               /* 172 */
} kvllite_if4_calc_flow_t;

/* Face detection result: 33 per-face arrays of 15 entries after two words.
 * Arrays without a name are passed on unread. */
#define KVLLITE_IF4_FD_MAX_FACES 15
typedef struct kvllite_if4_fd_t {
  int32_t fd_mag;                                /* 0 */
  int32_t face_num;                              /* 4: faces in the arrays */
  int32_t rsv8[5][KVLLITE_IF4_FD_MAX_FACES];     /* 8..307 */
  int32_t left[KVLLITE_IF4_FD_MAX_FACES];        /* 308: smoothed face boxes */
  int32_t top[KVLLITE_IF4_FD_MAX_FACES];         /* 368 */
  int32_t right[KVLLITE_IF4_FD_MAX_FACES];       /* 428 */
  int32_t bottom[KVLLITE_IF4_FD_MAX_FACES];      /* 488 */
  int32_t rsv548[16][KVLLITE_IF4_FD_MAX_FACES];  /* 548..1507 */
  int32_t landmark_cv[KVLLITE_IF4_FD_MAX_FACES]; /* 1508 */
  int32_t rsv1568[KVLLITE_IF4_FD_MAX_FACES];     /* 1568 */
  int32_t landmark_rip[KVLLITE_IF4_FD_MAX_FACES];/* 1628: rotation index 0..12 */
  int32_t rsv1688[KVLLITE_IF4_FD_MAX_FACES];     /* 1688 */
  int32_t raw_left[KVLLITE_IF4_FD_MAX_FACES];    /* 1748: face boxes before smoothing */
  int32_t raw_top[KVLLITE_IF4_FD_MAX_FACES];     /* 1808 */
  int32_t raw_right[KVLLITE_IF4_FD_MAX_FACES];   /* 1868 */
  int32_t raw_bottom[KVLLITE_IF4_FD_MAX_FACES];  /* 1928 */
} kvllite_if4_fd_t;

/* Auto-exposure result of the frame (226 words). Exposure indices and EV
 * values are x1000; the *_multicam arrays are the request queues the library
 * keeps per camera. Words without a name are passed on unread. */
#define KVLLITE_IF4_AE_QUEUE_LEN 10
typedef struct kvllite_if4_ae_t {
  uint32_t mag_num;                       /* word 0 */
  uint32_t req_num;                       /* word 1 */
  int32_t lv;                             /* word 2: light value in tenths of an EV */
  int32_t iso;                            /* word 3 */
  uint32_t rsv4[15];                      /* words 4..18 */
  uint32_t ae_touch_enable;               /* word 19 */
  uint32_t ae_stable;                     /* word 20 */
  uint32_t bIsPlineMaxIndex;              /* word 21 */
  uint32_t rsv22[2];                      /* words 22..23 */
  uint32_t ae_subsample_enable;           /* word 24 */
  uint32_t rsv25;                         /* word 25 */
  uint32_t ae_cache_hit_enable;           /* word 26 */
  uint32_t rsv27[2];                      /* words 27..28 */
  int32_t ap_ev_x1000;                    /* word 29: EV offset asked by the application */
  uint32_t rsv30;                         /* word 30 */
  int32_t ae_face_v[3];                   /* words 31..33 */
  int32_t ae_face_h_v[3];                 /* words 34..36 */
  int32_t ae_face_l_v[3];                 /* words 37..39 */
  uint32_t rsv40[19];                     /* words 40..58 */
  uint32_t ae_exp_setting_tbl_ev[4];      /* words 59..62: exposure-table entries */
  int32_t ne_ev_idx_x1000;                /* word 63 */
  uint32_t rsv64;                         /* word 64 */
  int32_t se_ev_idx_x1000;                /* word 65 */
  uint32_t rsv66[85];                     /* words 66..150 */
  uint32_t hdr_ratio;                     /* word 151: x1000 */
  uint32_t rsv152[30];                    /* words 152..181 */
  uint32_t ae_manual;                     /* word 182 */
  uint32_t ae_fusion_base;                /* word 183: 0 NE is the base exposure, else SE */
  uint32_t ae_exp_tbl_idx;                /* word 184: entry 0..3 of ae_exp_setting_tbl_ev */
  uint32_t ae_req_num_multicam[KVLLITE_IF4_AE_QUEUE_LEN];   /* words 185..194 */
  uint32_t ae_tonegain_multicam[KVLLITE_IF4_AE_QUEUE_LEN];  /* words 195..204 */
  uint32_t ae_hdr_ratio_multicam[KVLLITE_IF4_AE_QUEUE_LEN]; /* words 205..214 */
  int32_t ae_ne_ev_idx_multicam[KVLLITE_IF4_AE_QUEUE_LEN];  /* words 215..224 */
  uint32_t rsv225;                        /* word 225 */
} kvllite_if4_ae_t;

/* Crop and zoom chain of the frame, in pixels of the stated images. */
typedef struct kvllite_if4_crop_t {
  int32_t kvl_width;              /* word 0: full-size layer F0 */
  int32_t kvl_height;             /* word 1 */
  int32_t crop_x_width;           /* word 2: p2 window */
  int32_t crop_y_height;          /* word 3 */
  int32_t crop_x_start;           /* word 4 */
  int32_t crop_y_start;           /* word 5 */
  int32_t rsv6[4];                /* words 6..9 */
  int32_t kvl_width_f1;           /* word 10: scale layer 1 */
  int32_t kvl_height_f1;          /* word 11 */
  int32_t sensor_full_width;      /* word 12 */
  int32_t sensor_full_height;     /* word 13 */
  int32_t sensor_crop1_x_start;   /* word 14 */
  int32_t sensor_crop1_y_start;   /* word 15 */
  int32_t sensor_crop1_x_width;   /* word 16 */
  int32_t sensor_crop1_y_height;  /* word 17 */
  int32_t sensor_ratio_width;     /* word 18 */
  int32_t sensor_ratio_height;    /* word 19 */
  int32_t sensor_crop2_x_start;   /* word 20 */
  int32_t sensor_crop2_y_start;   /* word 21 */
  int32_t sensor_crop2_x_width;   /* word 22 */
  int32_t sensor_crop2_y_height;  /* word 23 */
  int32_t p1_crop_x_start;        /* word 24 */
  int32_t p1_crop_y_start;        /* word 25 */
  int32_t p1_crop_x_width;        /* word 26 */
  int32_t p1_crop_y_height;       /* word 27 */
  int32_t p1_resize_width;        /* word 28 */
  int32_t p1_resize_height;       /* word 29 */
  int32_t total_user_ratio;       /* word 30: x100 */
  int32_t cstm_crop_x_start;      /* word 31: custom p2 window */
  int32_t cstm_crop_y_start;      /* word 32 */
  int32_t cstm_crop_x_width;      /* word 33 */
  int32_t cstm_crop_y_height;     /* word 34 */
  int32_t kvl_width_fn;           /* word 35: the layer of this call */
  int32_t kvl_height_fn;          /* word 36 */
  int32_t edzp_crop_x_start;      /* word 37 */
  int32_t edzp_crop_y_start;      /* word 38 */
  int32_t edzp_crop_x_width;      /* word 39 */
  int32_t edzp_crop_y_height;     /* word 40 */
} kvllite_if4_crop_t;

/* Where the hardware statistics of the frame are, and their geometry. The
 * buffers stay the host's; a null pointer means the statistics are missing. */
typedef struct kvllite_if4_stat_t {
  const uint32_t* kvlsho;                  /* 0: 129-bin global histogram, 129 u32 */
  const uint16_t* kvlso;                   /* 8: small luma map, slm_wd x slm_ht u16, rows of slm_wd */
  const uint8_t* kvlsbo;                   /* 16: block statistics, 24 bytes per block, rows of blk_x_num */
  const uint32_t* kvlsyo;                  /* 24: block curve statistics, 71 u32 */
  uint32_t slm_wd;                         /* 32 */
  uint32_t slm_ht;                         /* 36 */
  uint32_t blk_x_num;                      /* 40: block columns, 0 means 12 */
  uint32_t blk_y_num;                      /* 44: block rows, 0 means 9 */
  const void* rsv48;                       /* 48: 2,040-byte host buffer, copied into debug dumps only */
  const uint32_t* csmcsd2o_yuv_statistics; /* 56: 10 u32, logged (8 bytes dumped) */
  const uint64_t* traw_apl;                /* 64: one u64, logged */
  const uint8_t* yuv_ai_in;                /* 72: 10 bytes, logged only */
  int32_t yuv_ai_in_size_w;                /* 80: logged only */
  int32_t yuv_ai_in_size_h;                /* 84: logged only */
  uint32_t rsv88[2];                       /* 88..95 */
} kvllite_if4_stat_t;

/* Semantic segmentation of the frame, with detection boxes that are only
 * logged. The maps stay the host's. */
#define KVLLITE_IF4_AISEG_MAX_BOXES 16
typedef struct kvllite_if4_aiseg_t {
  uint32_t rsv0[4];                                   /* 0..15 */
  const uint8_t* labelmap;                            /* 16: one class label per pixel, rows of ai_map_width */
  const uint8_t* cvmap_p;                             /* 24: confidence map, ai_map_width x ai_map_height */
  int32_t ai_map_width;                               /* 32 */
  int32_t ai_map_height;                              /* 36 */
  int32_t ai_map_size;                                /* 40 */
  int32_t semantic_class_ver;                         /* 44: version of the label set */
  uint32_t rsv48[104];                                /* 48..463 */
  int32_t segfd_count;                                /* 464 */
  int32_t segfd_left[KVLLITE_IF4_AISEG_MAX_BOXES];    /* 468 */
  int32_t segfd_top[KVLLITE_IF4_AISEG_MAX_BOXES];     /* 532 */
  int32_t segfd_right[KVLLITE_IF4_AISEG_MAX_BOXES];   /* 596 */
  int32_t segfd_bottom[KVLLITE_IF4_AISEG_MAX_BOXES];  /* 660 */
  uint32_t rsv724[33];                                /* 724..855 */
  int32_t scenedet_count;                             /* 856 */
  int32_t scenedet_left[KVLLITE_IF4_AISEG_MAX_BOXES]; /* 860 */
  int32_t scenedet_top[KVLLITE_IF4_AISEG_MAX_BOXES];  /* 924 */
  int32_t scenedet_right[KVLLITE_IF4_AISEG_MAX_BOXES];  /* 988 */
  int32_t scenedet_bottom[KVLLITE_IF4_AISEG_MAX_BOXES]; /* 1052 */
  uint32_t rsv1116[33];                               /* 1116..1247 */
  int32_t cusdet_detect_count;                        /* 1248 */
  int32_t cusdet_left[KVLLITE_IF4_AISEG_MAX_BOXES];   /* 1252 */
  int32_t cusdet_top[KVLLITE_IF4_AISEG_MAX_BOXES];    /* 1316 */
  int32_t cusdet_right[KVLLITE_IF4_AISEG_MAX_BOXES];  /* 1380 */
  int32_t cusdet_bottom[KVLLITE_IF4_AISEG_MAX_BOXES]; /* 1444 */
  uint32_t rsv1508[33];                               /* 1508..1639 */
} kvllite_if4_aiseg_t;

/* The exposure pipe: the auto-exposure stage's tone anchors and curve
 * (2,328 bytes). Anchors and curves are linear 12-bit. */
#define KVLLITE_AE_PIPE_CURVE_POINTS 257
typedef struct kvllite_ae_pipe_t {
  uint32_t rsv0;                        /* 0 */
  uint32_t version;                     /* 4 */
  uint32_t rsv8[2];                     /* 8..15 */
  uint32_t cust_enable;                 /* 16 */
  uint32_t rsv20[3];                    /* 20..31 */
  int32_t ae_dr;                        /* 32 */
  uint32_t rsv36[9];                    /* 36..71 */
  int32_t ae_face_v[3];                 /* 72 */
  int32_t ae_face_h_v[3];               /* 84 */
  int32_t ae_face_l_v[3];               /* 96 */
  int32_t ae_face_cust;                 /* 108 */
  int32_t face_v_wt[3];                 /* 112 */
  int32_t pipe_face_word;               /* 124 */
  int32_t tone_lnr[3];                  /* 128: dark, mid, bright anchor x */
  int32_t tone_th_lnr[3];               /* 140: dark, mid, bright anchor y */
  int32_t tone_bg_lnr[3];               /* 152: 0 = as tone_lnr */
  int32_t tone_th_bg_lnr[3];            /* 164: 0 = as tone_th_lnr */
  int32_t anchor_mid_linear;            /* 176 */
  int32_t ae_aux_word;                  /* 180 */
  uint32_t is_face;                     /* 184 */
  uint32_t is_person;                   /* 188 */
  uint32_t ai_tone_en;                  /* 192 */
  uint32_t ctrl_enable;                 /* 196: 2 = the tone curve replaces the anchors */
  uint32_t rsv200[2];                   /* 200..207 */
  uint32_t tone_mode;                   /* 208 */
  uint32_t tone_curve_point_num;        /* 212 */
  int32_t tone_curve_x[KVLLITE_AE_PIPE_CURVE_POINTS]; /* 216: increasing */
  int32_t tone_curve_y[KVLLITE_AE_PIPE_CURVE_POINTS]; /* 1244 */
  int32_t tone_curve_dt_idx;            /* 2272: dark anchor index into the curve */
  int32_t tone_curve_mt_idx;            /* 2276 */
  int32_t tone_curve_bt_idx;            /* 2280 */
  uint32_t rsv2284;                     /* 2284 */
  uint32_t ae_face_stat;                /* 2288 */
  int32_t ae_face_r[3];                 /* 2292 */
  int32_t ae_face_g[3];                 /* 2304 */
  int32_t ae_face_b[3];                 /* 2316 */
} kvllite_ae_pipe_t;

/* The local-tone-mapping pipe: the LTM stage's axis, anchors and curve
 * (1,020 bytes). */
typedef struct kvllite_ltm_pipe_t {
  uint32_t rsv0;                 /* 0 */
  int32_t real_gct_gma;          /* 4 */
  uint32_t rsv8[130];            /* 8..527 */
  uint32_t evc_curve_enable;     /* 528 */
  uint32_t ltm_x_axis_base;      /* 532: 256 when the axis is in 8-bit units */
  int32_t ltm_x_axis[24];        /* 536 */
  uint32_t rsv632[9];            /* 632..667 */
  int32_t ltm_aux_word;          /* 668 */
  int32_t rt_fov_algin[17];      /* 672 */
  int32_t ltm_aux_head;          /* 740 */
  int32_t ltm_aux_a[16];         /* 744 */
  int32_t ltm_aux_b[16];         /* 808 */
  int32_t ltm_aux_tail;          /* 872 */
  int32_t max_x;                 /* 876: largest x of the LTM curves */
  int32_t anchor_tone[3];        /* 880: dark, mid, bright anchor x, gamma */
  int32_t anchor_tone_th[3];     /* 892: anchor y, gamma */
  int32_t anchor_tone_bg[6];     /* 904: background x then y; 0 = as foreground */
  int32_t anchor_mid;            /* 928 */
  int32_t ltm_curve[17];         /* 932 */
  uint32_t rsv1000;              /* 1000 */
  uint32_t gen_curve_mode;       /* 1004 */
  uint32_t isz_status;           /* 1008: in-sensor-zoom status */
  uint32_t cae_curve_6p_en;      /* 1012 */
  uint32_t ltm_endpoint_en;      /* 1016: LTM max_x replaces the end of the AE curve */
} kvllite_ltm_pipe_t;

/* Pipe items: the host's pipe record and its size; a null pipe means the
 * pipe is absent this frame. */
typedef struct kvllite_if4_aepipe_item_t {
  const kvllite_ae_pipe_t* pipe;
  int32_t size;
  uint32_t rsv;
} kvllite_if4_aepipe_item_t;

typedef struct kvllite_if4_ltmpipe_item_t {
  const kvllite_ltm_pipe_t* pipe;
  int32_t size;
  uint32_t rsv;
} kvllite_if4_ltmpipe_item_t;

/* The gamma lookup tables of the frame, as pointers to 256-entry tables and
 * their end values. This block is the whole p1 LUT item and the tail of the
 * dip LUT item. */
#define KVLLITE_LUT_ENTRIES 256
typedef struct kvllite_lut_ptr_block_t {
  const uint32_t* pTGGM_LUT;          /* 0 */
  const uint32_t* pTIGGM_LUT;         /* 8 */
  const uint32_t* pP1TGGM_LUT;        /* 16 */
  const uint32_t* pTCC_LUT;           /* 24 */
  const uint32_t* pTGGM_END_VAR;      /* 32 */
  const uint32_t* p_end_rsv40;        /* 40: passed on unread */
  const uint32_t* p_end_rsv48;        /* 48: passed on unread */
  const uint32_t* pTCC_END_VAR;       /* 56 */
  uint32_t pf_target_set;             /* 64: non-zero when pPF_TARGET_LUT is valid this frame */
  uint32_t rsv68;                     /* 68 */
  const uint32_t* pPF_TARGET_LUT;     /* 72: per-frame target gamma table */
  uint32_t PF_TARGET_END_VAR;         /* 80 */
  uint32_t rsv84;                     /* 84 */
} kvllite_lut_ptr_block_t;

typedef struct kvllite_if4_lut_t {
  uint32_t rsv0[266];                 /* 0..1063: passed on unread */
  kvllite_lut_ptr_block_t tables;     /* 1064 */
} kvllite_if4_lut_t;

/* Debug record of the host; passed on unread. */
typedef struct kvllite_if4_dbg0_t {
  uint32_t rsv[6];
} kvllite_if4_dbg0_t;

/* Custom tone anchors that the host may impose (linear 12-bit). */
typedef struct kvllite_if4_custom_t {
  uint32_t is_custom_anchor_point; /* word 0: 1 makes the pass global-only with these anchors */
  uint32_t rsv1[2];                /* words 1..2 */
  int32_t custom_anchor_x[3];      /* words 3..5: dark, mid, bright */
  uint32_t rsv6[254];              /* words 6..259 */
  int32_t custom_anchor_y[3];      /* words 260..262 */
  uint32_t rsv263[257];            /* words 263..519 */
} kvllite_if4_custom_t;

/* ==== calcdip output records ============================================= */

/* Register-buffer descriptor: the host owns the image; a null reg means no
 * buffer, which also decides which passes run. The KVL, DWG, RAC, KVLS and
 * SMPRE fills set mux to 1; the pre-block fills (item 21) leave it. */
typedef struct kvllite_reg_out_t {
  uint32_t* reg; /* register image, u32 words */
  uint32_t mux;
  uint32_t rsv;  /* never written */
} kvllite_reg_out_t;

/* How the frame's global tone is built, for the host's own processing. */
#define KVLLITE_CTRL_GAIN_HIST_BINS 129
#define KVLLITE_CTRL_GAIN_TABLE_LEN 256
#define KVLLITE_CTRL_GAIN_CURVE_POINTS 17
#define KVLLITE_CTRL_GAIN_VG_POINTS 256
typedef struct kvllite_ctrl_gain_t {
  uint32_t gain_hdr[3];                                   /* words 0..2: 128, 256, 17 */
  uint32_t glb_hist[KVLLITE_CTRL_GAIN_HIST_BINS];          /* words 3..131 */
  uint32_t gain_table[KVLLITE_CTRL_GAIN_TABLE_LEN];        /* words 132..387: 10-bit gamma */
  int32_t output_curve[KVLLITE_CTRL_GAIN_CURVE_POINTS];    /* words 388..404: 12-bit, 17-point axis */
  uint32_t rsv405;                                        /* word 405: never written */
  int32_t vg_count;                                       /* word 406: valid virtual global points */
  int32_t vg_x[KVLLITE_CTRL_GAIN_VG_POINTS];               /* words 407..662 */
  int32_t vg_y[KVLLITE_CTRL_GAIN_VG_POINTS];               /* words 663..918 */
} kvllite_ctrl_gain_t;

/* The older family hands over only the words before vg_count. */
#define KVLLITE_CTRL_GAIN_IF3_SIZE 1624u

/* Custom gain pair in Q10. The library reads back the previous frame's pair,
 * so the host keeps the record between frames. */
typedef struct kvllite_cust_gain_t {
  uint32_t mid_gain_lnr;
  uint32_t dark_gain_lnr;
} kvllite_cust_gain_t;

/* Host-facing twin of the library's dump buffer descriptor, with the same
 * layout: size counts the whole buffer including its 64-byte header; buf is
 * null when no dump ran in the call. The buffer stays the library's. */
typedef struct kvllite_if4_dump_buff_t {
  int32_t size;
  uint8_t* buf;
} kvllite_if4_dump_buff_t;

/* Picture metadata of a KVL calculation. Word positions are fixed for the
 * host's readers; words the library does not fill keep what the host left.
 * normal_byY is a 12 x 9 block brightness map split over several runs. */
typedef struct kvllite_if4_exif_t {
  uint32_t frame_id;                 /* word 0: low 32 bits of the request number */
  uint32_t SW_KVL_I4CHIPVERSION;     /* word 1 */
  uint32_t SW_KVL_I4MAINVERSION;     /* word 2 */
  uint32_t SW_KVL_I4SUBVERSION;      /* word 3 */
  uint32_t build_stamp;              /* word 4 */
  uint32_t cb_ver;                   /* word 5 */
  int32_t full_lv;                   /* word 6 */
  uint32_t rsv7[2];                  /* words 7..8 */
  int32_t dwg_dr;                    /* word 9 */
  uint32_t rsv10[2];                 /* words 10..11 */
  int32_t normal_byY_b0[36];         /* words 12..47: blocks 0..35 */
  int32_t face_num;                  /* word 48 */
  int32_t face_info[4];              /* words 49..52 */
  int32_t normal_byY_b36[21];        /* words 53..73: blocks 36..56 */
  uint32_t kc_applied;               /* word 74 */
  uint32_t rsv75;                    /* word 75 */
  uint32_t local_on;                 /* word 76 */
  uint32_t rsv77[2];                 /* words 77..78 */
  int32_t tone_bg_lnr[3];            /* words 79..81 */
  int32_t tone_th_bg_lnr[3];         /* words 82..84 */
  uint32_t rsv85[30];                /* words 85..114 */
  int32_t ae_face_words[9];          /* words 115..123 */
  uint32_t rsv124[3];                /* words 124..126 */
  int32_t normal_byY_b57[28];        /* words 127..154: blocks 57..84 */
  int32_t output_curve[17];          /* words 155..171 */
  uint32_t db_key_words[14];         /* words 172..185: key words 0..12 and 14 */
  int32_t normal_byY_b102[6];        /* words 186..191: blocks 102..107 */
  uint32_t rsv192[11];               /* words 192..202 */
  int32_t face_v_wt[3];              /* words 203..205 */
  int32_t normal_byY_b85[4];         /* words 206..209: blocks 85..88 */
  int32_t tone_groupkvllite_ParamID; /* word 210 */
  int32_t normal_byY_b89[4];         /* words 211..214: blocks 89..92 */
  int32_t face_byY_x10;              /* word 215 */
  int32_t normal_byY_b93[2];         /* words 216..217: blocks 93..94 */
  uint32_t db_CameraModuleIDTone;    /* word 218 */
  uint32_t db_FPSIDTone;             /* word 219 */
  uint32_t db_CustomFeature2IDTone;  /* word 220 */
  uint32_t db_StandardIDTone;        /* word 221 */
  uint32_t rsv222[4];                /* words 222..225 */
  int32_t normal_byY_b95[2];         /* words 226..227: blocks 95..96 */
  int32_t face_gain_lnr_x1024;       /* word 228 */
  int32_t glb_curve_kc[17];          /* words 229..245: global curve with KC gains */
  int32_t normal_byY_b97[5];         /* words 246..250: blocks 97..101 */
  int32_t kvl_width;                 /* word 251 */
  int32_t kvl_height;                /* word 252 */
  int32_t crop_x_start;              /* word 253 */
  int32_t crop_y_start;              /* word 254 */
  int32_t crop_x_width;              /* word 255 */
  int32_t crop_y_height;             /* word 256 */
  int32_t tone_lnr[3];               /* words 257..259: dark, mid, bright */
  int32_t tone_th_lnr[3];            /* words 260..262 */
  int32_t tone[3];                   /* words 263..265: dark, mid, bright */
  int32_t tone_th[3];                /* words 266..268 */
  int32_t local_word254[2];          /* words 269..270 */
  int32_t max_x;                     /* word 271 */
  int32_t total_user_ratio;          /* word 272: x100 */
  uint32_t rsv273[26];               /* words 273..298 */
  uint32_t csce20_words[4];          /* words 299..302 */
  uint32_t rsv303[21];               /* words 303..323 */
} kvllite_if4_exif_t;

#define KVLLITE_IF4_EXIF_WORDS 324u

/* Reserved outputs: nothing fills them; RSV0 comes back zero. */
typedef struct kvllite_if4_calcdip_rsv0_t {
  uint32_t rsv[4059];
} kvllite_if4_calcdip_rsv0_t;

typedef struct kvllite_if4_calcdip_rsv1_t {
  uint32_t rsv[2];
} kvllite_if4_calcdip_rsv1_t;

/* ==== calctraw records =================================================== */

/* Per-call switches of a traw call. */
typedef struct kvllite_if4_traw_flow_t {
  uint64_t mw_req_num;         /* 0: request number of the frame */
  uint32_t rsv8;               /* 8 */
  uint32_t kvls_rgbbin_enable; /* 12: 1 halves the KVLS output sizes */
  uint32_t rsv16[4];           /* 16..31 */
} kvllite_if4_traw_flow_t;

/* Statistics crop of a traw call: the size of the dip crop record, but read
 * with word meanings of its own (the statistics input size, the tg size and
 * the statistics crop window, in pixels). Words without a name are passed on
 * unread. */
typedef struct kvllite_if4_kvls_crop_t {
  int32_t kvls_width;           /* word 0: size of the statistics input */
  int32_t kvls_height;          /* word 1 */
  int32_t tg_width;             /* word 2 */
  int32_t tg_height;            /* word 3: logged only */
  int32_t crop_window_x_width;  /* word 4 */
  int32_t crop_window_y_height; /* word 5 */
  int32_t crop_window_x_start;  /* word 6 */
  int32_t crop_window_y_start;  /* word 7 */
  int32_t rsv8[23];             /* words 8..30 */
  int32_t display_crop[4];      /* words 31..34: logged only */
  int32_t rsv35[6];             /* words 35..40 */
} kvllite_if4_kvls_crop_t;

/* Output of the traw0 pass; nothing is written into it. */
typedef struct kvllite_if4_traw0_out_t {
  uint32_t rsv[2];
} kvllite_if4_traw0_out_t;

/* Crop windows of the statistics block, filled by the KVLS fill. */
typedef struct kvllite_kvls_itune_crop_t {
  uint32_t kvls_itune_gtms_crop_en;
  uint32_t kvls_itune_gtms_crop_int_xstart;
  uint32_t kvls_itune_gtms_crop_sub_xstart;
  uint32_t kvls_itune_gtms_crop_int_ystart;
  uint32_t kvls_itune_gtms_crop_sub_ystart;
  uint32_t kvls_itune_gtms_crop_wd;
  uint32_t kvls_itune_gtms_crop_ht;
  uint32_t kvls_itune_gtms_slm_crop_en;
  uint32_t kvls_itune_gtms_slm_crop_int_xstart;
  uint32_t kvls_itune_gtms_slm_crop_sub_xstart;
  uint32_t kvls_itune_gtms_slm_crop_int_ystart;
  uint32_t kvls_itune_gtms_slm_crop_sub_ystart;
  uint32_t kvls_itune_gtms_slm_crop_wd;
  uint32_t kvls_itune_gtms_slm_crop_ht;
} kvllite_kvls_itune_crop_t;

/* Where the KVLS fill writes the itune crop record; null skips it. */
typedef struct kvllite_if4_traw_itune_out_t {
  kvllite_kvls_itune_crop_t* itune_crop;
} kvllite_if4_traw_itune_out_t;

/* ==== calcp1 records ===================================================== */

/* Per-call switches of a p1 call. */
typedef struct kvllite_if4_p1_flow_t {
  uint64_t mw_req_num;       /* 0: request number of the frame */
  uint32_t rsv8[2];          /* 8..15 */
  uint32_t frame_no;         /* 16 */
  uint32_t rsv20;            /* 20 */
  uint32_t is_capture;       /* 24 */
  uint32_t is_one_shot;      /* 28 */
  uint32_t flash_status;     /* 32 */
  uint32_t flash_stt_status; /* 36 */
  uint32_t flash_restore;    /* 40 */
  uint32_t rsv44[3];         /* 44..55 */
} kvllite_if4_p1_flow_t;

/* The TCY register image (32 words) that the p1 pass fills; null skips it. */
typedef struct kvllite_if4_p1_out_t {
  uint32_t* reg;
} kvllite_if4_p1_out_t;

#define KVLLITE_IF4_TCY_REG_WORDS 32u

/* Minimum register-buffer sizes in u32 words (see the contract above). */
#define KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_KESTREL 1365u
#define KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN 9409u
#define KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_HARRIER 9409u
#define KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_OSPREY 8130u
#define KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_KESTREL 337u
#define KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_MERLIN 381u
#define KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_HARRIER 381u
#define KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_OSPREY 347u
#define KVLLITE_IF4_RAC_IMAGE_MIN_WORDS 13u
#define KVLLITE_IF4_RAC_IMAGE_MIN_WORDS_OSPREY 19u
#define KVLLITE_IF4_PRE_IMAGE_MIN_WORDS 2u
#define KVLLITE_IF4_PRE_IMAGE_MIN_WORDS_HARRIER 644u
#define KVLLITE_IF4_PRE_IMAGE_MIN_WORDS_OSPREY 11u
#define KVLLITE_IF4_KVLS_IMAGE_MIN_WORDS 113u
#define KVLLITE_IF4_SMPRE_IMAGE_MIN_WORDS 67u

/* ==== layout checks ====================================================== */
#define KVLLITE_IF4_CHECK_SIZE(type, bytes) KVLLITE_IF4_ASSERT(sizeof(type) == (bytes), "size of " #type)
#define KVLLITE_IF4_CHECK_OFFSET(type, field, bytes) \
  KVLLITE_IF4_ASSERT(offsetof(type, field) == (bytes), "offset of " #type "." #field)

/* Records without pointers: fixed on every target. */
KVLLITE_IF4_CHECK_SIZE(kvllite_db_key_t, KVLLITE_IF4_CALCDIP_IN_DB_SIZE);
KVLLITE_IF4_CHECK_SIZE(kvllite_db_key_t, KVLLITE_DB_KEY_WORDS * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_db_key_t, db_StandardIDTone, 13u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_db_key_t, stage, 14u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_db_key_t, db_FPSIDTone, 16u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_db_key_t, param_id, 18u * 4u);

KVLLITE_IF4_CHECK_SIZE(kvllite_if4_calc_flow_t, KVLLITE_IF4_CALCDIP_IN_FLOW_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, mock_mode_enable, 8);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, frame_no, 16);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, is_capture, 24);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, is_one_shot, 28);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, flash_status, 32);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, flash_stt_status, 36);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, flash_restore, 40);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, is_bypass_ltm, 44);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, capture_intent, 48);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, stat_delay, 52);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, lensblur_enable, 56);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, dump_enable, 72);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, exif_enable, 76);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, aitm_enable, 80);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, aice_enable, 84);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, cstm_scale_index, 88);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, cstm_scale_num, 92);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, aiseg_islocal, 96);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, aiseg_mapstatus, 100);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, aiclr_disable, 104);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, is_display_group, 108);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, is_display, 112);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, csee_disable, 116);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, flash_duty, 120);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, flash_dutyLt, 124);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, cstm_enable, 128);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, csce_enable, 132);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, host_word36, 144);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, vglb_enable, 148);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, vglb_gamma_out, 152);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, vglb_point_num, 156);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, host_word40, 160);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, no_subsample, 164);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_calc_flow_t, is_duty_valid, 168);

KVLLITE_IF4_CHECK_SIZE(kvllite_if4_fd_t, KVLLITE_IF4_CALCDIP_IN_FD_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_fd_t, face_num, 4);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_fd_t, left, 308);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_fd_t, top, 368);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_fd_t, right, 428);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_fd_t, bottom, 488);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_fd_t, landmark_cv, 1508);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_fd_t, landmark_rip, 1628);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_fd_t, raw_left, 1748);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_fd_t, raw_top, 1808);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_fd_t, raw_right, 1868);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_fd_t, raw_bottom, 1928);

KVLLITE_IF4_CHECK_SIZE(kvllite_if4_ae_t, KVLLITE_IF4_CALCDIP_IN_AE_SIZE);
KVLLITE_IF4_CHECK_SIZE(kvllite_if4_ae_t, KVLLITE_IF4_CALCP1_IN_AE_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, lv, 2u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, ae_touch_enable, 19u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, ae_stable, 80);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, bIsPlineMaxIndex, 21u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, ae_subsample_enable, 96);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, ae_cache_hit_enable, 104);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, ap_ev_x1000, 116);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, ae_face_v, 124);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, ae_face_h_v, 136);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, ae_face_l_v, 148);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, ae_exp_setting_tbl_ev, 236);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, ne_ev_idx_x1000, 252);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, se_ev_idx_x1000, 260);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, hdr_ratio, 151u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, ae_manual, 728);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, ae_fusion_base, 732);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, ae_exp_tbl_idx, 736);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, ae_req_num_multicam, 185u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, ae_tonegain_multicam, 195u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, ae_hdr_ratio_multicam, 205u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ae_t, ae_ne_ev_idx_multicam, 215u * 4u);

KVLLITE_IF4_CHECK_SIZE(kvllite_if4_crop_t, KVLLITE_IF4_CALCDIP_IN_CROP_SIZE);
KVLLITE_IF4_CHECK_SIZE(kvllite_if4_crop_t, KVLLITE_IF4_CALCTRAW_IN_CROP2_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_crop_t, kvl_width_f1, 10u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_crop_t, sensor_full_width, 12u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_crop_t, p1_resize_height, 29u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_crop_t, total_user_ratio, 30u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_crop_t, cstm_crop_x_start, 31u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_crop_t, kvl_width_fn, 140);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_crop_t, edzp_crop_y_height, 160);

KVLLITE_IF4_CHECK_SIZE(kvllite_ae_pipe_t, 2328u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, version, 4);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, cust_enable, 16);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, ae_dr, 32);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, ae_face_v, 72);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, ae_face_cust, 108);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, face_v_wt, 112);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, pipe_face_word, 124);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, tone_lnr, 128);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, tone_th_lnr, 140);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, tone_bg_lnr, 152);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, tone_th_bg_lnr, 164);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, anchor_mid_linear, 176);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, is_face, 184);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, ai_tone_en, 192);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, ctrl_enable, 196);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, tone_mode, 208);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, tone_curve_point_num, 212);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, tone_curve_x, 216);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, tone_curve_y, 1244);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, tone_curve_dt_idx, 2272);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, tone_curve_bt_idx, 2280);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, ae_face_stat, 2288);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, ae_face_r, 2292);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ae_pipe_t, ae_face_b, 2316);

KVLLITE_IF4_CHECK_SIZE(kvllite_ltm_pipe_t, 1020u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, real_gct_gma, 4);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, evc_curve_enable, 528);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, ltm_x_axis_base, 532);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, ltm_x_axis, 536);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, ltm_aux_word, 668);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, rt_fov_algin, 672);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, ltm_aux_head, 740);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, ltm_aux_a, 744);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, ltm_aux_b, 808);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, ltm_aux_tail, 872);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, max_x, 876);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, anchor_tone, 880);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, anchor_tone_th, 892);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, anchor_tone_bg, 904);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, anchor_mid, 928);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, ltm_curve, 932);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, gen_curve_mode, 1004);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, isz_status, 1008);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, cae_curve_6p_en, 1012);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ltm_pipe_t, ltm_endpoint_en, 1016);

KVLLITE_IF4_CHECK_SIZE(kvllite_if4_dbg0_t, KVLLITE_IF4_CALCDIP_IN_DBG0_SIZE);
KVLLITE_IF4_CHECK_SIZE(kvllite_if4_custom_t, KVLLITE_IF4_CALCDIP_IN_CUSTOM_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_custom_t, custom_anchor_x, 12);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_custom_t, custom_anchor_y, 1040);

KVLLITE_IF4_CHECK_SIZE(kvllite_ctrl_gain_t, KVLLITE_IF4_CALCDIP_OUT_GAIN_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ctrl_gain_t, glb_hist, 12);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ctrl_gain_t, gain_table, 528);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ctrl_gain_t, output_curve, 1552);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ctrl_gain_t, rsv405, 1620);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ctrl_gain_t, vg_count, KVLLITE_CTRL_GAIN_IF3_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ctrl_gain_t, vg_x, 1628);
KVLLITE_IF4_CHECK_OFFSET(kvllite_ctrl_gain_t, vg_y, 2652);

KVLLITE_IF4_CHECK_SIZE(kvllite_cust_gain_t, KVLLITE_IF4_CALCDIP_OUT_CUSTGAIN_SIZE);
KVLLITE_IF4_CHECK_SIZE(uint32_t, KVLLITE_IF4_CALCDIP_OUT_KVLGAIN_SIZE);

KVLLITE_IF4_CHECK_SIZE(kvllite_if4_exif_t, KVLLITE_IF4_CALCDIP_OUT_EXIF_SIZE);
KVLLITE_IF4_CHECK_SIZE(kvllite_if4_exif_t, KVLLITE_IF4_EXIF_WORDS * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, SW_KVL_I4SUBVERSION, 3u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, full_lv, 6u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, dwg_dr, 9u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, normal_byY_b0, 12u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, face_num, 48u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, face_info, 49u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, normal_byY_b36, 53u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, kc_applied, 74u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, local_on, 76u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, tone_bg_lnr, 79u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, tone_th_bg_lnr, 82u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, ae_face_words, 115u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, normal_byY_b57, 127u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, output_curve, 155u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, db_key_words, 172u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, normal_byY_b102, 186u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, face_v_wt, 203u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, normal_byY_b85, 206u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, tone_groupkvllite_ParamID, 210u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, normal_byY_b89, 211u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, face_byY_x10, 215u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, normal_byY_b93, 216u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, db_CameraModuleIDTone, 218u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, db_StandardIDTone, 221u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, normal_byY_b95, 226u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, face_gain_lnr_x1024, 228u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, glb_curve_kc, 229u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, normal_byY_b97, 246u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, kvl_width, 251u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, crop_x_start, 253u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, crop_x_width, 255u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, tone_lnr, 257u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, tone_th_lnr, 260u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, tone, 263u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, tone_th, 266u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, local_word254, 269u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, max_x, 271u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, total_user_ratio, 272u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_exif_t, csce20_words, 299u * 4u);

KVLLITE_IF4_CHECK_SIZE(kvllite_if4_calcdip_rsv0_t, KVLLITE_IF4_CALCDIP_OUT_RSV0_SIZE);
KVLLITE_IF4_CHECK_SIZE(kvllite_if4_calcdip_rsv1_t, KVLLITE_IF4_CALCDIP_OUT_RSV1_SIZE);

KVLLITE_IF4_CHECK_SIZE(kvllite_if4_traw_flow_t, KVLLITE_IF4_CALCTRAW_IN_FLOW_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_traw_flow_t, kvls_rgbbin_enable, 3u * 4u);
KVLLITE_IF4_CHECK_SIZE(kvllite_if4_kvls_crop_t, KVLLITE_IF4_CALCTRAW_IN_CROP_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_kvls_crop_t, crop_window_x_width, 4u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_kvls_crop_t, crop_window_y_start, 7u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_kvls_crop_t, display_crop, 31u * 4u);
KVLLITE_IF4_CHECK_SIZE(kvllite_if4_traw0_out_t, KVLLITE_IF4_CALCTRAW_OUT_TRAW0_SIZE);
KVLLITE_IF4_CHECK_SIZE(kvllite_kvls_itune_crop_t, 14u * 4u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_kvls_itune_crop_t, kvls_itune_gtms_slm_crop_en, 7u * 4u);

KVLLITE_IF4_CHECK_SIZE(kvllite_if4_p1_flow_t, KVLLITE_IF4_CALCP1_IN_FLOW_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_p1_flow_t, frame_no, 16);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_p1_flow_t, is_capture, 24);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_p1_flow_t, is_one_shot, 28);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_p1_flow_t, flash_status, 32);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_p1_flow_t, flash_stt_status, 36);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_p1_flow_t, flash_restore, 40);

/* Records with pointers: the host interface is 64-bit. */
#if KVLLITE_IF4_PTR64
KVLLITE_IF4_CHECK_SIZE(kvllite_if4_item_t, 16u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_item_t, size, 4);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_item_t, ptr, 8);
KVLLITE_IF4_CHECK_SIZE(kvllite_if4_item_list_t, 16u);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_item_list_t, items, 8);

KVLLITE_IF4_CHECK_SIZE(kvllite_if4_init_flow_t, KVLLITE_IF4_INIT_IN_FLOW_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_init_flow_t, chip_id, 8);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_init_flow_t, load_type, 12);
KVLLITE_IF4_CHECK_SIZE(kvllite_if4_init_db_t, KVLLITE_IF4_INIT_IN_DB_SIZE);
KVLLITE_IF4_CHECK_SIZE(kvllite_if4_init_function_t, KVLLITE_IF4_INIT_IN_FUNCTION_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_init_function_t, logi, 8);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_init_function_t, get_prop, 16);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_init_function_t, set_prop, 24);

KVLLITE_IF4_CHECK_SIZE(kvllite_if4_stat_t, KVLLITE_IF4_CALCDIP_IN_STAT_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_stat_t, kvlso, 8);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_stat_t, kvlsbo, 16);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_stat_t, kvlsyo, 24);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_stat_t, slm_wd, 32);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_stat_t, slm_ht, 36);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_stat_t, blk_x_num, 40);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_stat_t, blk_y_num, 44);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_stat_t, csmcsd2o_yuv_statistics, 56);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_stat_t, traw_apl, 64);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_stat_t, yuv_ai_in, 72);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_stat_t, yuv_ai_in_size_w, 80);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_stat_t, yuv_ai_in_size_h, 84);

KVLLITE_IF4_CHECK_SIZE(kvllite_if4_aiseg_t, KVLLITE_IF4_CALCDIP_IN_AISEG_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, labelmap, 16);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, cvmap_p, 24);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, ai_map_width, 32);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, ai_map_height, 36);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, ai_map_size, 40);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, semantic_class_ver, 44);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, segfd_count, 464);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, segfd_left, 468);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, segfd_top, 532);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, segfd_right, 596);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, segfd_bottom, 660);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, scenedet_count, 856);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, scenedet_left, 860);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, scenedet_top, 924);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, scenedet_right, 988);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, scenedet_bottom, 1052);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, cusdet_detect_count, 1248);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, cusdet_left, 1252);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, cusdet_top, 1316);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, cusdet_right, 1380);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aiseg_t, cusdet_bottom, 1444);

KVLLITE_IF4_CHECK_SIZE(kvllite_if4_aepipe_item_t, KVLLITE_IF4_CALCDIP_IN_AEPIPE_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_aepipe_item_t, size, 8);
KVLLITE_IF4_CHECK_SIZE(kvllite_if4_ltmpipe_item_t, KVLLITE_IF4_CALCDIP_IN_LTMPIPE_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_ltmpipe_item_t, size, 8);

KVLLITE_IF4_CHECK_SIZE(kvllite_lut_ptr_block_t, KVLLITE_IF4_CALCP1_IN_LUT_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_lut_ptr_block_t, pTIGGM_LUT, 8);
KVLLITE_IF4_CHECK_OFFSET(kvllite_lut_ptr_block_t, pP1TGGM_LUT, 16);
KVLLITE_IF4_CHECK_OFFSET(kvllite_lut_ptr_block_t, pTCC_LUT, 24);
KVLLITE_IF4_CHECK_OFFSET(kvllite_lut_ptr_block_t, pTGGM_END_VAR, 32);
KVLLITE_IF4_CHECK_OFFSET(kvllite_lut_ptr_block_t, pTCC_END_VAR, 56);
KVLLITE_IF4_CHECK_OFFSET(kvllite_lut_ptr_block_t, pf_target_set, 64);
KVLLITE_IF4_CHECK_OFFSET(kvllite_lut_ptr_block_t, pPF_TARGET_LUT, 72);
KVLLITE_IF4_CHECK_OFFSET(kvllite_lut_ptr_block_t, PF_TARGET_END_VAR, 80);
KVLLITE_IF4_CHECK_SIZE(kvllite_if4_lut_t, KVLLITE_IF4_CALCDIP_IN_LUT_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_lut_t, tables, 1064);

KVLLITE_IF4_CHECK_SIZE(kvllite_reg_out_t, KVLLITE_IF4_CALCDIP_OUT_KVLREG_SIZE);
KVLLITE_IF4_CHECK_SIZE(kvllite_reg_out_t, KVLLITE_IF4_CALCTRAW_OUT_KVLSREG_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_reg_out_t, mux, 8);
KVLLITE_IF4_CHECK_SIZE(kvllite_if4_dump_buff_t, KVLLITE_IF4_CALCDIP_OUT_DUMP_SIZE);
KVLLITE_IF4_CHECK_OFFSET(kvllite_if4_dump_buff_t, buf, 8);
KVLLITE_IF4_CHECK_SIZE(kvllite_if4_traw_itune_out_t, KVLLITE_IF4_CALCTRAW_OUT_ITUNE_SIZE);
KVLLITE_IF4_CHECK_SIZE(kvllite_if4_p1_out_t, KVLLITE_IF4_CALCP1_OUT_TCYREG_SIZE);
#endif /* KVLLITE_IF4_PTR64 */

/* ---- entry points -------------------------------------------------------- */
KVLLITE_API void kvllite_if4_initdip(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in);
KVLLITE_API void kvllite_if4_calcdip(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in,
                                     void* reserved, kvllite_if4_item_list_t* out);
KVLLITE_API void kvllite_if4_deletedip(uint32_t cam_id, uint64_t user_id);
KVLLITE_API void kvllite_if4_inittraw(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in);
KVLLITE_API void kvllite_if4_calctraw(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in,
                                      void* reserved, kvllite_if4_item_list_t* out);
KVLLITE_API void kvllite_if4_deletetraw(uint32_t cam_id, uint64_t user_id);
KVLLITE_API void kvllite_if4_initp1(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in);
KVLLITE_API void kvllite_if4_calcp1(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in,
                                    void* reserved, kvllite_if4_item_list_t* out);
KVLLITE_API void kvllite_if4_deletep1(uint32_t cam_id, uint64_t user_id);

#ifdef __cplusplus
}
#endif

#endif /* KVLLITE_IF4_H */
