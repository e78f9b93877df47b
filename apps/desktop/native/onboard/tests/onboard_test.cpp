// The onboarding's commands: the step the page opens at, the finish that
// records the set-up without losing what ui.json holds, and the practice
// card that replaces the desktop's card list and reaches the Dorvel window.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/native/ipc/answer.hpp"
#include "desktop/native/onboard/onboard_commands.hpp"
#include "desktop/native/onboard/onboard_step.hpp"
#include "desktop/native/onboard/setup_flag.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/run_task.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::onboard {
namespace {

namespace fs = std::filesystem;
using ::tamboa::testing::read_bytes;
using ::tamboa::testing::write_bytes;

struct StepCase {
  bool finished;
  std::optional<std::string_view> variable;
  int step;
};

// Clamping and refusal meet at 255 and 256: 255 is a valid number and is lowered to step 4, while
// 256 is refused and gives step 1.
TEST(OnboardStep, TheVariableIsHeldToTheFourStepsAndAFinishedSetupAlwaysOpensAtTheFirst) {
  // The literal "\xff""3" is split because the hex escape would otherwise take the 3 as another
  // digit. Its first byte is not valid UTF-8, so the value gives 1 despite the 3.
  const std::vector<StepCase> cases{
      {false, std::nullopt, 1}, {false, "", 1},     {false, "  ", 1},    {false, "1", 1},    {false, "3", 3},
      {false, " 2\t", 2},       {false, "+2", 2},   {false, "4", 4},     {false, "9", 4},    {false, "255", 4},
      {false, "0", 1},          {false, "abc", 1},  {false, "-1", 1},    {false, "300", 1},  {false, "256", 1},
      {false, "+", 1},          {false, "-", 1},    {false, "2x", 1},    {false, "0003", 3}, {false, "\xff""3", 1},
      {true, "3", 1},           {true, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(step_from(c.finished, c.variable), c.step)
        << "finished " << c.finished << " variable " << (c.variable ? "\"" + std::string(*c.variable) + "\"" : "unset");
  }
}

class OnboardFiles : public ::tamboa::testing::TempHome {
 protected:
  // The base set-up runs before config is used, and the variable is cleared so a value inherited
  // from the shell cannot choose the step.
  void SetUp() override {
    TempHome::SetUp();
    fs::create_directories(config);
    ::unsetenv("TAM_BOA_ONBOARD_STEP");
  }
  // Environment variables belong to the process, so one set by a test would otherwise reach the
  // next.
  void TearDown() override {
    ::unsetenv("TAM_BOA_ONBOARD_STEP");
    TempHome::TearDown();
  }
  fs::path ui() const { return config / "ui.json"; }
};

// The variable stays at 3 throughout, so the change from 3 to 1 comes from the file alone.
TEST_F(OnboardFiles, TheStepReadsTheSetupFlagOfTheConfigurationFolder) {
  ::setenv("TAM_BOA_ONBOARD_STEP", "3", 1);
  EXPECT_EQ(onboard_step(), 3) << "no ui.json";
  write_bytes(ui(), R"({"setupFinished": "yes"})");
  EXPECT_EQ(onboard_step(), 3) << "a text is not the flag";
  write_bytes(ui(), R"({"setupFinished": true})");
  EXPECT_EQ(onboard_step(), 1);
}

// The flag starts as false, so this covers replacing a value as well as adding one. The nested
// member is compared as compact text to show its contents unchanged.
TEST_F(OnboardFiles, FinishingAddsTheFlagAndKeepsEveryOtherMember) {
  write_bytes(ui(), R"({"zeta": 1, "style": "floating", "mine": {"b": [1, 2]}, "setupFinished": false})");
  ASSERT_EQ(onboard_finish_blocking(), std::nullopt);
  const std::string written = read_bytes(ui());
  ASSERT_TRUE(written.ends_with("}\n")) << written;
  const auto doc = nlohmann::json::parse(written);
  EXPECT_EQ(doc["setupFinished"], true);
  EXPECT_EQ(doc["zeta"], 1);
  EXPECT_EQ(doc["style"], "floating");
  EXPECT_EQ(doc["mine"].dump(), R"({"b":[1,2]})");
  // The settings document is whole: the next load finds nothing to migrate.
  EXPECT_TRUE(doc.contains("general")) << written;
  EXPECT_TRUE(setup_finished(config));
  // The newline and exactly two spaces before the key show that it sits at the top level of the
  // indented document.
  EXPECT_NE(written.find("\n  \"setupFinished\": true"), std::string::npos) << "two-space indent: " << written;
}

// The finish still succeeds: the damaged bytes go to ui.json.bad and a new document takes the
// flag.
TEST_F(OnboardFiles, ADamagedSettingsFileIsMovedAsideNotLost) {
  write_bytes(ui(), "{not json");
  ASSERT_EQ(onboard_finish_blocking(), std::nullopt);
  EXPECT_EQ(read_bytes(config / "ui.json.bad"), "{not json");
  EXPECT_TRUE(setup_finished(config));
}

// A plain file stands where a parent folder is needed, so the folder cannot be created whatever
// the user's permissions. The text is that of the first save, which ends the finish before the
// flag is tried.
TEST_F(OnboardFiles, AFolderThatCannotBeMadeFailsWithTheSettingsText) {
  const fs::path blocker = home / "not-a-folder";
  write_bytes(blocker, "x");
  ::setenv("TAM_BOA_CONFIG_DIR", (blocker / "TamBoa").c_str(), 1);
  EXPECT_EQ(onboard_finish_blocking(), std::optional<std::string>("Settings could not be saved."));
}

// The commands as the router hands them over, with seams that record.
class OnboardCommands : public OnboardFiles {
 protected:
  void SetUp() override {
    OnboardFiles::SetUp();
    rt.start();
    onboarding.seams.show_dorvel = [this] { note("show_dorvel"); };
    onboarding.seams.to_dorvel_windows = [this](std::string_view event, const std::string& payload) {
      note("all " + std::string(event) + " " + payload);
    };
    onboarding.seams.to_dorvel = [this](std::string_view event, const std::string& payload) {
      note("dorvel " + std::string(event) + " " + payload);
    };
    onboarding.seams.finish_windows = [this] { note("finish_windows"); };
  }
  // Workers are stopped and joined before the base tear-down, so no task is still using the files
  // or the recorders.
  void TearDown() override {
    rt.stop();
    rt.join();
    OnboardFiles::TearDown();
  }

  // Seams may be called from a runtime thread, hence the lock.
  void note(std::string line) {
    std::lock_guard held(mutex);
    seen.push_back(std::move(line));
  }

  std::string call(std::string_view name, nlohmann::json args = nlohmann::json::object()) {
    for (const auto& row : onboard_commands()) {
      if (row.name != name) continue;
      ipc::Request request{std::string(name), std::move(args), "onboard"};
      // A row with a main function is called directly; otherwise its task is run on the executor
      // until it yields an answer.
      const ipc::Answer answer = row.main ? row.main(onboarding, request)
                                          : runtime_test::run_task(rt.executor(), row.task(onboarding, request));
      return (answer.ok ? "ok " : "error ") + ipc::answer_json(answer);
    }
    ADD_FAILURE() << "no command " << name;
    return {};
  }

  // The slot is passed as a parameter and not captured, because a coroutine keeps its parameters
  // but not its lambda's captures.
  std::vector<Card> stored_cards() {
    return runtime_test::run_task(rt.executor(), [](runtime::Slot<std::vector<Card>>& slot) -> runtime::Task<std::vector<Card>> {
      auto held = co_await slot.lock();
      co_return *held;
    }(cards));
  }

  runtime::Runtime rt{runtime::RuntimeOptions{2, 2}};
  runtime::Slot<std::vector<Card>> cards;
  // Declared after rt and cards because it binds to both while being constructed.
  Onboarding onboarding{cards, rt.blocking_executor(), {}};
  std::mutex mutex;
  std::vector<std::string> seen;
};

TEST_F(OnboardCommands, ThePracticeCardReplacesTheCardListAndGoesToTheDorvelWindow) {
  Card waiting;
  waiting.id = "req_1";
  // Two waiting cards are stored first, so a final size of 1 proves replacement rather than
  // appending.
  runtime_test::run_task(rt.executor(), [](runtime::Slot<std::vector<Card>>& slot, Card c) -> runtime::Task<void> {
    auto held = co_await slot.lock();
    *held = {c, c};
  }(cards, waiting));

  EXPECT_EQ(call("onboard_try_card", {{"species", " bit "}, {"name", "\tMochi  "}}), "ok null");
  const std::string card =
      R"({"id":"practice","agentLabel":"Claude Code","title":"npm test","detail":"","index":1,"total":1,)"
      R"("kind":"permission","prompt":"","options":[],"safety":false,"practice":true,"canAnswer":false})";
  // The order matters: window shown, then pet, then card. Both texts arrive trimmed, so " bit "
  // became "bit".
  EXPECT_EQ(seen, (std::vector<std::string>{"show_dorvel", R"(all dorvel-pet {"species":"bit","name":"Mochi"})",
                                            "dorvel permissions [" + card + "]"}));
  const auto now = stored_cards();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(cards::serialize_card(now[0]), card);
}

TEST_F(OnboardCommands, TheTryCardAndTheStepRefuseMistypedArgumentsBeforeAnyWork) {
  // The missing name is refused while the arguments are decoded, so the handler does not run and
  // no seam is recorded.
  EXPECT_EQ(call("onboard_try_card", {{"species", "bit"}}),
            R"(error "invalid args `name` for command `onboard_try_card`: command onboard_try_card missing required key name")");
  EXPECT_TRUE(seen.empty());
  ::setenv("TAM_BOA_ONBOARD_STEP", "9", 1);
  EXPECT_EQ(call("onboard_step"), "ok 4");
}

TEST_F(OnboardCommands, FinishingRecordsTheSetupThenStartsTheProgramAndHidesTheWindow) {
  EXPECT_EQ(call("onboard_finish"), "ok null");
  EXPECT_EQ(seen, std::vector<std::string>{"finish_windows"});
  EXPECT_TRUE(setup_finished(config));
  ::setenv("TAM_BOA_ONBOARD_STEP", "3", 1);
  // The variable asks for 3, but the saved flag wins and the step is 1.
  EXPECT_EQ(call("onboard_step"), "ok 1");
}

TEST_F(OnboardCommands, AFinishThatCannotSaveLeavesTheWindowsAlone) {
  const fs::path blocker = home / "not-a-folder";
  write_bytes(blocker, "x");
  ::setenv("TAM_BOA_CONFIG_DIR", (blocker / "TamBoa").c_str(), 1);
  EXPECT_EQ(call("onboard_finish"), R"(error "Settings could not be saved.")");
  // finish_windows must not run after a failed save, or the onboarding window would be hidden with
  // nothing recorded.
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace tamboa::onboard
