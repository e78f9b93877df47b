/*
 * Writes the Codex hook file through write_for_kind and parses the text back to check its entries.
 * The same checks run on an empty start and on a file holding asynchronous entries, so both must
 * end in the same state.
 */
#include "adapters/installers/agent_plans.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tamboa::profile {
namespace {

const std::string command = "/home/ann/.local/share/TamBoa/bin/tam-boa-hook -e codex";

// The writer gets the existing content twice, raw and parsed. An empty string is not valid JSON,
// so that case starts from an empty object. A failed write returns a null document, which the
// caller's ASSERT on "hooks" then catches.
Document written_codex(const std::string& existing) {
  Document document = existing.empty() ? Document::object() : Document::parse(existing);
  std::vector<std::string> warnings;
  const auto text = write_for_kind(AgentKind::codex, command, existing, document, warnings, "/h/.codex/hooks.json");
  EXPECT_TRUE(text) << text.error();
  return text ? Document::parse(*text) : Document();
}

// Codex loses an asynchronous hook when `codex exec` ends before it runs,
// so every entry is written to be waited for, and an earlier file's
// asynchronous entries lose the flag on the next write.
TEST(CodexEntries, EveryEventIsWaitedFor) {
  const std::string older =
      R"({"hooks":{"Stop":[{"hooks":[{"async":true,"command":")" + command +
      R"( Stop","commandWindows":")" + command + R"( Stop","timeout":5,"type":"command"}]}],)"
      R"("UserPromptSubmit":[{"hooks":[{"async":true,"command":")" + command +
      R"( UserPromptSubmit","timeout":5,"type":"command"}]}]}})";
  for (const std::string& existing : {std::string(), older}) {
    SCOPED_TRACE(existing.empty() ? "empty file" : "earlier file");
    const Document document = written_codex(existing);
    ASSERT_TRUE(document.contains("hooks"));
    EXPECT_EQ(document["hooks"].size(), 12u);
    for (const auto& [event, groups] : document["hooks"].items()) {
      for (const auto& group : groups) {
        for (const auto& entry : group["hooks"]) EXPECT_FALSE(entry.contains("async")) << event;
      }
    }
    // Exact equality shows that the old Stop entry was replaced: one group with one entry remains,
    // not the old one beside a new one.
    EXPECT_EQ(document["hooks"]["Stop"],
              Document::parse(R"([{"hooks":[{"command":"/home/ann/.local/share/TamBoa/bin/tam-boa-hook -e codex Stop",)"
                              R"("commandWindows":"/home/ann/.local/share/TamBoa/bin/tam-boa-hook -e codex Stop",)"
                              R"("timeout":5,"type":"command"}]}])"));
  }
}

}  // namespace
}  // namespace tamboa::profile
