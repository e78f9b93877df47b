// A new user's first start, as a person walks it: the program opens the
// onboarding window, the four steps are clicked through with xdotool on the
// spots the page puts its buttons, Claude Code and Codex (both on this
// machine) are connected from the agent step, the practice request is
// answered on the Dorvel window, and the finish records the set-up. Then
// the real Claude Code, offline, runs the hooks that were written and its
// request reaches the running program. Each step's screenshot is kept.
#include "probe_fixture.hpp"

#include <nlohmann/json.hpp>

#include <sched.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace tamboa {
namespace {

using namespace std::chrono_literals;
using testing::ChildResult;
using testing::ChildSpec;
using testing::eventually;
using testing::read_bytes;
namespace fs = std::filesystem;

const fs::path agents_dir = fs::path(TAMBOA_BUILD_DIR) / "agents";
const fs::path claude_bin = agents_dir / "claude-code" / "node_modules" / ".bin" / "claude";
const fs::path fake_model = fs::path(TAMBOA_SOURCE_DIR) / "apps/desktop/native/connect/tests/data/fake-model.py";

struct WalkTexts {
  std::string pick, found, allowed, done;
};

class OnboardingWalk : public testing::ProbeFixture {
 protected:
  void SetUp() override {
    ProbeFixture::SetUp();
    // Offline: the program, its display clients and the agent share a
    // network of their own with only a loopback, so the agent reaches the
    // program's bridge and the fake model and nothing else.
    ASSERT_EQ(::unshare(CLONE_NEWNET), 0) << "no network namespace of our own could be made";
    ChildSpec up;
    up.argv = {"/usr/sbin/ip", "link", "set", "lo", "up"};
    up.limit = 10s;
    ASSERT_EQ(testing::run_child(up).exit_code, 0) << "loopback did not come up (iproute2)";
    // A first start: no settings yet.
    fs::remove(config / "ui.json");
    // Claude Code as its user has it: a settings file of their own.
    fs::create_directories(home / ".claude");
    std::ofstream(home / ".claude" / "settings.json") << "{\n  \"theme\": \"dark\"\n}\n";
    // A Codex command on PATH that answers nothing but its version.
    fs::create_directories(home / "bin");
    std::ofstream(home / "bin" / "codex") << "#!/bin/sh\n[ \"$1\" = --version ] && echo 'codex-cli 0.130.0'\nexit 0\n";
    fs::permissions(home / "bin" / "codex", fs::perms::owner_all);
    path = (home / "bin").string() + ":" + claude_bin.parent_path().string() + ":/usr/bin:/bin";
  }

  bool open_program(std::map<std::string, std::string> extra = {}) {
    extra["PATH"] = path;
    extra["TAM_BOA_TIMING_LOG"] = (home / "timing.log").string();
    if (!display.ok() || !start(extra)) return false;
    ids = window_ids();
    return ids.contains("onboard") && ids.contains("dorvel") &&
           eventually([&] { return page_finished("onboard", "tamboa://app/onboard"); }, 60s) &&
           eventually([&] { return map_state(ids["onboard"]) == "IsViewable"; }, 30s);
  }

  // The page shows `selector` (a step, a state), within the limit.
  bool shows(const std::string& selector, std::chrono::milliseconds limit = 30s) {
    return eventually([&] { return page_box("onboard", selector).has_value(); }, limit, 200ms);
  }

  // A person's click on the onboarding page's element once it is at rest.
  bool press(const std::string& selector) {
    const auto box = resting_box(ids["onboard"], "onboard", selector);
    if (!box) return false;
    tool({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(box->x + box->width / 2),
          std::to_string(box->y + box->height / 2)});
    tool({"/usr/bin/xdotool", "click", "1"});
    return true;
  }

  // The screen as a person sees it a moment after the page changed: the
  // window's paint follows the page a little later.
  void screenshot(const std::string& name) {
    std::this_thread::sleep_for(800ms);
    keep_screenshot(name);
  }

  // The four steps by clicks; the step headings and the practice's answer
  // in the page's language.
  void walk(const WalkTexts& texts, const std::string& shots) {
    // Step 1: the pet and its place.
    ASSERT_TRUE(shows("main[data-step=\"1\"] button[data-species=\"bit\"]")) << output();
    EXPECT_EQ(heading(), texts.pick);
    screenshot(shots + "1_pet.png");
    ASSERT_TRUE(press("button[data-species=\"bit\"]"));
    ASSERT_TRUE(shows("button[data-species=\"bit\"][aria-pressed=\"true\"]"));
    ASSERT_TRUE(press("footer button.main"));

    // Step 2: both agents found and selected; connecting them moves on.
    ASSERT_TRUE(shows("main[data-step=\"2\"] li.agent[data-agent=\"codex\"] .switch[aria-checked=\"true\"]")) << output();
    ASSERT_TRUE(shows("li.agent[data-agent=\"claude\"] .switch[aria-checked=\"true\"]"));
    EXPECT_EQ(heading(), texts.found);
    screenshot(shots + "2_connect.png");
    ASSERT_TRUE(press("footer button.main"));
    ASSERT_TRUE(shows("main[data-step=\"3\"]", 90s)) << dorvel_log();
    EXPECT_FALSE(page_box("onboard", "p.note").has_value()) << "an agent was not connected";

    // Step 3: the practice request goes to the Dorvel window and is allowed there.
    ASSERT_TRUE(press("button.practice"));
    ASSERT_TRUE(shows(".stage[data-try=\"ask\"]"));
    const auto allow = resting_box(ids["dorvel"], "dorvel", "main[data-painted=\"alert\"] button[data-choice=\"allow\"]", 60s);
    ASSERT_TRUE(allow) << dorvel_log();
    screenshot(shots + "3_practice.png");
    ASSERT_TRUE(click(*allow)) << dorvel_log();
    ASSERT_TRUE(shows(".stage[data-try=\"allowed\"]")) << dorvel_log();
    EXPECT_EQ(page_text("onboard", ".stage-text"), texts.allowed);
    screenshot(shots + "3_allowed.png");
    ASSERT_TRUE(press("footer button.main"));

    // Step 4: the finish hides the window and records the set-up.
    ASSERT_TRUE(shows("main[data-step=\"4\"]"));
    EXPECT_EQ(heading(), texts.done);
    screenshot(shots + "4_finish.png");
    ASSERT_TRUE(press("footer button.main"));
    ASSERT_TRUE(eventually([&] { return map_state(ids["onboard"]) != "IsViewable"; }, 30s));
    const auto ui = nlohmann::json::parse(read_bytes(config / "ui.json"), nullptr, false);
    ASSERT_TRUE(ui.is_object()) << read_bytes(config / "ui.json");
    EXPECT_EQ(ui.value("setupFinished", false), true);
  }

