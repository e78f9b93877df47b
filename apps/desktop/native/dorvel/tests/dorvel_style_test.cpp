// The style command over the recording shell and a runtime of its own:
// what it writes, when it counts a quest, and who hears of it.
#include "desktop/native/dorvel/dorvel_style.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/fake/fake_main_loop.hpp"
#include "platform/shell/fake/fake_screen_shell.hpp"
#include "platform/shell/fake/fake_window_shell.hpp"
#include "tests/support/run_task.hpp"
#include "tests/support/temp_home.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace tamboa::dorvel {
namespace {

// Runs the command's task on a real runtime while the shells and main loop are fakes that the test
// drives itself. The shell d is built from loop, windows and screen, so it must be declared after
// them.
class StyleCommand : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    for (const char* label : {"dorvel", "dorvel-2", "dorvel-3", "settings"}) {
      shell::WindowRecord r;
      r.label = label;
      r.popup = std::string_view(label).starts_with("dorvel");
      ASSERT_FALSE(windows.create_window(r));
    }
    screen.set_displays(std::vector<shell::ScreenDisplay>{{"A", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1}}, 0);
    // Parked off every display, as before the reveal.
    ASSERT_TRUE(screen.place_above("dorvel", {-9000, -9000, 328, 40}));
    rt.start();
    d.blocking = rt.blocking_executor();
    // Quests are collected in a list, so a test can see both that one was counted and how often.
    d.seams.record_quest = [this](std::string_view quest) { quests.emplace_back(quest); };
    std::filesystem::create_directories(config);
    std::ofstream(config / "ui.json") << R"({"style": "attached", "mine": true})";
  }
  void TearDown() override {
    // The runtime is stopped and joined before the temporary home is torn down, so no worker is
    // still using the files under it.
    rt.stop();
    rt.join();
    TempHome::TearDown();
  }

  // Waits for the task's answer, then runs what was queued on the fake main loop, so placement and
  // events are visible as soon as this returns.
  ipc::Answer call(const nlohmann::json& args) {
    const auto& row = style_commands()[0];
    auto answer = runtime_test::run_task(rt.executor(), row.task(d, ipc::Request{"set_dorvel_style", args, "dorvel"}));
    loop.run_pending();
    return answer;
  }
  // Each window's "dorvel-style" payloads.
  std::map<std::string, std::vector<std::string>> heard() {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& e : windows.events()) {
      if (e.event == "dorvel-style") out[e.label].push_back(e.payload_json);
    }
    return out;
  }
  nlohmann::json ui() { return nlohmann::json::parse(testing::read_bytes(config / "ui.json")); }

  runtime::Runtime rt;
  shell::FakeMainLoop loop;
  shell::FakeWindowShell windows;
  shell::FakeScreenShell screen{windows};
  place::DorvelShell d{loop, windows, screen, {}};
  std::vector<std::string> quests;
};

TEST_F(StyleCommand, AChangeIsSavedCountedRevealedPlacedAndHeardOnceByEachPage) {
  const ipc::Answer answer = call({{"style", "desk"}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);
  EXPECT_EQ(ui()["style"], "desk");
  EXPECT_EQ(ui()["mine"], true) << "keys it does not know are kept";
  EXPECT_EQ(quests, (std::vector<std::string>{"dorvel-style"}));
  EXPECT_TRUE(d.record.revealed.load());
  // Placed in the desk corner of the work area.
  EXPECT_EQ(*screen.server_rect("dorvel"), (shell::Rect{1576, 984, 328, 40}));
  // Payloads are JSON text, hence the inner quotes.
  const std::vector<std::string> once{"\"desk\""};
  EXPECT_EQ(heard(), (std::map<std::string, std::vector<std::string>>{
                         {"dorvel", once}, {"dorvel-2", once}, {"dorvel-3", once}, {"settings", once}}));
}

TEST_F(StyleCommand, TheSameStyleOrAWordThatFallsBackToItIsNoChange) {
  for (const char* word : {"attached", "sideways"}) {
    SCOPED_TRACE(word);
    // Without this the second word would find the first one's event too, and the list would hold
    // two payloads.
    windows.clear_events();
    EXPECT_TRUE(call({{"style", word}}).ok);
    EXPECT_EQ(ui()["style"], "attached");
    // The normalised word is what the pages are told.
    EXPECT_EQ(heard()["settings"], (std::vector<std::string>{"\"attached\""}));
  }
  // The pages are told even when nothing changed; only the quest depends on a real change.
  EXPECT_TRUE(quests.empty());
}

TEST_F(StyleCommand, ABadArgumentChangesNothing) {
  const std::string before = testing::read_bytes(config / "ui.json");
  for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{"style", 3}}}) {
    SCOPED_TRACE(args.dump());
    EXPECT_FALSE(call(args).ok);
  }
  // The bytes are compared rather than the parsed values, so even a rewrite that only changed the
  // formatting would fail.
  EXPECT_EQ(testing::read_bytes(config / "ui.json"), before);
  EXPECT_TRUE(heard().empty());
  EXPECT_FALSE(d.record.revealed.load());
}

TEST_F(StyleCommand, AFailedWriteAnswersItsErrorAndTellsNobody) {
  // The configuration folder is a file now: nothing can be saved there.
  const auto plain = home / "plain";
  testing::write_bytes(plain, "not a folder");
  ::setenv("TAM_BOA_CONFIG_DIR", plain.c_str(), 1);
  // Saving has to come before every other effect: when it fails, no page is told, no quest is
  // counted and the window is not marked as revealed.
  const ipc::Answer answer = call({{"style", "desk"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "Settings could not be saved.");
  EXPECT_TRUE(heard().empty());
  EXPECT_TRUE(quests.empty());
  EXPECT_FALSE(d.record.revealed.load());
}

TEST_F(StyleCommand, TheEmitLeavesOutAMirrorBeingBuilt) {
  windows.destroy_window("dorvel");
  // With "dorvel" gone and "dorvel-2" marked as under construction, "dorvel-3" is the one Dorvel
  // window left to send through. The mark bars a window from sending, not from receiving.
  d.record.mirror_being_created.set("dorvel-2");
  emit_to_all_dorvel_windows(d, "dorvel-style", "\"desk\"");
  loop.run_pending();
  // Sent through dorvel-3, it still reaches the page being built.
  EXPECT_EQ(heard().size(), 3u);
  // Now "dorvel-2", still marked, and "settings" remain. Neither may act as the sender, so the
  // event is dropped and even "settings" hears nothing.
  windows.destroy_window("dorvel-3");
  windows.clear_events();
  emit_to_all_dorvel_windows(d, "dorvel-style", "\"desk\"");
  loop.run_pending();
  EXPECT_TRUE(heard().empty()) << "no Dorvel window to send through";
}

}  // namespace
}  // namespace tamboa::dorvel
