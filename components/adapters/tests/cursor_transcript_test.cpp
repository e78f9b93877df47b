/*
 * Covers two steps of reading a Cursor transcript: locating the file from a hook payload, and
 * turning one of its lines into live events. The lookup tests build a .cursor/projects tree under
 * a temporary home and call find_cursor_transcript with either an explicit path or a conversation
 * id. The line tests call transcript_line and flatten each event into a short text, so a whole
 * result can be compared at once. Two small helpers, for clipping and path comparison, are checked
 * first.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "adapters/cursor_transcript/transcript_find.hpp"
#include "adapters/cursor_transcript/transcript_lines.hpp"
#include "adapters/live/text_shapers.hpp"
#include "platform/files.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::cursor_transcript {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

TEST(ClipChars, CountsCharactersNotBytes) {
  EXPECT_EQ(live::clip_chars("abc", 80), "abc");
  EXPECT_EQ(live::clip_chars("abc", 0), "");
  // Two characters are three bytes here, because the first letter takes two. A cut by bytes would
  // have lost the "t".
  EXPECT_EQ(live::clip_chars("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");
}

TEST(ToForwardSlashes, ComparisonForm) {
  EXPECT_EQ(to_forward_slashes(fs::path("C:\\Users\\Me\\Work\\")), "c:/users/me/work");
  EXPECT_EQ(to_forward_slashes(fs::path("/Home/A//")), "/home/a");
  // A lone FF byte is not valid UTF-8 and comes out as the replacement character, encoded EF BF
  // BD.
  EXPECT_EQ(to_forward_slashes(fs::path("/x/\xFF")), "/x/\xEF\xBF\xBD");
}

class FindTranscript : public testing::TempHome {
 protected:
  fs::path root() const { return home / ".cursor" / "projects"; }
  // Creates the folder chain as needed and returns the path as built from home, with no links
  // resolved.
  fs::path make(const std::string& project, const std::string& name, const std::string& bytes = "{}\n") {
    const auto folder = root() / project / "agent-transcripts";
    fs::create_directories(folder);
    testing::write_bytes(folder / name, bytes);
    return folder / name;
  }
  // The "?" fallback keeps a failed resolution from comparing equal to a transcript path that was
  // found.
  std::string real(const fs::path& path) { return platform::real_file(path.string()).value_or("?"); }
};

TEST_F(FindTranscript, ExplicitPathUnderTheProjectsRoot) {
  const auto file = make("p1", "abc.JSONL");
  // Covers three things at once: spaces around the path are trimmed, the upper-case extension is
  // accepted, and the result is the resolved path, hence the comparison with real().
  EXPECT_EQ(find_cursor_transcript(home, Json{{"transcript_path", "  " + file.string() + " "}}),
            fs::path(real(file)));
  EXPECT_EQ(find_cursor_transcript(home, Json{{"transcriptPath", file.string()}}), fs::path(real(file)));

  // Failing paths give none even with a conversation id that would be found.
  make("p1", "conv1.jsonl");
  const auto outside = home / "elsewhere" / "agent-transcripts" / "abc.jsonl";
  fs::create_directories(outside.parent_path());
  testing::write_bytes(outside, "{}\n");
  const auto json_file = make("p1", "abc.json");
  // In order: a file outside the root, a wrong extension, a ".." segment that leads back to a
  // valid file, a file not under agent-transcripts, and a missing file. The id conv1 does match a
  // file, so a fallback to the id search would show up as a result.
  for (const std::string& bad :
       {outside.string(), json_file.string(),
        (root() / "p1" / "agent-transcripts" / ".." / "agent-transcripts" / "abc.JSONL").string(),
        (root() / "p1" / "abc.jsonl").string(),
        (root() / "p1" / "agent-transcripts" / "missing.jsonl").string()}) {
    EXPECT_FALSE(find_cursor_transcript(home, Json{{"transcript_path", bad}, {"conversation_id", "conv1"}}))
        << bad;
  }
}

TEST_F(FindTranscript, ALinkOutOfTheRootIsRefusedAndCaseMatters) {
  const auto outside = home / "secret.jsonl";
  testing::write_bytes(outside, "{}\n");
  fs::create_directories(root() / "p1" / "agent-transcripts");
  const auto link = root() / "p1" / "agent-transcripts" / "x.jsonl";
  // The link's own path has the right folder and extension; only resolving it reveals that the
  // target lies directly under home, outside the root.
  ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
  EXPECT_FALSE(find_cursor_transcript(home, Json{{"transcript_path", link.string()}}));

  // The text test is case-blind, the real one is not: a differently cased
  // root is another folder on Linux.
  const auto upper = home / ".Cursor" / "projects" / "p1" / "agent-transcripts";
  // The lower-case root already exists from the link case above, so on a case-sensitive file
  // system the two are separate folders at this point.
  fs::create_directories(upper);
  testing::write_bytes(upper / "y.jsonl", "{}\n");
  EXPECT_FALSE(find_cursor_transcript(home, Json{{"transcript_path", (upper / "y.jsonl").string()}}));
}

TEST_F(FindTranscript, ConversationIdPicksTheNewestCandidate) {
  const auto older = make("a", "conv-1_x.jsonl");
  const auto newer = make("b", "conv-1_x.jsonl");
  // Each pair holds access time and modification time. They are set by hand because files made
  // back to back could carry equal times.
  const timespec times_old[2] = {{1000, 0}, {1000, 0}};
  const timespec times_new[2] = {{2000, 0}, {2000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, older.c_str(), times_old, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, newer.c_str(), times_new, 0), 0);
  EXPECT_EQ(find_cursor_transcript(home, Json{{"conversation_id", "conv-1_x"}}), newer);
  // Swapping the times must swap the answer, which shows that the choice follows the time and not
  // the folder name or the order of creation.
  ASSERT_EQ(::utimensat(AT_FDCWD, older.c_str(), times_new, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, newer.c_str(), times_old, 0), 0);
  EXPECT_EQ(find_cursor_transcript(home, Json{{"sessionId", "conv-1_x"}}), older);

  // None of these may give a result: one id is 81 characters long, one has a dot, one has a space,
  // and the last is well formed but matches no file.
  for (const std::string& bad :
       {std::string(81, 'a'), std::string("conv.1"), std::string("conv 1"), std::string("none")}) {
    EXPECT_FALSE(find_cursor_transcript(home, Json{{"conversation_id", bad}})) << bad;
  }
  // An id of exactly 80 characters must still find its file, so a length limit may not be set
  // lower.
  make("c", std::string(80, 'a') + ".jsonl");
  EXPECT_TRUE(find_cursor_transcript(home, Json{{"conversation_id", std::string(80, 'a')}}));
  // The id is present but the payload is an array, so there is no key to read it from. The next
  // check uses a home folder that does not exist, which must give no result rather than an error.
  EXPECT_FALSE(find_cursor_transcript(home, Json::array({"conv-1_x"})));
  EXPECT_FALSE(find_cursor_transcript(home / "nobody", Json{{"conversation_id", "conv-1_x"}}));
}

// One line and what it gives: the events' state, detail and cue as one
// signature each, and whether the turn ends.
struct LineCase {
  const char* name;
  std::string line;
  std::vector<std::string> events;
  // Defaults to false, so rows that leave it out also assert that the turn goes on.
  bool ends = false;
};

// Builds state|detail, then "|new" for a new prompt, then "|kind:text" and the comma-separated
// options if there is a cue. A user line gives "thinking||new", where the empty middle part is the
// empty detail.
std::string signature(const live::LiveEvent& e) {
  std::string s = std::string(live::state_word(e.state)) + "|" + e.detail;
  if (e.new_prompt) s += "|new";
  if (e.cue) {
    s += "|" + e.cue->kind + ":" + e.cue->text;
    for (const auto& option : e.cue->options) s += "," + option;
  }
  return s;
}

TEST(TranscriptLine, EventsByLine) {
  // Six labels are expected from these ten options: the empty one and the number 7 are dropped,
  // the string "7" is kept, and "9" and "10" are cut off.
  const std::string ten_options =
      R"({"message":{"content":[{"type":"tool_use","name":"AskQuestion","input":{"questions":[{"prompt":"Pick","options":[{"label":"1"},{"label":""},{"label":7},{"label":"4"},{"label":"5"},{"label":"6"},{"label":"7"},{"label":"8"},{"label":"9"},{"label":"10"}]}]}}]}})";
  // The cancelled row also carries a user role, yet gives nothing, so a turn_ended line with an
  // unlisted status must not fall through to the user rule. A plan takes its name, then its
  // overview if the name is empty, and still raises a question when it has no input at all.
  // Several tools in one message give events in content order, with text and Read adding none.
  // Broken JSON, a top-level array and a blank line give no events.
  const LineCase cases[] = {
      {"success", R"({"type":"turn_ended","status":"success"})", {"done|"}, true},
      {"error", R"({"type":"turn_ended","status":"error"})", {"error|"}, true},
      {"aborted", R"({"type":"turn_ended","status":"aborted","role":"user"})", {"stopped|"}, true},
      {"cancelled", R"({"type":"turn_ended","status":"cancelled","role":"user"})", {}, false},
      {"user", R"({"role":"user","message":{"content":"hi"}})", {"thinking||new"}},
      {"ten options", ten_options, {"question|Pick|question:Pick,1,4,5,6,7,8"}},
      {"blank prompt",
       R"({"message":{"content":[{"type":"tool_use","name":"AskQuestion","input":{"questions":[{"prompt":"  "}]}}]}})",
       {"question|  |question:  "}},
      {"no questions",
       R"({"message":{"content":[{"type":"tool_use","name":"AskQuestion","input":{"questions":[]}}]}})",
       {}},
      {"plan name",
       R"({"message":{"content":[{"type":"tool_use","name":"CreatePlan","input":{"name":"P","overview":"O"}}]}})",
       {"question|P|plan:P"}},
      {"plan overview",
       R"({"message":{"content":[{"type":"tool_use","name":"CreatePlan","input":{"name":"","overview":"O"}}]}})",
       {"question|O|plan:O"}},
      {"plan empty",
       R"({"message":{"content":[{"type":"tool_use","name":"CreatePlan"}]}})",
       {"question||plan:"}},
      {"switch Plan",
       R"({"message":{"content":[{"type":"tool_use","name":"SwitchMode","input":{"target_mode_id":"Plan"}}]}})",
       {"thinking|planning"}},
      {"switch agent",
       R"({"message":{"content":[{"type":"tool_use","name":"SwitchMode","input":{"target_mode_id":"agent"}}]}})",
       {}},
      {"two tools",
       R"({"message":{"content":[{"type":"text"},{"type":"tool_use","name":"CreatePlan","input":{"name":"A"}},{"type":"tool_use","name":"Read"},{"type":"tool_use","name":"SwitchMode","input":{"target_mode_id":"PLAN"}}]}})",
       {"question|A|plan:A", "thinking|planning"}},
      {"not json", "{\"type\":\"turn_ended\"", {}},
      {"array", R"([{"type":"turn_ended","status":"success"}])", {}},
      {"blank", "  ", {}},
  };
  for (const auto& c : cases) {
    const auto got = transcript_line("s1", c.line);
    std::vector<std::string> sigs;
    for (const auto& e : got.events) sigs.push_back(signature(e));
    // Comparing whole vectors checks the number and order of events as well as their content.
    EXPECT_EQ(sigs, c.events) << c.name;
    EXPECT_EQ(got.ends_turn, c.ends) << c.name;
  }
}

TEST(TranscriptLine, LongSessionIdsAreClippedInIdAndJumpTarget) {
  const std::string session(100, 's');
  const auto got = transcript_line(
      session, R"({"message":{"content":[{"type":"tool_use","name":"CreatePlan","input":{"name":"N"}}]}})");
  // Must hold before the first element is taken, since indexing an empty vector is undefined.
  ASSERT_EQ(got.events.size(), 1u);
  const auto& e = got.events[0];
  EXPECT_EQ(e.id, std::string(80, 's'));
  EXPECT_EQ(e.agent, "cursor");
  ASSERT_TRUE(e.cue);
  // Event id and jump target have to be clipped alike, from 100 characters to 80, or the cue would
  // point to a different id than its event carries.
  EXPECT_EQ(e.cue->jump_target, std::string(80, 's'));
  EXPECT_EQ(e.cue->agent, "cursor");
  EXPECT_FALSE(e.cue->can_answer);
  EXPECT_EQ(e.project, "");
  EXPECT_FALSE(e.prompt);
}

}  // namespace
}  // namespace tamboa::cursor_transcript
