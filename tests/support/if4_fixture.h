// Base fixture of the newer-family internal tests: a clean pool, family
// counts and logging, the test's callbacks in the FUNCTION item, gated lines
// on, and controllers allocated at init.
#pragma once

#include <gtest/gtest.h>

#include "frame/handle_pool.h"
#include "frame/if4_init.h"
#include "kvllite_if4.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace kvltest {

inline void reset_frame_state() {
  kvllite_pool_reset();
  kvllite_if4_family_reset();
  kvllite_log_reset();
}

class If4Fixture : public ::testing::Test {
 protected:
  kvllite_if4_init_function_t fns_{capture_print, nullptr, test_get_prop, test_set_prop};
  kvllite_if4_init_flow_t flow_{"v7", KVLLITE_CHIP_ID_HARRIER, 1};

  void SetUp() override {
    reset_frame_state();
    clear_props();
    set_prop("vendor.debug.kvl.log.level", "65535");
    set_prop("vendor.debug.kvl.delay.data.malloc", "1");
    clear_lines();
  }
  void TearDown() override { reset_frame_state(); }
};

}  // namespace kvltest
