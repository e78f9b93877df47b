/*
 * Checks that the saved relay switch reads as on for nothing but a JSON object whose "enabled" is
 * the boolean true. A missing or empty file, broken JSON, another top-level type, and "true" or 1
 * in place of the boolean all read as off.
 */
#include "desktop/native/relay/relay_switch.hpp"

#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

namespace tamboa::relay {
namespace {

using testing::write_bytes;

class RelaySwitch : public testing::TempHome {};

TEST_F(RelaySwitch, OnlyABooleanTrueSwitchesItOn) {
  struct Case {
    const char* bytes;
    bool on;
  };
  const Case cases[] = {
      {R"({"enabled": true})", true},
      {R"({"enabled": true, "host": "x"})", true},
      {R"({"enabled": false})", false},
      {R"({"enabled": "true"})", false},
      {R"({"enabled": 1})", false},
      {R"({})", false},
      {R"([true])", false},
      {R"(true)", false},
      {R"({"enabled": tru)", false},
      {"", false},
  };
  // The folder must exist before write_bytes puts the file there.
  std::filesystem::create_directories(config);
  EXPECT_FALSE(read_relay_switch(config)) << "no file";
  for (const auto& c : cases) {
    write_bytes(config / "relay.json", c.bytes);
    EXPECT_EQ(read_relay_switch(config), c.on) << c.bytes;
  }
}

}  // namespace
}  // namespace tamboa::relay
