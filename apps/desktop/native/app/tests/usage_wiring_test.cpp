// The usage meter's way out in the application: each existing Dorvel window
// gets one copy of an event, a mirror still being created none, and no
// other page any.
#include "app_fixture.hpp"

#include "desktop/native/app/usage_wiring.hpp"
#include "desktop/native/usage/usage_meter.hpp"

#include <gtest/gtest.h>

namespace tamboa::app::app_test {
namespace {

class UsageWiring : public AppFixture {
 protected:
  // Label and payload are joined in one string, so a single comparison checks the receivers, their
  // order and the body.
  std::vector<std::string> labels_of(const std::string& event) {
    std::vector<std::string> labels;
    for (const auto& e : windows.events()) {
      if (e.event == event) labels.push_back(e.label + " " + e.payload_json);
    }
    return labels;
  }
};

TEST_F(UsageWiring, EveryDorvelWindowOnceButTheMirrorBeingCreated) {
  make_usage_record(*app);
  ASSERT_NE(app->usage, nullptr);
  // make_usage_record leaves a raw pointer in the application; this takes ownership, so the record
  // is freed when the test ends.
  const std::unique_ptr<usage::UsageRecord> made(app->usage);
  for (const char* label : {"dorvel-2", "dorvel-3", "dorvel-8"}) {
    shell::WindowRecord mirror;
    mirror.label = label;
    // An empty optional means the window was created, hence the false.
    ASSERT_FALSE(windows.create_window(mirror)) << label;
  }
  // The window dorvel-3 exists by now, so only this mark can keep the event from it. Copies are
  // left for dorvel, dorvel-2 and dorvel-8.
  dorvel.record.mirror_being_created.set("dorvel-3");
  usage::emit_to_dorvels(*app->usage, "usage-update", nlohmann::json{{"agent", "codex"}, {"unknown", true}});
  ASSERT_TRUE(pump_until([&] { return !labels_of("usage-update").empty(); }));
  EXPECT_EQ(labels_of("usage-update"), (std::vector<std::string>{
                                           R"(dorvel {"agent":"codex","unknown":true})",
                                           R"(dorvel-2 {"agent":"codex","unknown":true})",
                                           R"(dorvel-8 {"agent":"codex","unknown":true})",
                                       }));
  // With the mark cleared the same window is served again, which makes four copies instead of
  // three.
  dorvel.record.mirror_being_created.set(std::nullopt);
  usage::emit_to_dorvels(*app->usage, "usage-warn", nlohmann::json::object());
  ASSERT_TRUE(pump_until([&] { return labels_of("usage-warn").size() == 4; }));
  EXPECT_EQ(labels_of("usage-warn"), (std::vector<std::string>{"dorvel {}", "dorvel-2 {}", "dorvel-3 {}", "dorvel-8 {}"}));
}

}  // namespace
}  // namespace tamboa::app::app_test
