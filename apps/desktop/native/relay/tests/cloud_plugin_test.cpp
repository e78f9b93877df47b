// The cloud plugin archive, read back by independent ZIP readers (Python's
// zipfile and unzip -t).
#include "desktop/native/relay/cloud_plugin.hpp"

#include "tests/support/running_child.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tamboa::relay {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::read_bytes;

const std::string TOKEN = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class CloudPlugin : public testing::TempHome {};

// Joins the child's lines until read_line gives none, putting a newline after each. The 30 s limit
// applies to each line, not to the whole run, and the exit status is not looked at, so callers
// judge by the text alone.
std::string run_child(std::vector<std::string> argv) {
  testing::RunningChild child(std::move(argv));
  std::string out;
  while (auto line = child.read_line(std::chrono::seconds(30))) out += *line + "\n";
  return out;
}

TEST(CloudPluginCrc, TheZipChecksum) {
  EXPECT_EQ(crc32(""), 0u);
  // This sum is the well-known check value of the common CRC-32, so a wrong polynomial, bit order
  // or final inversion shows here.
  EXPECT_EQ(crc32("123456789"), 0xcbf43926u);
  EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog"), 0x414fa339u);
}

TEST_F(CloudPlugin, FiveStoredEntriesThatIndependentReadersAccept) {
  // The spaces and the closing slash must be gone from the host in relay.json, which is compared
  // exactly below.
  const auto written = write_cloud_plugin(config, " https://relay.example.com/ ", TOKEN, "0.1.78");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, config / "updates" / "tam-boa-cloud-plugin.zip");
  // The archive carries the token, so neither it nor its folder may be open to other users.
  EXPECT_EQ(mode_of(*written), 0600u);
  EXPECT_EQ(mode_of(config / "updates"), 0700u);

  const auto report = nlohmann::json::parse(run_child({TAMBOA_PYTHON, TAMBOA_PLUGIN_CHECK, written->string()}));
  EXPECT_TRUE(report["bad"].is_null()) << report.dump();
  const auto& entries = report["entries"];
  // The loop below reads by position, so a wrong count has to end the test here.
  ASSERT_EQ(entries.size(), 5u) << report.dump();
  // Whole texts in archive order, so a moved entry, a reordered key or a lost newline fails.
  // SessionEnd alone has a timeout of 1 where the other six hooks have 8.
  const std::vector<std::pair<std::string, std::string>> want = {
      {".claude-plugin/plugin.json",
       "{\n  \"name\": \"tam-boa\",\n  \"version\": \"0.1.78\",\n"
       "  \"description\": \"Sends Claude cloud events to this Tam Boa.\",\n"
       "  \"installationPreference\": \"auto_install\"\n}\n"},
      {"version.json", "{\"version\":\"0.1.78\"}\n"},
      {"hooks/hooks.json",
       R"({"hooks":{)"
       R"("Notification":[{"hooks":[{"args":["${CLAUDE_PLUGIN_ROOT}/hooks/relay.cjs","Notification"],"async":true,"command":"node","timeout":8,"type":"command"}]}],)"
       R"("PostToolUse":[{"hooks":[{"args":["${CLAUDE_PLUGIN_ROOT}/hooks/relay.cjs","PostToolUse"],"async":true,"command":"node","timeout":8,"type":"command"}]}],)"
       R"("PreToolUse":[{"hooks":[{"args":["${CLAUDE_PLUGIN_ROOT}/hooks/relay.cjs","PreToolUse"],"async":true,"command":"node","timeout":8,"type":"command"}]}],)"
       R"("SessionEnd":[{"hooks":[{"args":["${CLAUDE_PLUGIN_ROOT}/hooks/relay.cjs","SessionEnd"],"async":true,"command":"node","timeout":1,"type":"command"}]}],)"
       R"("SessionStart":[{"hooks":[{"args":["${CLAUDE_PLUGIN_ROOT}/hooks/relay.cjs","SessionStart"],"async":true,"command":"node","timeout":8,"type":"command"}]}],)"
       R"("Stop":[{"hooks":[{"args":["${CLAUDE_PLUGIN_ROOT}/hooks/relay.cjs","Stop"],"async":true,"command":"node","timeout":8,"type":"command"}]}],)"
       R"("UserPromptSubmit":[{"hooks":[{"args":["${CLAUDE_PLUGIN_ROOT}/hooks/relay.cjs","UserPromptSubmit"],"async":true,"command":"node","timeout":8,"type":"command"}]}]}})"
       "\n"},
      {"hooks/relay.cjs", read_bytes(fs::path(TAMBOA_HOOK_SCRIPT))},
      {"relay.json", R"({"host":"https://relay.example.com","token":")" + TOKEN + R"("})"},
  };
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].first);
    EXPECT_EQ(entries[i]["name"], want[i].first);
    EXPECT_EQ(entries[i]["stored"], true);
    EXPECT_EQ(entries[i]["text"], want[i].second);
  }

  const std::string listing = run_child({"/usr/bin/unzip", "-t", written->string()});
  EXPECT_NE(listing.find("No errors detected"), std::string::npos) << listing;

  // Equal inputs, equal bytes: nothing in it depends on the time.
  const std::string first = read_bytes(*written);
  // The origin has no spaces or slash to lose this time, so equal bytes also show that both
  // spellings come to the same archive. The same path is written again, which is why the first
  // bytes are read beforehand.
  ASSERT_TRUE(write_cloud_plugin(config, "https://relay.example.com", TOKEN, "0.1.78"));
  EXPECT_EQ(read_bytes(*written), first);
}

TEST_F(CloudPlugin, ATokenOrOriginItMayNotCarryWritesNothing) {
  struct Case {
    std::string origin;
    std::string token;
  };
  // Three origins with a good token, for a path, a user name and an upper-case scheme; then two
  // tokens with a good origin, for upper-case digits and for 63 digits instead of 64. Each row
  // breaks one rule only, so no refusal can hide behind another.
  const Case cases[] = {
      {"https://relay.example.com/api", TOKEN},
      {"https://me@relay.example.com", TOKEN},
      {"HTTPS://relay.example.com", TOKEN},
      {"https://relay.example.com", "ABCDEF" + TOKEN.substr(6)},
      {"https://relay.example.com", TOKEN.substr(1)},
  };
  for (const auto& c : cases) {
    const auto written = write_cloud_plugin(config, c.origin, c.token, "0.1.78");
    EXPECT_FALSE(written) << c.origin;
    EXPECT_EQ(written.error(), "relay zip");
  }
  // A refusal must not leave an empty or partial archive behind.
  EXPECT_FALSE(fs::exists(config / "updates" / "tam-boa-cloud-plugin.zip"));
}

}  // namespace
}  // namespace tamboa::relay
