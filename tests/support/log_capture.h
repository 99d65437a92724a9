// Print and property callbacks that a test installs the way a host does, and
// that keep what they received for the test to inspect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvltest {

struct Line {
  std::string tag;
  std::string text;  // the formatted line
};

// printf-style print callback: formats and records the line when enable != 0.
int capture_print(int32_t enable, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// A second, distinguishable print callback (records with tag prefixed "info:").
int capture_info_print(int32_t enable, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Message print callback.
int capture_msg_print(int32_t enable, const char* tag, const char* text);

std::vector<Line> lines();
void clear_lines();
// Number of recorded lines containing needle.
int count_lines(std::string_view needle);
bool has_line(std::string_view needle);
// All recorded text joined, for failure messages.
std::string dump_lines();

// Property callbacks over a test-owned store.
int test_get_prop(const char* name, char* value);
int test_set_prop(const char* name, const char* value);
void set_prop(const std::string& name, const std::string& value);
void clear_props();
// Names read through test_get_prop, in order.
std::vector<std::string> props_read();

}  // namespace kvltest
