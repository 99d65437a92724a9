#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "standin_android.h"

namespace {

class StandinProperties : public ::testing::Test {
 protected:
  void SetUp() override { standin_property_clear(); }
  void TearDown() override { standin_property_clear(); }
};

// Reads into a buffer of exactly the platform's size, guarded on both sides.
struct Guarded {
  char before[8];
  char value[STANDIN_PROP_VALUE_MAX];
  char after[8];
  Guarded() {
    // The value is filled as well as the guards, so a missing terminator shows. The struct holds
    // char arrays alone and has no padding.
    std::memset(this, '#', sizeof *this);
  }
  bool guards_intact() const {
    for (char c : before) if (c != '#') return false;
    for (char c : after) if (c != '#') return false;
    return true;
  }
};

TEST_F(StandinProperties, ValueBounds) {
  // 91 characters and the terminator take 92 bytes, Android's limit for a property value.
  const std::string longest(91, 'x');
  ASSERT_EQ(standin_property_set("vendor.a", longest.c_str()), 0);
  Guarded g;
  EXPECT_EQ(standin_property_get("vendor.a", g.value), 91);
  EXPECT_EQ(std::string(g.value), longest);
  EXPECT_EQ(g.value[91], '\0');
  EXPECT_TRUE(g.guards_intact());

  // One more character is refused and the old value stays.
  EXPECT_EQ(standin_property_set("vendor.a", std::string(92, 'y').c_str()), -1);
  EXPECT_EQ(standin_property_set("vendor.a", std::string(500, 'y').c_str()), -1);
  Guarded g2;
  EXPECT_EQ(standin_property_get("vendor.a", g2.value), 91);
  EXPECT_EQ(std::string(g2.value), longest);
  EXPECT_TRUE(g2.guards_intact());
}

TEST_F(StandinProperties, UnsetEmptyAndRefusedNames) {
  Guarded g;
  EXPECT_EQ(standin_property_get("vendor.none", g.value), 0);
  EXPECT_EQ(g.value[0], '\0');

  ASSERT_EQ(standin_property_set("vendor.empty", ""), 0);
  EXPECT_EQ(standin_property_get("vendor.empty", g.value), 0);
  EXPECT_EQ(g.value[0], '\0');

  EXPECT_EQ(standin_property_set("", "1"), -1);
  EXPECT_EQ(standin_property_set(nullptr, "1"), -1);
  EXPECT_EQ(standin_property_set("vendor.b", nullptr), -1);
  // The terminator counts towards the name limit: a name of STANDIN_PROP_NAME_MAX characters is
  // refused and one character less is accepted.
  EXPECT_EQ(standin_property_set(std::string(STANDIN_PROP_NAME_MAX, 'n').c_str(), "1"), -1);
  EXPECT_EQ(standin_property_set(std::string(STANDIN_PROP_NAME_MAX - 1, 'n').c_str(), "1"), 0);
  // A null name reads like an unset property: length 0 and an empty string.
  EXPECT_EQ(standin_property_get(nullptr, g.value), 0);
  EXPECT_EQ(g.value[0], '\0');
  EXPECT_EQ(standin_property_get("vendor.b", nullptr), 0);
}

TEST_F(StandinProperties, OverwriteAndClear) {
  ASSERT_EQ(standin_property_set("vendor.c", "12"), 0);
  // The new value is shorter than the old, so a leftover tail would show in the length.
  ASSERT_EQ(standin_property_set("vendor.c", "3"), 0);
  Guarded g;
  EXPECT_EQ(standin_property_get("vendor.c", g.value), 1);
  EXPECT_STREQ(g.value, "3");
  standin_property_clear();
  EXPECT_EQ(standin_property_get("vendor.c", g.value), 0);
  EXPECT_STREQ(g.value, "");
}

}  // namespace
