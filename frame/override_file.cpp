/*
 * Reads decimal tuning values from a text file into a table of 32-bit words and shares the result
 * between cameras. An update copies the shared table, parses the file into that copy, then stores
 * it back under kvllite_pool_mutex, derives the common block from it and advances a generation
 * counter. A refresh compares the counter with the number kept in the camera's copy and takes the
 * lock only when they differ. A file that cannot be read leaves the values as they were.
 */
#include "frame/override_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/fixed_point.h"
#include "frame/handle_pool.h"
#include "frame/tuning_defaults.h"
#include "platform/log.h"

namespace {

// Expands the key list with macros that each add one, so an array key counts once however many
// words it has.
constexpr uint32_t count_keys() {
  uint32_t n = 0;
#define KVLLITE_TMP_S_(name) ++n;
#define KVLLITE_TMP_A_(name, count) ++n;
  KVLLITE_TMP_PARAM_KEYS(KVLLITE_TMP_S_, KVLLITE_TMP_A_)
#undef KVLLITE_TMP_S_
#undef KVLLITE_TMP_A_
  return n;
}
// If the constant were larger than the list, kvllite_tmp_param_keys would end in zero-filled rows,
// and parse_all walks every row.
static_assert(count_keys() == KVLLITE_TMP_PARAM_KEY_COUNT);

template <std::size_t N>
constexpr void fill(int32_t (&dst)[N], int32_t v) {
  for (auto& w : dst) w = v;
}
// N is deduced from the field and from the braced list alike, so a list one value short or long
// fails to compile instead of leaving words unset.
template <std::size_t N>
constexpr void set(int32_t (&dst)[N], const int32_t (&src)[N]) {
  for (std::size_t i = 0; i < N; ++i) dst[i] = src[i];
}


// Evaluated at compile time for both tables below. A field not assigned here, such as KC_enable,
// keeps what t{} gives it.
constexpr kvllite_tmp_param_t make_default_tmp_param() {
  kvllite_tmp_param_t t{};
  t.luma_comp_mode = 3;
  t.SPF_mode = 3;
  t.kernel_size = 4;
  t.zov_ae = 1;
  t.apl_sampling_area_mode = 2;
  t.FG_beta_glb = 150;
  t.FG_beta_lcl = 150;
  t.BG_beta_glb = 90;
  t.BG_beta_lcl = 90;
  t.FG_alpha = KVLLITE_Q10_ONE;
  t.BG_alpha = KVLLITE_Q10_ONE;
  t.FG_beta_left_boost = KVLLITE_Q10_ONE;
  t.FG_beta_right_boost = KVLLITE_Q10_ONE;
  t.BG_beta_left_boost = KVLLITE_Q10_ONE;
  t.BG_beta_right_boost = KVLLITE_Q10_ONE;
  t.ctrs_ctrl_by_brightness = 1;
  t.sigma_left_glb = 900;
  t.sigma_left_lcl_fg = 900;
  t.sigma_left_lcl_bg = 900;
  t.sigma_right_glb = 1500;
  t.sigma_right_lcl_fg = 1500;
  t.sigma_right_lcl_bg = 1500;
  t.FG_BG_diff_ratio = KVLLITE_Q10_ONE;
  set(t.gain_thd_glb, {1024, 2048, 4096, 8192});
  set(t.gain_thd_lcl, {1024, 2048, 4096, 8192});
  set(t.ctrs_str_glb, {1, 2048, 5632, 15000});
  set(t.ctrs_str_lcl, {2048, 3072, 5632, 6144});
  fill(t.base_ctrs_gain0, 300);
  fill(t.base_ctrs_gain1, 450);
  fill(t.base_ctrs_gain2, 825);
  fill(t.base_ctrs_gain3, 900);
  t.dark_str_cascade_glb = KVLLITE_Q10_ONE;
  set(t.dark_contrast_y,
      {512, 512, 614, 768, 870, 1024, 1024, 1224, 1524, 1624, 1524, 1224, 922, 768, 614, 512, 512});
  set(t.bright_contrast_y,
      {1524, 1524, 1524, 1524, 1624, 1824, 1824, 1624, 1524, 1524, 1524, 1324, 1124, 1024, 1024, 1024, 1024});
  t.bright_contrast_str_base = KVLLITE_Q10_ONE;
  t.cascade_alpha = KVLLITE_Q10_ONE;
  t.contrast_center = 1;
  fill(t.KcIn, 19);
  fill(t.KcOut, 19);
  set(t.zoom_in_ratio, {1, 3, 6, 16, 27});
  set(t.zoom_in_adjust, {0, 2048, 2048, 2048, 2048});
  set(t.sky_ratio, {0, 256, 512, 768, 1024});
  fill(t.sky_adjust, KVLLITE_Q10_ONE);
  set(t.plant_ratio, {0, 256, 512, 768, 1024});
  fill(t.plant_adjust, KVLLITE_Q10_ONE);
  fill(t.anchor_x_ratio, KVLLITE_Q10_ONE);
  fill(t.anchor_y_ratio, KVLLITE_Q10_ONE);
  t.face_weight_mode = 6;
  t.gain_idx_mode = 2;
  set(t.ac_decay_lut, {0, 768});
  t.ac_min = KVLLITE_Q10_ONE;
  t.frontlit_face = 1;
  t.sigma_left_face = 900;
  t.sigma_right_face = 700;
  set(t.dark_contrast_y_face,
      {1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1024, 1024, 1024, 1024, 1024, 1024});
  set(t.bright_contrast_y_face,
      {1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1024, 1024, 1024, 1024, 1024, 1024});
  set(t.gain_thd_face, {1024, 2560, 4096, 8192});
  set(t.ctrs_str_face, {3584, 4608, 5632, 8192});
  fill(t.base_ctrs_face_gain0, 525);
  fill(t.base_ctrs_face_gain1, 675);
  fill(t.base_ctrs_face_gain2, 825);
  fill(t.base_ctrs_face_gain3, 975);
  set(t.beta_constraint, {512, 2048});
  set(t.FGT_BGT_factor, {256, 1024});
  fill(t.OC_manual_fgt_avg_bgt, KVLLITE_CODE_MAX);
  t.GlbUseKvlGain = 1;
  t.fd_zoomratio = KVLLITE_Q10_ONE;
  t.byY_lookup_curve = 2;
  fill(t.base_pac_gain0, KVLLITE_Q10_ONE);
  fill(t.base_pac_gain1, KVLLITE_Q10_ONE);
  fill(t.base_pac_gain2, KVLLITE_Q10_ONE);
  fill(t.base_pac_gain3, KVLLITE_Q10_ONE);
  fill(t.base_pac_face_gain0, KVLLITE_Q10_ONE);
  fill(t.base_pac_face_gain1, KVLLITE_Q10_ONE);
  fill(t.base_pac_face_gain2, KVLLITE_Q10_ONE);
  fill(t.base_pac_face_gain3, KVLLITE_Q10_ONE);
  t.LFFaceEn = 1;
  return t;
}

// Publication counter of the process-wide blocks; starts at 1 so that a
// zero-filled copy always takes its first refresh.
std::atomic<uint32_t> g_shared_generation{1u};

bool is_name_char(char c) {
  // ASCII classes on purpose: the file's meaning must not depend on the locale.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// First occurrence of key that stands at the start of the text or after a
// character that cannot belong to a longer name; len when there is none.
std::size_t find_key(const char* text, std::size_t len, const char* key, std::size_t key_len) {
  // Returning len means "not found" to parse_key. The length test also keeps the unsigned
  // subtraction below from wrapping.
  if (key_len == 0 || key_len > len) return len;
  for (std::size_t pos = 0; pos + key_len <= len; ++pos) {
    // Searches only starts where the whole key still fits: with len 10 and key_len 4 at pos 0 that
    // is 7 bytes, positions 0 to 6. The memcmp below therefore stays inside the text.
    const void* hit = std::memchr(text + pos, key[0], len - key_len + 1 - pos);
    if (hit == nullptr) return len;
    pos = static_cast<std::size_t>(static_cast<const char*>(hit) - text);
    if (std::memcmp(text + pos, key, key_len) == 0 && (pos == 0 || !is_name_char(text[pos - 1]))) return pos;
  }
  return len;
}

// parse_values over a text of known length.
void parse_key(const char* text, std::size_t len, const char* key, int32_t* destination, int32_t count,
               const char* func) {
  std::size_t key_len = std::strlen(key);
  std::size_t pos = find_key(text, len, key, key_len);
  if (pos == len) return;
  // Steps over the whole key with its bracketed count; otherwise the 4 of a key ending in "[4]"
  // would be read as the first value.
  pos += key_len;
  int32_t i = 0;
  // Anything that is not a digit separates values, line breaks included, so an entry has to list
  // all count values before the next key begins. If the text ends early, the remaining words keep
  // their old values.
  while (i < count && pos < len) {
    if (!is_digit(text[pos])) {
      ++pos;
      continue;
    }
    // Unsigned accumulation keeps exactly the low 32 bits of any digit run.
    uint32_t v = 0;
    while (pos < len && is_digit(text[pos])) {
      v = v * 10u + static_cast<uint32_t>(text[pos] - '0');
      ++pos;
    }
    // The low 32 bits are taken as a signed word, so 4294967295 is stored as -1. A minus sign is
    // skipped like any other separator.
    destination[i] = static_cast<int32_t>(v);
    KVL_LOG("[%s][%d] %s %d %d\n\n", func, __LINE__, key, i, destination[i]);
    ++i;
  }
}

// Each key is searched from the start of the text, so the order of entries does not matter, and of
// a repeated key the first one counts.
void parse_all(const char* text, std::size_t len, int32_t* table, const char* func) {
  // Text behind an embedded NUL is ignored, which matches parse_values, where strlen sets the end.
  const void* nul = std::memchr(text, '\0', len);
  if (nul != nullptr) len = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
  for (const kvllite_tmp_param_key_t& k : kvllite_tmp_param_keys)
    parse_key(text, len, k.key, table + k.first_word, static_cast<int32_t>(k.count), func);
}

// Opens a regular file without blocking: a fifo or device of that name must
// not hang the init.
FILE* open_regular(const char* path) {
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Checks the descriptor already open, so the file tested is the file read, even if the name is
  // replaced in between.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  FILE* f = ::fdopen(fd, "r");
  // On success the stream owns the descriptor and fclose releases it; when fdopen fails it is
  // still ours to close.
  if (f == nullptr) ::close(fd);
  return f;
}

// The lines name read_tmp_param, the step of the init that they report on.
#define KVL_TMP_LOGS(func, fmt, ...) KVL_LOG("[%s][%d] " fmt, (func), __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// Returns 0 with the table untouched on any failure up to the allocation, and 1 once the text was
// parsed, even if it is empty or holds no known key.
int32_t read_file_into(const char* path, int32_t* table, const char* func) {
  FILE* f = open_regular(path);
  if (f == nullptr) {
    KVL_TMP_LOGS(func, "Unable to open tone_tmp_param.txt, use default param\n\n");
    return 0;
  }
  if (std::fseek(f, 0, SEEK_END) != 0) {
    KVL_TMP_LOGS(func, "fseek fail: SEEK_END\n\n");
    std::fclose(f);
    return 0;
  }
  long file_size = std::ftell(f);
  if (file_size < 0) {
    KVL_TMP_LOGS(func, "fseek fail: file_size < 0\n");
    std::fclose(f);
    return 0;
  }
  // Tested before the malloc, so the size of the file cannot drive the allocation past the limit.
  if (file_size > KVLLITE_TMP_PARAM_FILE_MAX) {
    KVL_TMP_LOGS(func, "tone_tmp_param.txt too large: %ld bytes, limit %ld, file ignored\n\n", file_size,
                 KVLLITE_TMP_PARAM_FILE_MAX);
    std::fclose(f);
    return 0;
  }
  // The size query left the position at the end; without this seek fread would return nothing.
  if (std::fseek(f, 0, SEEK_SET) != 0) {
    KVL_TMP_LOGS(func, "fseek fail: SEEK_SET\n");
    std::fclose(f);
    return 0;
  }
  auto* buf = static_cast<char*>(std::malloc(static_cast<std::size_t>(file_size) + 1u));
  if (buf == nullptr) {
    KVL_TMP_LOGS(func, "Unable to allocate memory\n\n");
    std::fclose(f);
    return 0;
  }
  // Parsing goes by the bytes really read, since the file may have shrunk after it was measured.
  // The extra byte allocated above leaves room for the terminator.
  std::size_t got = std::fread(buf, 1, static_cast<std::size_t>(file_size), f);
  buf[got] = '\0';
  std::fclose(f);
  parse_all(buf, got, table, "parse_values");
  std::free(buf);
  return 1;
}

}  // namespace

// Each row pairs the text to search for with a word index, the byte offset divided by 4: an array
// of 4 at offset 40 gets a key ending in "[4]" and first_word 10. This relies on the struct being
// made of 32-bit words.
const kvllite_tmp_param_key_t kvllite_tmp_param_keys[KVLLITE_TMP_PARAM_KEY_COUNT] = {
#define KVLLITE_TMP_S_(name) {#name "[1]", offsetof(kvllite_tmp_param_t, name) / 4, 1},
#define KVLLITE_TMP_A_(name, n) {#name "[" #n "]", offsetof(kvllite_tmp_param_t, name) / 4, n},
    KVLLITE_TMP_PARAM_KEYS(KVLLITE_TMP_S_, KVLLITE_TMP_A_)
#undef KVLLITE_TMP_S_
#undef KVLLITE_TMP_A_
};

// Stays constant as the source for kvllite_shared_param_reset, while the table below changes with
// each update and is accessed under kvllite_pool_mutex.
constinit const kvllite_tmp_param_t kvllite_tmp_param_default = make_default_tmp_param();
constinit kvllite_tmp_param_t kvllite_tmp_param = make_default_tmp_param();
// Initialised from the built-in table before main; nothing reads it earlier.
kvllite_common_param_t kvllite_common_param = kvllite_default_common_param;

// The table must span a whole kvllite_tmp_param_t, because parse_all writes at the word offsets of
// its fields.
void read_tmp_param(int32_t* table) {
  KVL_BANNER_BEGIN();
  if (table == nullptr) return;
  (void)read_file_into(KVLLITE_TMP_PARAM_FILE, table, __func__);
}

// The text must end in NUL, and destination must have room for count words. A key that is not
// found leaves destination as it was.
void parse_values(const char* text, const char* key, int32_t* destination, int32_t count) {
  if (text == nullptr || key == nullptr || destination == nullptr) return;
  parse_key(text, std::strlen(text), key, destination, count, __func__);
}

// Overwrites just the KC enable word and the in and out knots; the other words of the block keep
// their values. With a null argument only the banners are logged.
void write_common_param(kvllite_common_param_t* block, const int32_t* table) {
  KVL_BANNER_BEGIN();
  if (block != nullptr && table != nullptr) {
    const auto* t = reinterpret_cast<const kvllite_tmp_param_t*>(table);
    block->w[KVLLITE_COMMON_KC_ENABLE_WORD] = t->KC_enable;
    for (uint32_t k = 0; k < KVLLITE_KC_KNOTS; ++k) {
      block->w[KVLLITE_COMMON_KC_IN_WORD + k] = t->KcIn[k];
      block->w[KVLLITE_COMMON_KC_OUT_WORD + k] = t->KcOut[k];
    }
  }
  KVL_BANNER_END();
}

// For text already in memory that need not be terminated: at most len bytes are read.
void kvllite_tmp_param_parse_buffer(const char* text, std::size_t len, int32_t* table) {
  if (text == nullptr || table == nullptr) return;
  parse_all(text, len, table, "parse_values");
}

int32_t kvllite_tmp_param_read_path(const char* path, int32_t* table) {
  if (path == nullptr || table == nullptr) return 0;
  return read_file_into(path, table, "read_tmp_param");
}

void kvllite_tmp_param_update(kvllite_shared_param_copy_t* copy, const char* path) {
  if (copy == nullptr) return;
  // Start from the current table: keys the file lacks keep the last values read.
  {
    std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
    copy->tmp = kvllite_tmp_param;
  }
  // The file is read into the camera's own copy, so no lock is held over I/O.
  if (path == nullptr) {
    read_tmp_param(reinterpret_cast<int32_t*>(&copy->tmp));
  } else {
    KVL_BANNER_BEGIN();
    (void)read_file_into(path, reinterpret_cast<int32_t*>(&copy->tmp), "read_tmp_param");
  }
  // Table, common block and counter change within one locked section, so a refresh holding the
  // same lock cannot pair the table of one update with the common block of another.
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  kvllite_tmp_param = copy->tmp;
  write_common_param(&kvllite_common_param, reinterpret_cast<const int32_t*>(&kvllite_tmp_param));
  copy->common = kvllite_common_param;
  uint32_t gen = g_shared_generation.load(std::memory_order_relaxed) + 1u;
  // After 4294967295 the sum wraps to 0, the number a zero-filled copy carries; skipping it keeps
  // such a copy from passing as current.
  if (gen == 0u) gen = 1u;
  g_shared_generation.store(gen, std::memory_order_release);
  // The camera already holds what it has just published, so its next refresh returns early unless
  // someone else publishes first.
  copy->generation = gen;
}

void kvllite_shared_param_refresh(kvllite_shared_param_copy_t* copy) {
  if (copy == nullptr) return;
  // Unlocked fast path for the usual case of no change. It tests for equality, not order, because
  // the counter can wrap; an update that lands just after the test is picked up by the next call.
  if (g_shared_generation.load(std::memory_order_acquire) == copy->generation) return;
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  copy->tmp = kvllite_tmp_param;
  copy->common = kvllite_common_param;
  // Read again under the lock, so the number belongs to the blocks just copied and not to the
  // value seen in the test above.
  copy->generation = g_shared_generation.load(std::memory_order_relaxed);
}

void kvllite_shared_param_reset() {
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  kvllite_tmp_param = kvllite_tmp_param_default;
  kvllite_common_param = kvllite_default_common_param;
  // Counts onward instead of restarting, so that copies filled before the reset see a different
  // number and reload the defaults.
  uint32_t gen = g_shared_generation.load(std::memory_order_relaxed) + 1u;
  if (gen == 0u) gen = 1u;
  g_shared_generation.store(gen, std::memory_order_release);
}