  std::optional<std::string> heading() { return page_text("onboard", "section.body h1"); }

  std::string path;
  std::map<std::string, std::string> ids;
};

TEST_F(OnboardingWalk, ANewUserConnectsClaudeCodeAndCodexTriesACardAndFinishes) {
  ASSERT_EQ(::access(claude_bin.c_str(), X_OK), 0) << "Claude Code is missing: scripts/test installs it through scripts/agents";
  ASSERT_TRUE(open_program()) << output() << diag_log();
  walk({"Pick your dorvel buddy", "We found 2 agents", "Allowed — that’s all there is to it.", "You’re all set"},
       "onboard_");
  if (HasFatalFailure()) return;

  // The agents' files hold our hooks, the user's own member kept.
  const std::string claude_settings = read_bytes(home / ".claude" / "settings.json");
  EXPECT_NE(claude_settings.find("tam-boa-hook"), std::string::npos) << claude_settings;
  EXPECT_NE(claude_settings.find("\"theme\": \"dark\""), std::string::npos) << claude_settings;
  const std::string codex_hooks = read_bytes(home / ".codex" / "hooks.json");
  EXPECT_NE(codex_hooks.find("tam-boa-hook -e codex"), std::string::npos) << codex_hooks;

  // The real Claude Code, offline, runs them: its start and its request
  // reach the running program, and the request waits as a card.
  const fs::path script = home / "claude.sh";
  std::ofstream(script) << "set -e\n"
                        << "/usr/bin/python3 '" << fake_model.string() << "' '" << (home / "port").string() << "' '"
                        << (home / "requests.log").string() << "' 'touch " << (home / "marker").string() << "' &\n"
                        << "server=$!\ntrap 'kill $server' EXIT\n"
                        << "for i in $(seq 1 200); do [ -f '" << (home / "port").string() << "' ] && break; sleep 0.05; done\n"
                        << "cd '" << home.string() << "'\n"
                        << "env -i HOME='" << home.string() << "' PATH='" << path << "' TAM_BOA_CONFIG_DIR='"
                        << config.string() << "' ASAN_OPTIONS=detect_leaks=0 "
                        << "ANTHROPIC_BASE_URL=http://127.0.0.1:$(cat '" << (home / "port").string() << "') "
                        << "ANTHROPIC_API_KEY=sk-offline-test DISABLE_AUTOUPDATER=1 DISABLE_TELEMETRY=1 "
                        << "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 '" << claude_bin.string()
                        << "' -p 'Run the command you are given.' --output-format json\n";
  ChildSpec spec;
  spec.argv = {"/bin/sh", script.string()};
  spec.limit = 180s;
  auto agent = std::async(std::launch::async, [spec] { return testing::run_child(spec); });
  const auto hooks_log = [&] { return read_bytes(config / "logs" / "hooks.log"); };
  EXPECT_TRUE(eventually([&] { return hooks_log().find("agent=claude event=SessionStart") != std::string::npos; }, 90s))
      << hooks_log();
  // Allowed on its card, the command runs.
  const auto card = resting_box(ids["dorvel"], "dorvel", "main[data-painted=\"alert\"] button[data-choice=\"allow\"]", 90s);
  ASSERT_TRUE(card) << hooks_log() << dorvel_log();
  screenshot("onboard_5_claude_card.png");
  ASSERT_TRUE(click(*card)) << dorvel_log();
  ASSERT_EQ(agent.wait_for(120s), std::future_status::ready);
  const ChildResult run = agent.get();
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(fs::exists(home / "marker")) << run.out << hooks_log();
  EXPECT_NE(hooks_log().find("agent=claude event=PermissionRequest"), std::string::npos) << hooks_log();
}

// The same walk for a German desktop: the page speaks German, and the
// agents are connected all the same (a preview asked before the program is
// ready is refused with a key the page knows whatever the words, and is
// asked again).
TEST_F(OnboardingWalk, TheWalkOnAGermanDesktopSpeaksGermanAndConnectsTheAgents) {
  ASSERT_TRUE(open_program({{"LANG", "de_DE.UTF-8"}})) << output() << diag_log();
  walk({"Wähle deinen Dorvel-Begleiter", "Wir haben 2 Agenten gefunden", "Zugelassen – mehr ist es nicht.",
        "Alles bereit"},
       "onboard_de_");
  if (HasFatalFailure()) return;
  EXPECT_NE(read_bytes(home / ".claude" / "settings.json").find("tam-boa-hook"), std::string::npos);
  EXPECT_NE(read_bytes(home / ".codex" / "hooks.json").find("tam-boa-hook -e codex"), std::string::npos);
}

}  // namespace
}  // namespace tamboa
