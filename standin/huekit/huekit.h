/* Tuning-database library vizeve_huekit.so: the four operations the tone
 * library calls and the three records it exchanges with them. Plain C. */
#ifndef VIZEVE_HUEKIT_H
#define VIZEVE_HUEKIT_H

#include <stddef.h>
#include <stdint.h>

#if defined(STANDIN_BUILDING)
/* Keeps these functions exported even when the library is built with hidden visibility as its
   default. */
#define HUEKIT_API __attribute__((visibility("default")))
#else
#define HUEKIT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Module id of the tone library in the database. */
#define HUEKIT_MODULE_ID_TONE 14u
/* Query modes: by scenario key, or by parameter id alone. */
#define HUEKIT_QUERY_BY_KEY 14u
#define HUEKIT_QUERY_BY_PARAM_ID 15u

/* Query key (88 bytes); also the drop request of a delete. */
typedef struct kvllite_huekit_key_t {
  /* Sixteen 32-bit words fill bytes 0 to 63, which puts user_id on an 8-byte boundary without
     padding. Adding or removing a single word here would shift what follows. */
  uint32_t db_ActionIDTone;        /* 0 */
  uint32_t db_AppIDTone;           /* 4 */
  uint32_t db_CustomIDTone;        /* 8 */
  uint32_t db_CustomFeatureIDTone; /* 12 */
  uint32_t db_FeatureIDTone;       /* 16 */
  uint32_t db_FlashIDTone;         /* 20 */
  uint32_t flashDevice;            /* 24 */
  uint32_t db_ProjectIDTone;       /* 28 */
  uint32_t db_SensorIDTone;        /* 32 */
  uint32_t db_SensorFeatureIDTone; /* 36 */
  uint32_t db_SensorModeIDTone;    /* 40 */
  uint32_t YUVSize;                /* 44 */
  uint32_t zoom;                   /* 48 */
  uint32_t stage;                  /* 52 */
  uint32_t db_CameraModuleIDTone;  /* 56 */
  uint32_t db_FPSIDTone;           /* 60 */
  uint64_t user_id;                /* 64 */
  uint32_t query_mode;             /* 72: HUEKIT_QUERY_BY_KEY or HUEKIT_QUERY_BY_PARAM_ID */
  uint32_t db_CustomFeature2IDTone;/* 76 */
  uint32_t db_StandardIDTone;      /* 80 */
  /* Ends the record at 84 + 4 = 88, a multiple of 8, so there is no tail padding either. */
  uint32_t param_id;               /* 84 */
} kvllite_huekit_key_t;

/* Open request of a camera's database instance (64 bytes). */
typedef struct kvllite_huekit_init_t {
  uint64_t rsv0[3];     /* 0 */
  uint64_t user_id;     /* 24 */
  uint32_t module_id;   /* 32: HUEKIT_MODULE_ID_TONE */
  /* Fills bytes 36 to 39, which would otherwise be padding before the 8-byte pointer. */
  uint32_t rsv1;        /* 36 */
  const char* db_text0; /* 40 */
  const char* db_text1; /* 48 */
  uint64_t rsv2;        /* 56 */
} kvllite_huekit_init_t;

/* Answer of a query: group data and sizes, owned by the library. */
typedef struct kvllite_db_result_t {
  /* Seven pointers come first, then their seven sizes in the same order. gma and gmanvram stand
     apart, with their own sizes after them. */
  const void* aice;        /* 0 */
  const void* aitm;        /* 8 */
  const void* flow;        /* 16 */
  const void* kc2;         /* 24 */
  const void* global;      /* 32 */
  const void* local;       /* 40 */
  const void* face;        /* 48 */
  int32_t aice_size;       /* 56 */
  int32_t aitm_size;       /* 60 */
  int32_t flow_size;       /* 64 */
  int32_t kc2_size;        /* 68 */
  int32_t global_size;     /* 72 */
  int32_t local_size;      /* 76 */
  int32_t face_size;       /* 80 */
  /* The seven sizes end at byte 84; this word brings gma to 88, where an 8-byte pointer is
     aligned. */
  uint32_t rsv;            /* 84 */
  const void* gma;         /* 88 */
  const void* gmanvram;    /* 96 */
  int32_t gma_size;        /* 104 */
  int32_t gmanvram_size;   /* 108 */
} kvllite_db_result_t;

/* These must equal the sizeof of their records, which the assertions below fix at 88 and 64. */
#define KVLLITE_HUEKIT_KEY_BYTES 88u
#define KVLLITE_HUEKIT_INIT_BYTES 64u

HUEKIT_API int32_t huekit_init(uint32_t cam_id, const kvllite_huekit_init_t* init, uint32_t size);
/* Null when nothing matches; an answer stays readable until the library's
 * answers are cleared. */
HUEKIT_API const kvllite_db_result_t* huekit_db_query(uint32_t cam_id, const kvllite_huekit_key_t* key,
                                                      uint32_t size, uint32_t mode);
HUEKIT_API int32_t huekit_db_param_id_by_module_user_id(uint32_t cam_id, uint64_t user_id, uint32_t module_id);
HUEKIT_API int32_t huekit_db_delete(uint32_t cam_id, const kvllite_huekit_key_t* key, uint32_t size);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
/* With 4-byte pointers db_text1 would sit at 44 instead of 48. The checks stop the build when a
   field moves, where a mismatch would otherwise show up only as wrong data. They are compiled for
   C++ includers only. */
static_assert(sizeof(void*) == 8, "the database records are laid out for 64-bit pointers");
static_assert(sizeof(kvllite_huekit_key_t) == 88);
static_assert(offsetof(kvllite_huekit_key_t, stage) == 52);
static_assert(offsetof(kvllite_huekit_key_t, db_CameraModuleIDTone) == 56);
static_assert(offsetof(kvllite_huekit_key_t, db_FPSIDTone) == 60);
static_assert(offsetof(kvllite_huekit_key_t, user_id) == 64);
static_assert(offsetof(kvllite_huekit_key_t, query_mode) == 72);
static_assert(offsetof(kvllite_huekit_key_t, db_CustomFeature2IDTone) == 76);
static_assert(offsetof(kvllite_huekit_key_t, db_StandardIDTone) == 80);
static_assert(offsetof(kvllite_huekit_key_t, param_id) == 84);
static_assert(sizeof(kvllite_huekit_init_t) == 64);
static_assert(offsetof(kvllite_huekit_init_t, user_id) == 24);
static_assert(offsetof(kvllite_huekit_init_t, module_id) == 32);
static_assert(offsetof(kvllite_huekit_init_t, db_text0) == 40);
static_assert(offsetof(kvllite_huekit_init_t, db_text1) == 48);
/* Seven pointers of 8 bytes put the first size at 56. */
static_assert(offsetof(kvllite_db_result_t, aice_size) == 56);
static_assert(offsetof(kvllite_db_result_t, face_size) == 80);
static_assert(offsetof(kvllite_db_result_t, gma) == 88);
static_assert(offsetof(kvllite_db_result_t, gmanvram) == 96);
static_assert(offsetof(kvllite_db_result_t, gma_size) == 104);
static_assert(offsetof(kvllite_db_result_t, gmanvram_size) == 108);
#endif

#endif /* VIZEVE_HUEKIT_H */
