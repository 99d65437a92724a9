// The newer family's public header as a camera host sees it: the item-type
// tables a host builds its lists from, the callbacks it hands over, the
// exported entry points, and the header's use from a C translation unit.
#include "kvllite_if4.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/log_capture.h"

namespace {

struct ItemRow {
  const char* call;
  bool input;
  int32_t type;            // the header's item-type constant
  int32_t host_type;       // the number a host puts into the item
  uint32_t expected_size;  // the header's expected-size constant
  uint32_t host_size;      // the byte count a host sends for the item
  size_t record_size;      // the record the header gives the item
};

// Every item a host may send. The type numbers and byte counts are the ones
// of the host interface, written out here so that a wrong constant in the
// header cannot agree with itself.
const std::vector<ItemRow>& item_rows() {
  static const std::vector<ItemRow> rows = {
      {"initdip", true, KVLLITE_IF4_INITDIP_IN_FLOW, 0, KVLLITE_IF4_INITDIP_IN_FLOW_SIZE, 16,
       sizeof(kvllite_if4_init_flow_t)},
      {"initdip", true, KVLLITE_IF4_INITDIP_IN_DB, 1, KVLLITE_IF4_INITDIP_IN_DB_SIZE, 16, sizeof(kvllite_if4_init_db_t)},
      {"initdip", true, KVLLITE_IF4_INITDIP_IN_FUNCTION, 2, KVLLITE_IF4_INITDIP_IN_FUNCTION_SIZE, 32,
       sizeof(kvllite_if4_init_function_t)},
      {"inittraw", true, KVLLITE_IF4_INITTRAW_IN_FLOW, 0, KVLLITE_IF4_INITTRAW_IN_FLOW_SIZE, 16,
       sizeof(kvllite_if4_init_flow_t)},
      {"inittraw", true, KVLLITE_IF4_INITTRAW_IN_DB, 1, KVLLITE_IF4_INITTRAW_IN_DB_SIZE, 16,
       sizeof(kvllite_if4_init_db_t)},
      {"inittraw", true, KVLLITE_IF4_INITTRAW_IN_FUNCTION, 2, KVLLITE_IF4_INITTRAW_IN_FUNCTION_SIZE, 32,
       sizeof(kvllite_if4_init_function_t)},
      {"initp1", true, KVLLITE_IF4_INITP1_IN_FLOW, 0, KVLLITE_IF4_INITP1_IN_FLOW_SIZE, 16,
       sizeof(kvllite_if4_init_flow_t)},
      {"initp1", true, KVLLITE_IF4_INITP1_IN_DB, 1, KVLLITE_IF4_INITP1_IN_DB_SIZE, 16, sizeof(kvllite_if4_init_db_t)},
      {"initp1", true, KVLLITE_IF4_INITP1_IN_FUNCTION, 2, KVLLITE_IF4_INITP1_IN_FUNCTION_SIZE, 32,
       sizeof(kvllite_if4_init_function_t)},

      {"calcdip", true, KVLLITE_IF4_CALCDIP_IN_FLOW, 0, KVLLITE_IF4_CALCDIP_IN_FLOW_SIZE, 176,
       sizeof(kvllite_if4_calc_flow_t)},
      {"calcdip", true, KVLLITE_IF4_CALCDIP_IN_DB, 1, KVLLITE_IF4_CALCDIP_IN_DB_SIZE, 76, sizeof(kvllite_db_key_t)},
      {"calcdip", true, KVLLITE_IF4_CALCDIP_IN_FD, 2, KVLLITE_IF4_CALCDIP_IN_FD_SIZE, 1988, sizeof(kvllite_if4_fd_t)},
      {"calcdip", true, KVLLITE_IF4_CALCDIP_IN_AE, 3, KVLLITE_IF4_CALCDIP_IN_AE_SIZE, 904, sizeof(kvllite_if4_ae_t)},
      {"calcdip", true, KVLLITE_IF4_CALCDIP_IN_CROP, 4, KVLLITE_IF4_CALCDIP_IN_CROP_SIZE, 164,
       sizeof(kvllite_if4_crop_t)},
      {"calcdip", true, KVLLITE_IF4_CALCDIP_IN_STAT, 5, KVLLITE_IF4_CALCDIP_IN_STAT_SIZE, 96,
       sizeof(kvllite_if4_stat_t)},
      {"calcdip", true, KVLLITE_IF4_CALCDIP_IN_AISEG, 6, KVLLITE_IF4_CALCDIP_IN_AISEG_SIZE, 1640,
       sizeof(kvllite_if4_aiseg_t)},
      {"calcdip", true, KVLLITE_IF4_CALCDIP_IN_AEPIPE, 7, KVLLITE_IF4_CALCDIP_IN_AEPIPE_SIZE, 16,
       sizeof(kvllite_if4_aepipe_item_t)},
      {"calcdip", true, KVLLITE_IF4_CALCDIP_IN_LTMPIPE, 8, KVLLITE_IF4_CALCDIP_IN_LTMPIPE_SIZE, 16,
       sizeof(kvllite_if4_ltmpipe_item_t)},
      {"calcdip", true, KVLLITE_IF4_CALCDIP_IN_LUT, 9, KVLLITE_IF4_CALCDIP_IN_LUT_SIZE, 1152, sizeof(kvllite_if4_lut_t)},
      {"calcdip", true, KVLLITE_IF4_CALCDIP_IN_DBG0, 10, KVLLITE_IF4_CALCDIP_IN_DBG0_SIZE, 24,
       sizeof(kvllite_if4_dbg0_t)},
      {"calcdip", true, KVLLITE_IF4_CALCDIP_IN_CUSTOM, 22, KVLLITE_IF4_CALCDIP_IN_CUSTOM_SIZE, 2080,
       sizeof(kvllite_if4_custom_t)},
      {"calcdip", false, KVLLITE_IF4_CALCDIP_OUT_KVLREG, 11, KVLLITE_IF4_CALCDIP_OUT_KVLREG_SIZE, 16,
       sizeof(kvllite_reg_out_t)},
      {"calcdip", false, KVLLITE_IF4_CALCDIP_OUT_DWGREG, 12, KVLLITE_IF4_CALCDIP_OUT_DWGREG_SIZE, 16,
       sizeof(kvllite_reg_out_t)},
      {"calcdip", false, KVLLITE_IF4_CALCDIP_OUT_RACREG, 13, KVLLITE_IF4_CALCDIP_OUT_RACREG_SIZE, 16,
       sizeof(kvllite_reg_out_t)},
      {"calcdip", false, KVLLITE_IF4_CALCDIP_OUT_GAIN, 14, KVLLITE_IF4_CALCDIP_OUT_GAIN_SIZE, 3676,
       sizeof(kvllite_ctrl_gain_t)},
      {"calcdip", false, KVLLITE_IF4_CALCDIP_OUT_CUSTGAIN, 15, KVLLITE_IF4_CALCDIP_OUT_CUSTGAIN_SIZE, 8,
       sizeof(kvllite_cust_gain_t)},
      {"calcdip", false, KVLLITE_IF4_CALCDIP_OUT_KVLGAIN, 16, KVLLITE_IF4_CALCDIP_OUT_KVLGAIN_SIZE, 4,
       sizeof(uint32_t)},
      {"calcdip", false, KVLLITE_IF4_CALCDIP_OUT_DUMP, 17, KVLLITE_IF4_CALCDIP_OUT_DUMP_SIZE, 16,
       sizeof(kvllite_if4_dump_buff_t)},
      {"calcdip", false, KVLLITE_IF4_CALCDIP_OUT_EXIF, 18, KVLLITE_IF4_CALCDIP_OUT_EXIF_SIZE, 1296,
       sizeof(kvllite_if4_exif_t)},
      {"calcdip", false, KVLLITE_IF4_CALCDIP_OUT_RSV0, 19, KVLLITE_IF4_CALCDIP_OUT_RSV0_SIZE, 16236,
       sizeof(kvllite_if4_calcdip_rsv0_t)},
      {"calcdip", false, KVLLITE_IF4_CALCDIP_OUT_RSV1, 20, KVLLITE_IF4_CALCDIP_OUT_RSV1_SIZE, 8,
       sizeof(kvllite_if4_calcdip_rsv1_t)},
      {"calcdip", false, KVLLITE_IF4_CALCDIP_OUT_PREREG, 21, KVLLITE_IF4_CALCDIP_OUT_PREREG_SIZE, 16,
       sizeof(kvllite_reg_out_t)},

      {"calctraw", true, KVLLITE_IF4_CALCTRAW_IN_FLOW, 0, KVLLITE_IF4_CALCTRAW_IN_FLOW_SIZE, 32,
       sizeof(kvllite_if4_traw_flow_t)},
      {"calctraw", true, KVLLITE_IF4_CALCTRAW_IN_DB, 1, KVLLITE_IF4_CALCTRAW_IN_DB_SIZE, 76, sizeof(kvllite_db_key_t)},
      {"calctraw", true, KVLLITE_IF4_CALCTRAW_IN_FD, 2, KVLLITE_IF4_CALCTRAW_IN_FD_SIZE, 1988,
       sizeof(kvllite_if4_fd_t)},
      {"calctraw", true, KVLLITE_IF4_CALCTRAW_IN_CROP, 3, KVLLITE_IF4_CALCTRAW_IN_CROP_SIZE, 164,
       sizeof(kvllite_if4_kvls_crop_t)},
      {"calctraw", true, KVLLITE_IF4_CALCTRAW_IN_CROP2, 4, KVLLITE_IF4_CALCTRAW_IN_CROP2_SIZE, 164,
       sizeof(kvllite_if4_crop_t)},
      {"calctraw", false, KVLLITE_IF4_CALCTRAW_OUT_KVLSREG, 4, KVLLITE_IF4_CALCTRAW_OUT_KVLSREG_SIZE, 16,
       sizeof(kvllite_reg_out_t)},
      {"calctraw", false, KVLLITE_IF4_CALCTRAW_OUT_SMPREREG, 5, KVLLITE_IF4_CALCTRAW_OUT_SMPREREG_SIZE, 16,
       sizeof(kvllite_reg_out_t)},
      {"calctraw", false, KVLLITE_IF4_CALCTRAW_OUT_TRAW0, 6, KVLLITE_IF4_CALCTRAW_OUT_TRAW0_SIZE, 8,
       sizeof(kvllite_if4_traw0_out_t)},
      {"calctraw", false, KVLLITE_IF4_CALCTRAW_OUT_ITUNE, 7, KVLLITE_IF4_CALCTRAW_OUT_ITUNE_SIZE, 8,
       sizeof(kvllite_if4_traw_itune_out_t)},

      {"calcp1", true, KVLLITE_IF4_CALCP1_IN_FLOW, 0, KVLLITE_IF4_CALCP1_IN_FLOW_SIZE, 56,
       sizeof(kvllite_if4_p1_flow_t)},
      {"calcp1", true, KVLLITE_IF4_CALCP1_IN_DB, 1, KVLLITE_IF4_CALCP1_IN_DB_SIZE, 76, sizeof(kvllite_db_key_t)},
      {"calcp1", true, KVLLITE_IF4_CALCP1_IN_AE, 2, KVLLITE_IF4_CALCP1_IN_AE_SIZE, 904, sizeof(kvllite_if4_ae_t)},
      {"calcp1", true, KVLLITE_IF4_CALCP1_IN_AEPIPE, 3, KVLLITE_IF4_CALCP1_IN_AEPIPE_SIZE, 16,
       sizeof(kvllite_if4_aepipe_item_t)},
      {"calcp1", true, KVLLITE_IF4_CALCP1_IN_LTMPIPE, 4, KVLLITE_IF4_CALCP1_IN_LTMPIPE_SIZE, 16,
       sizeof(kvllite_if4_ltmpipe_item_t)},
      {"calcp1", true, KVLLITE_IF4_CALCP1_IN_LUT, 6, KVLLITE_IF4_CALCP1_IN_LUT_SIZE, 88,
       sizeof(kvllite_lut_ptr_block_t)},
      {"calcp1", false, KVLLITE_IF4_CALCP1_OUT_TCYREG, 5, KVLLITE_IF4_CALCP1_OUT_TCYREG_SIZE, 8,
       sizeof(kvllite_if4_p1_out_t)},
  };
  return rows;
}

// A host sizes each item from its record; a record that disagrees with the
// expected size would be cut short or overrun by the intake. Within one list a
// type names one record only, and the dip call keeps its inputs and outputs
// apart so that an item in the wrong list is recognised as foreign.
TEST(If4Header, ItemTablesAreConsistent) {
  std::set<std::string> seen;
  std::set<int32_t> dip_in, dip_out;
  for (const ItemRow& row : item_rows()) {
    SCOPED_TRACE(std::string(row.call) + (row.input ? " in " : " out ") + std::to_string(row.host_type));
    EXPECT_EQ(row.type, row.host_type);
    EXPECT_EQ(row.expected_size, row.host_size);
    if (KVLLITE_IF4_PTR64) {
      EXPECT_EQ(row.record_size, row.host_size);
    }
    const std::string key = std::string(row.call) + (row.input ? "/in/" : "/out/") + std::to_string(row.type);
    EXPECT_TRUE(seen.insert(key).second) << "type listed twice";
    if (std::string(row.call) == "calcdip") (row.input ? dip_in : dip_out).insert(row.type);
  }
  EXPECT_EQ(dip_in, (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 22}));
  EXPECT_EQ(dip_out, (std::set<int32_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}));
}

