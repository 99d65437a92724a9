/* Types shared by both exported families of vizeve_kvllite.so: the host's
 * callbacks and the chip identifiers. Plain C, usable from C and C++. */
#ifndef KVLLITE_COMMON_H
#define KVLLITE_COMMON_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define KVLLITE_PRINTF_LIKE(fmt_idx, arg_idx) __attribute__((format(printf, fmt_idx, arg_idx)))
#else
#define KVLLITE_PRINTF_LIKE(fmt_idx, arg_idx)
#endif

#if defined(KVLLITE_BUILDING)
#define KVLLITE_API __attribute__((visibility("default")))
#else
#define KVLLITE_API
#endif

/* printf-style print: prints when enable is non-zero. The result is ignored. */
typedef int (*kvllite_print_fn)(int32_t enable, const char* tag, const char* format, ...)
    KVLLITE_PRINTF_LIKE(3, 4);
/* Message print: prints the finished text when enable is non-zero. */
typedef int (*kvllite_msg_print_fn)(int32_t enable, const char* tag, const char* text);
/* Property read: fills value (room for KVLLITE_PROP_VALUE_MAX bytes) or leaves it. */
typedef int (*kvllite_prop_get_fn)(const char* name, char* value);
/* Property write. */
typedef int (*kvllite_prop_set_fn)(const char* name, const char* value);

/* A property value holds 91 characters and the terminator. */
#define KVLLITE_PROP_VALUE_MAX 92

/* Chip identifiers of the init FLOW item. 0 is never a chip: it behaves as an
 * unknown chip everywhere. */
#define KVLLITE_CHIP_ID_KESTREL 0x6983u
#define KVLLITE_CHIP_ID_MERLIN  0x6985u
#define KVLLITE_CHIP_ID_OSPREY  0x6989u
#define KVLLITE_CHIP_ID_HARRIER 0x6991u

#ifdef __cplusplus
}
#endif

#endif /* KVLLITE_COMMON_H */
