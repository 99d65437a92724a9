// The product's dynamic symbol table, read from the ELF file itself: the only
// defined symbols a host can reach are the 21 entry points.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// ELF64 constants and field offsets (little-endian files only).
constexpr unsigned char kElfMagic[4] = {0x7f, 'E', 'L', 'F'};
constexpr unsigned kEiClass = 4, kEiData = 5;
constexpr unsigned char kElfClass64 = 2, kElfData2Lsb = 1;
// Offsets into the ELF file header. kEhSize, the header's full length, is also the smallest file
// dynamic_symbols accepts.
constexpr std::size_t kEhShoff = 0x28, kEhShentsize = 0x3A, kEhShnum = 0x3C, kEhSize = 0x40;
// Offsets inside one section header, relative to its start; kShdrSize is the smallest stride
// accepted between headers.
constexpr std::size_t kShType = 4, kShOffset = 24, kShSize = 32, kShLink = 40, kShEntsize = 56, kShdrSize = 64;
constexpr std::size_t kStName = 0, kStInfo = 4, kStOther = 5, kStShndx = 6, kSymSize = 24;
// The dynamic table is the one the loader resolves against, and it survives stripping, unlike the
// ordinary symbol table.
constexpr uint32_t kShtDynsym = 11;
constexpr uint16_t kShnUndef = 0;
constexpr unsigned kStbGlobal = 1, kStbWeak = 2, kStbGnuUnique = 10;
constexpr unsigned kSttFunc = 2;
constexpr unsigned kStvDefault = 0;

// One decoded table entry. A shndx of kShnUndef marks an import that some other module has to
// supply.
struct Symbol {
  std::string name;
  unsigned bind;
  unsigned type;
  unsigned visibility;
  uint16_t shndx;
};

// Holds the whole file in memory and decodes it on request. A file that can't be opened leaves
// bytes_ empty, so the failure surfaces in dynamic_symbols, not in the constructor.
class ElfFile {
 public:
  explicit ElfFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Every entry of the dynamic symbol table; fails the test on a malformed file.
  ::testing::AssertionResult dynamic_symbols(std::vector<Symbol>& out) const {
    // The size test must come first: it keeps the memcmp and the two identification bytes indexed
    // below inside the buffer.
    if (bytes_.size() < kEhSize || std::memcmp(bytes_.data(), kElfMagic, 4) != 0)
      return ::testing::AssertionFailure() << "not an ELF file (" << bytes_.size() << " bytes)";
    if (bytes_[kEiClass] != kElfClass64 || bytes_[kEiData] != kElfData2Lsb)
      return ::testing::AssertionFailure() << "not a little-endian ELF64 file";
    // The variable widths matter, since read() copies exactly as many bytes as its target holds.
    uint64_t shoff = 0;
    uint16_t shentsize = 0, shnum = 0;
    if (!read(kEhShoff, shoff) || !read(kEhShentsize, shentsize) || !read(kEhShnum, shnum))
      return ::testing::AssertionFailure() << "truncated header";
    if (shentsize < kShdrSize) return ::testing::AssertionFailure() << "bad section header size";
    bool found = false;
    for (uint16_t i = 0; i < shnum; ++i) {
      const uint64_t sh = shoff + uint64_t{i} * shentsize;
      uint32_t type = 0;
      if (!read(sh + kShType, type)) return ::testing::AssertionFailure() << "truncated section header " << i;
      if (type != kShtDynsym) continue;
      found = true;
      uint64_t off = 0, size = 0, entsize = 0;
      uint32_t link = 0;
      // Requiring entsize to be at least kSymSize also rules out 0, which would keep the symbol
      // loop from advancing.
      if (!read(sh + kShOffset, off) || !read(sh + kShSize, size) || !read(sh + kShEntsize, entsize) ||
          !read(sh + kShLink, link) || entsize < kSymSize || link >= shnum)
        return ::testing::AssertionFailure() << "bad dynsym header";
      // The link field of the symbol section is the index of the section that holds its names.
      const uint64_t strsh = shoff + uint64_t{link} * shentsize;
      uint64_t str_off = 0, str_size = 0;
      if (!read(strsh + kShOffset, str_off) || !read(strsh + kShSize, str_size) ||
          str_off > bytes_.size() || str_size > bytes_.size() - str_off)
        return ::testing::AssertionFailure() << "bad string table";
      // A partial entry at the end is ignored: with size 50 and entsize 24, entries at 0 and 24
      // are read and the loop stops at 48.
      for (uint64_t s = 0; s + entsize <= size; s += entsize) {
        uint32_t name = 0;
        unsigned char info = 0, other = 0;
        uint16_t shndx = 0;
        if (!read(off + s + kStName, name) || !read(off + s + kStInfo, info) || !read(off + s + kStOther, other) ||
            !read(off + s + kStShndx, shndx) || name >= str_size)
          return ::testing::AssertionFailure() << "bad symbol at " << s;
        const char* p = reinterpret_cast<const char*>(bytes_.data() + str_off + name);
        // The length is capped at what remains of the string table, so a name without a terminator
        // can't run past it.
        const std::size_t n = strnlen(p, static_cast<std::size_t>(str_size - name));
        // The info byte packs two fields: 0x12 gives bind 1 (global) and type 2 (function).
        // Visibility is the low two bits of the other byte.
        out.push_back({std::string(p, n), static_cast<unsigned>(info >> 4u), static_cast<unsigned>(info & 0xFu),
                       static_cast<unsigned>(other & 0x3u), shndx});
      }
    }
    if (!found) return ::testing::AssertionFailure() << "no dynamic symbol table";
    return ::testing::AssertionSuccess();
  }