// The callbacks a host installs fit the function item as they are, in the
// order debug print, info print, property read, property write.
[[maybe_unused]] const kvllite_if4_init_function_t kHostFunctions = {
    &kvltest::capture_print, &kvltest::capture_info_print, &kvltest::test_get_prop, &kvltest::test_set_prop};

// Every entry point the header declares is exported from the product under
// its plain C name, with the declared signature.
TEST(If4Header, EntryPointsAreExportedByCName) {
  void* lib = dlopen(KVL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  struct Sym {
    const char* name;
    const void* declared;
  };
  const Sym syms[] = {
      {"kvllite_if4_initdip", reinterpret_cast<const void*>(&kvllite_if4_initdip)},
      {"kvllite_if4_calcdip", reinterpret_cast<const void*>(&kvllite_if4_calcdip)},
      {"kvllite_if4_deletedip", reinterpret_cast<const void*>(&kvllite_if4_deletedip)},
      {"kvllite_if4_inittraw", reinterpret_cast<const void*>(&kvllite_if4_inittraw)},
      {"kvllite_if4_calctraw", reinterpret_cast<const void*>(&kvllite_if4_calctraw)},
      {"kvllite_if4_deletetraw", reinterpret_cast<const void*>(&kvllite_if4_deletetraw)},
      {"kvllite_if4_initp1", reinterpret_cast<const void*>(&kvllite_if4_initp1)},
      {"kvllite_if4_calcp1", reinterpret_cast<const void*>(&kvllite_if4_calcp1)},
      {"kvllite_if4_deletep1", reinterpret_cast<const void*>(&kvllite_if4_deletep1)},
  };
  for (const Sym& s : syms) {
    SCOPED_TRACE(s.name);
    void* found = dlsym(lib, s.name);
    ASSERT_NE(found, nullptr);
    // The program links the same library, so the declared function is the
    // exported one.
    EXPECT_EQ(found, s.declared);
  }
  dlclose(lib);
}

// A host written in C includes the header on its own; the layout checks in it
// then run under the C compiler. Needs a C compiler at test time.
TEST(If4Header, CompilesAsC) {
  const std::filesystem::path include_dir = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "include";
  const std::filesystem::path header = include_dir / "kvllite_if4.h";
  if (!std::filesystem::exists(header)) GTEST_SKIP() << "source tree not found beside the test";
  const char* cc_env = std::getenv("CC");
  const std::string cc = (cc_env != nullptr && *cc_env != '\0') ? cc_env : "cc";
  if (std::system((cc + " --version >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "no C compiler";
  const std::string cmd = cc + " -std=c11 -pedantic -Wall -Wextra -Wshadow -Wundef -Werror -fsyntax-only -x c -I\"" +
                          include_dir.string() + "\" \"" + header.string() + "\" >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

}  // namespace
