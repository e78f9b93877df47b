/*
 * Checks the short log texts of a hook run and the trace files. Outcome words, stop reasons and
 * payload lines are compared as plain text; the last test sets the two path variables, calls the
 * writers and reads the files back. Those variables belong to the whole process, so the test
 * clears them again.
 */
#include "desktop/native/hook_mode/run_logs.hpp"

#include "adapters/live/payload_fields.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tamboa::hook_mode {
namespace {

TEST(OutcomeLog, MapsOutcomeTextsByTheFirstMatchingRule) {
  struct Case {
    const char* outcome;
    std::string_view word, code;
  };
  // A word must match as a whole: "card req-12" is a card, "cards" falls through to ok. The
  // parse-fail rule has to come before the general error rule, or "error-parse-fail" would be
  // logged as code=hook.
  const Case cases[] = {
      {"card", "card", ""},
      {"card req-12", "card", ""},
      {"cards", "ok", ""},
      {"fail", "error", " code=hook"},
      {"bridge parse-fail", "error", " code=parse"},
      {"error-parse-fail", "error", " code=parse"},
      {"errored", "error", " code=hook"},
      {" timeout ", "timeout", ""},
      {"always-rule-folder", "always-rule-folder", ""},
      {"app-closed", "app-closed", ""},
      {"ignored-unknown", "ok", ""},
      {"", "ok", ""},
  };
  for (const auto& c : cases) {
    const auto got = outcome_log(c.outcome);
    EXPECT_EQ(got.word, c.word) << c.outcome;
    EXPECT_EQ(got.code, c.code) << c.outcome;
  }
}

// A present key settles the result even when its value is of no use: a status of "running" or 5
// gives none, although reason holds "aborted".
TEST(StopReason, TheFirstPresentKeyDecides) {
  const auto j = [](const char* s) { return nlohmann::json::parse(s); };
  EXPECT_EQ(stop_reason(j(R"({"reason":"end_turn"})")), "end_turn");
  EXPECT_EQ(stop_reason(j(R"({"status":"running","reason":"aborted"})")), "none");
  EXPECT_EQ(stop_reason(j(R"({"status":5,"reason":"aborted"})")), "none");
  EXPECT_EQ(stop_reason(j(R"({"stop_reason":"Completed"})")), "none");
  EXPECT_EQ(stop_reason(j(R"({"stopReason":"user_exit"})")), "user_exit");
  EXPECT_EQ(stop_reason(j("[1]")), "none");
}

TEST(PayloadLogLine, ListsKeysAndClippedTextValues) {
  auto payload = nlohmann::json::parse(R"({"b":1,"hookEventName":"Stop","toolName":"sh","a":"x\ny"})");
  payload["long"] = std::string(100, 'v');
  // Keys are listed in sorted order, but values show texts only, so the number b is missing there.
  // A line break is written as a backslash and n to keep the entry on one line, and 100 characters
  // are cut to 60.
  EXPECT_EQ(payload_log_line("claude", payload),
            "agent=claude event=Stop tool=sh keys=a,b,hookEventName,long,toolName values=a=x\\ny hookEventName=Stop "
            "long=" + std::string(60, 'v') + " toolName=sh");
  EXPECT_EQ(payload_log_line("codex", nlohmann::json()), "agent=codex event= tool= keys= values=");
}

TEST(PayloadLogLine, ReadsEveryEventNameAlias) {
  for (const std::string_view alias : live::keys::event_name) {
    const std::string key(alias);
    EXPECT_EQ(payload_log_line("codex", nlohmann::json{{key, "Stop"}}),
              "agent=codex event=Stop tool= keys=" + key + " values=" + key + "=Stop");
  }
}

TEST(TraceFiles, AppendOneLineToAPrivateFile) {
  // The process id keeps test runs at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("trace-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto payload_file = (dir / "payload.log").string();
  const auto invoked_file = (dir / "invoked.log").string();
  ::setenv("TAM_BOA_HOOK_PAYLOAD_LOG", (" " + payload_file + " ").c_str(), 1);
  ::setenv("TAM_BOA_HOOK_LOG", invoked_file.c_str(), 1);
  // The blanks set around the path are trimmed off, and the second call must add to the file, not
  // replace it.
  payload_log(CommandAgent::gemini, nlohmann::json::parse(R"({"x":"y"})"));
  payload_log(CommandAgent::gemini, nlohmann::json::parse(R"({"x":"z"})"));
  invocation_log(CommandAgent::codex, 1234);
  ::setenv("TAM_BOA_HOOK_LOG", (dir / "missing" / "x.log").c_str(), 1);
  invocation_log(CommandAgent::codex, 1);  // lost silently
  ::setenv("TAM_BOA_HOOK_PAYLOAD_LOG", "   ", 1);
  // A blank path turns this trace off, so the payload file must still hold just the two lines from
  // above.
  payload_log(CommandAgent::gemini, nlohmann::json::object());
  ::unsetenv("TAM_BOA_HOOK_PAYLOAD_LOG");
  ::unsetenv("TAM_BOA_HOOK_LOG");

  auto read = [](const std::string& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  EXPECT_EQ(read(payload_file),
            "agent=gemini event= tool= keys=x values=x=y\nagent=gemini event= tool= keys=x values=x=z\n");
  EXPECT_EQ(read(invoked_file), "invoked agent=codex t=1234\n");
  struct stat st {};
  ASSERT_EQ(::stat(payload_file.c_str(), &st), 0);
  // The mask drops the file type bits; what is left must be read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tamboa::hook_mode
