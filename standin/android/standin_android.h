// Stand-in for the Android log and system-property services. On a phone these
// calls go to the platform; here the log goes to standard error and the
// properties live in an in-process store that hosts and tests can set.
#pragma once

#include <cstdarg>

#if defined(STANDIN_BUILDING)
#define STANDIN_API __attribute__((visibility("default")))
#else
#define STANDIN_API
#endif

extern "C" {

inline constexpr int STANDIN_LOG_DEBUG = 3;
// A property value holds at most 91 characters and its terminator.
inline constexpr int STANDIN_PROP_VALUE_MAX = 92;
inline constexpr int STANDIN_PROP_NAME_MAX = 256;

STANDIN_API int standin_log_vprint(int prio, const char* tag, const char* fmt, va_list ap)
    __attribute__((format(printf, 3, 0)));
STANDIN_API int standin_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Copies the value into value (STANDIN_PROP_VALUE_MAX bytes) and returns its
// length; an unset property yields the empty text and 0.
STANDIN_API int standin_property_get(const char* name, char* value);
// Sets a property; values longer than 91 characters and over-long names are
// refused with -1, as the platform refuses them.
STANDIN_API int standin_property_set(const char* name, const char* value);
// Forgets every property (tests start from a clean store).
STANDIN_API void standin_property_clear();
}
