// tam-boa-desktop --remove-agent-hooks run as a person runs it: every
// agent's hooks out of the real files, refused while a test profile is set,
// and exit code 0 either way.
#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

namespace tamboa {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

// Runs the desktop binary as a child process against a seeded Codex hooks file in a temporary
// home, then judges it by exit code and by what it left on disk. SetUp writes the file before each
// test, and the folder given to run() decides whether the removal is refused or carried out.
class RemoveAgentHooksMode : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    fs::create_directories(home / ".codex");
    // One Stop group holds our hook and a foreign one, so removal has to take a single array
    // element and keep its neighbour.
    write_bytes(codex(), "{\n  \"hooks\": {\n    \"Stop\": [\n      {\n        \"hooks\": [\n          {\n"
                         "            \"command\": \"/opt/tamboa/tam-boa-hook -e codex Stop\"\n          },\n"
                         "          {\n            \"command\": \"/usr/bin/notify-send\"\n          }\n        ]\n"
                         "      }\n    ]\n  }\n}\n");
  }
  fs::path codex() const { return home / ".codex" / "hooks.json"; }
  testing::ChildResult run(const std::string& config_dir) const {
    testing::ChildSpec spec;
    spec.argv = {TAMBOA_DESKTOP_BIN, "--remove-agent-hooks"};
    // HOME and XDG_CONFIG_HOME both point into the temporary home, where the tests look for the
    // hooks file and the backup.
    spec.env = {{"HOME", home.string()},
                {"TAM_BOA_CONFIG_DIR", config_dir},
                {"XDG_CONFIG_HOME", (home / ".config").string()},
                {"PATH", "/usr/bin:/bin"},
                {"ASAN_OPTIONS", "detect_leaks=0"}};
    return testing::run_child(spec);
  }
};

TEST_F(RemoveAgentHooksMode, RefusedWithATestProfile) {
  const std::string before = read_bytes(codex());
  const auto result = run(config.string());
  // Exit code 0 also means success, so only the unchanged bytes and the log line below prove the
  // refusal.
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(read_bytes(codex()), before);
  EXPECT_NE(read_bytes(config / "logs" / "dorvel.log").find("hook-remove refused reason=test-profile"),
            std::string::npos);
}

TEST_F(RemoveAgentHooksMode, RemovesOurEntriesFromTheRealFiles) {
  const auto result = run("");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // Compared byte for byte, so the two-space indent and final newline must survive the rewrite
  // too.
  EXPECT_EQ(read_bytes(codex()), "{\n  \"hooks\": {\n    \"Stop\": [\n      {\n        \"hooks\": [\n          {\n"
                                 "            \"command\": \"/usr/bin/notify-send\"\n          }\n        ]\n"
                                 "      }\n    ]\n  }\n}\n");
  EXPECT_TRUE(fs::exists(home / ".config" / "TamBoa" / "backups" / "codex"));
}

}  // namespace
}  // namespace tamboa
