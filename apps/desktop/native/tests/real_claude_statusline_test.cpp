// Claude Code itself runs the status-line mode: the real agent from npm,
// started in a terminal of its own (a private tmux server) and offline in a
// network namespace with loopback only, with its settings naming
// tam-boa-desktop --claude-statusline. Its first screen shows our line.
#include "tests/support/child_process.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/real_agents.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace tamboa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_bytes;

constexpr const char* api_key = "sk-ant-offline-statusline-0123456789";

class RealClaudeStatusline : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    claude = testing::real_claude_bin();
    ASSERT_EQ(::access(claude.c_str(), X_OK), 0) << "Claude Code is missing: scripts/test installs it through scripts/agents";
    fs::create_directories(home / ".claude");
    fs::create_directories(home / "work");
    std::ofstream(home / ".claude" / "settings.json")
        << R"({"statusLine":{"type":"command","command":")" << TAMBOA_DESKTOP_BIN << R"( --claude-statusline"}})";
    // Past the first-run questions: onboarding done, the key and the folder
    // already accepted (Claude Code keeps the key's last 20 characters).
    const std::string key(api_key);
    std::ofstream(home / ".claude.json") << R"({"hasCompletedOnboarding":true,"theme":"dark",)"
                                         << R"("customApiKeyResponses":{"approved":[")" << key.substr(key.size() - 20)
                                         << R"("],"rejected":[]},"projects":{")" << (home / "work").string()
                                         << R"(":{"hasTrustDialogAccepted":true,"allowedTools":[]}}})";
  }
  void TearDown() override {
    tmux({"kill-server"});
    TempHome::TearDown();
  }
  testing::ChildResult tmux(std::vector<std::string> args) {
    testing::ChildSpec spec;
    spec.argv = {"/usr/bin/tmux", "-S", (home / "tmux.sock").string()};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}, {"TERM", "xterm-256color"}};
    spec.limit = 10s;
    return testing::run_child(spec);
  }

  fs::path claude;
};

TEST_F(RealClaudeStatusline, ClaudeCodeShowsTheLineOurModePrints) {
  const fs::path script = home / "run.sh";
  std::ofstream(script) << "/usr/sbin/ip link set lo up\ncd '" << (home / "work").string() << "'\n"
                        << "exec env -i HOME='" << home.string() << "' PATH=/usr/bin:/bin TERM=xterm-256color "
                        << "TAM_BOA_CONFIG_DIR='" << config.string() << "' ASAN_OPTIONS=detect_leaks=0 "
                        << "ANTHROPIC_API_KEY=" << api_key << " ANTHROPIC_BASE_URL=http://127.0.0.1:9 "
                        << "DISABLE_AUTOUPDATER=1 DISABLE_TELEMETRY=1 CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 '"
                        << claude.string() << "'\n";
  const auto started = tmux({"new-session", "-d", "-s", "claude", "-x", "160", "-y", "40",
                             "/usr/bin/unshare --net /bin/sh '" + script.string() + "'"});
  ASSERT_EQ(started.exit_code, 0) << started.err;
  std::string screen;
  const bool shown = testing::eventually(
      [&] {
        screen = tmux({"capture-pane", "-p", "-t", "claude"}).out;
        return screen.find("\n  Claude\n") != std::string::npos;
      },
      90s, 500ms);
  EXPECT_TRUE(shown) << screen;
  EXPECT_EQ(read_bytes(config / "claude-statusline-last.txt"), "no") << "no rate limits offline";
  EXPECT_NE(read_bytes(config / "logs" / "hooks.log").find("statusline agent=claude rate_limits=no\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(config / "claude-usage.json"));
}

}  // namespace
}  // namespace tamboa