 private:
  template <typename T>
  bool read(uint64_t off, T& v) const {
    // Comparing by subtraction avoids overflow in off + sizeof(T), and the first test keeps the
    // subtraction from wrapping. In a 100-byte file, 4 bytes at offset 98 are refused because only
    // 2 remain.
    if (off > bytes_.size() || sizeof(T) > bytes_.size() - off) return false;
    // Copying bytes lets a field sit at an offset that isn't aligned for T.
    std::memcpy(&v, bytes_.data() + off, sizeof(T));
    return true;
  }

  std::vector<unsigned char> bytes_;
};

TEST(Exports, OnlyTheEntryPointsAreDefined) {
  const std::set<std::string> want = {
      "kvllite_if4_initdip",         "kvllite_if4_calcdip",         "kvllite_if4_deletedip",
      "kvllite_if4_inittraw",        "kvllite_if4_calctraw",        "kvllite_if4_deletetraw",
      "kvllite_if4_initp1",          "kvllite_if4_calcp1",          "kvllite_if4_deletep1",
      "kvl_lite_GetAllocateSizeKVLS", "kvl_lite_GetAllocateSizeKVL", "kvl_lite_GetAllocateSizeTCY",
      "kvl_lite_InitKVLS",           "kvl_lite_InitKVL",            "kvl_lite_InitTCY",
      "kvl_lite_CalcKVLS",           "kvl_lite_CalcKVL",            "kvl_lite_CalcTCY",
      "kvl_lite_UninitKVLS",         "kvl_lite_UninitKVL",          "kvl_lite_UninitTCY",
  };
  // A set drops duplicates, so a name listed twice above would show here as a smaller count.
  ASSERT_EQ(want.size(), 21u);

  ElfFile elf(KVL_LIBRARY_PATH);
  std::vector<Symbol> symbols;
  ASSERT_TRUE(elf.dynamic_symbols(symbols)) << KVL_LIBRARY_PATH;

  std::set<std::string> defined;
  for (const Symbol& s : symbols) {
    if (s.shndx == kShnUndef) continue;
    // Local symbols are skipped because other modules can't bind to them.
    if (s.bind != kStbGlobal && s.bind != kStbWeak && s.bind != kStbGnuUnique) continue;
    EXPECT_TRUE(defined.insert(s.name).second) << "defined twice: " << s.name;
    // Only expected names have their type and visibility checked; an unexpected one is reported by
    // the comparisons after the loop.
    if (want.count(s.name) != 0) {
      EXPECT_EQ(s.type, kSttFunc) << s.name;
      EXPECT_EQ(s.visibility, kStvDefault) << s.name;
    }
  }
  EXPECT_EQ(defined, want);
  // The equality above already decides the result; these two loops name each extra or missing
  // symbol.
  for (const std::string& name : defined)
    EXPECT_TRUE(want.count(name) != 0) << "exported but not an entry point: " << name;
  for (const std::string& name : want)
    EXPECT_TRUE(defined.count(name) != 0) << "entry point missing: " << name;
}

}  // namespace
