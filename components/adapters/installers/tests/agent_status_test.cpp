/*
 * Exercises the small JSON status file that holds the restart marks and the Codex trust value. The
 * tests put exact bytes in place, run one change and compare the bytes afterwards, which also
 * shows when no write took place. Further tests cover the reader that keeps its last result, the
 * moving aside of unreadable content, and the lock file that keeps simultaneous changes from
 * overwriting each other.
 */
#include "adapters/installers/agent_status.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "platform/files.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::agent_status {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

class StatusFile : public testing::TempHome {
 protected:
  fs::path file() const { return config / "agent-status.json"; }
  // The folder is created here because the tests write the file directly, without the code that
  // would otherwise create it.
  void put(const std::string& bytes) {
    fs::create_directories(config);
    write_bytes(file(), bytes);
  }
  fs::file_time_type stamp() const { return fs::last_write_time(file()); }
};

TEST_F(StatusFile, NoFileReadsEmptyAndOnlyAWritingChangeCreatesIt) {
  EXPECT_EQ(read_status(config), nlohmann::json::object());
  // Clearing a mark that isn't there changes nothing, so it must not bring an empty file into
  // being.
  clear_restart_pending(config, "grok");
  EXPECT_FALSE(fs::exists(file()));
  set_codex_trust(config, "trusted");
  EXPECT_EQ(read_bytes(file()), R"({"codexTrust":"trusted"})");
}

TEST_F(StatusFile, TheRestartMarksAreTheArraysTexts) {
  EXPECT_TRUE(restart_pending(config).empty()) << "no file";
  // Elements that aren't strings are skipped, so 1 and null drop out and the order of the rest
  // stays. A plain string in place of the array, a missing key and invalid JSON all read as no
  // marks.
  const std::pair<const char*, std::vector<std::string>> rows[] = {
      {R"({"restartPending":["grok",1,"cline",null]})", {"grok", "cline"}},
      {R"({"restartPending":"grok"})", {}},
      {R"({"codexTrust":"trusted"})", {}},
      {"not json", {}},
  };
  for (const auto& [bytes, ids] : rows) {
    put(bytes);
    EXPECT_EQ(restart_pending(config), ids) << bytes;
  }
}

// The reader that keeps its last read must never answer from it once the
// file changed: each step's marks are read right after the step, as the
// pump does pass after pass, and equal what a fresh read gives.
TEST_F(StatusFile, TheKeptMarksFollowEveryChange) {
  // One reader lives through all the steps. A new one for each step would have no earlier result
  // to answer from wrongly.
  RestartPendingReader reader;
  const fs::path other = config / "other";
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"no file yet", [] {}},
      {"a mark", [&] { mark_restart_pending(config, "grok"); }},
      {"read again unchanged", [] {}},
      {"a second mark", [&] { mark_restart_pending(config, "cline"); }},
      {"one cleared", [&] { clear_restart_pending(config, "grok"); }},
      // Same size, written in place at once: only the bytes differ.
      {"rewritten in place", [&] { write_bytes(file(), R"({"restartPending":["clone"]})"); }},
      {"replaced by a file of the same size", [&] {
         write_bytes(config / "next.json", R"({"restartPending":["cloud"]})");
         // "cloud" is as long as "clone", so the size can't reveal the change. The rename puts a
         // different file under the same name, unlike the step before, which overwrites the
         // existing one.
         fs::rename(config / "next.json", file());
       }},
      {"unreadable", [&] { put("not json"); }},
      {"readable again", [&] { put(R"({"restartPending":["gemini"]})"); }},
      {"removed", [&] { fs::remove(file()); }},
      {"back", [&] { mark_restart_pending(config, "cursor"); }},
  };
  for (const auto& [what, step] : steps) {
    step();
    EXPECT_EQ(reader.read(config), restart_pending(config)) << what;
  }
  // The same reader is now asked about a second folder. Marks kept for the first must not be
  // returned for it, and going back must give "cursor" again, the mark left by the last step.
  mark_restart_pending(other, "windsurf");
  EXPECT_EQ(reader.read(other), std::vector<std::string>{"windsurf"}) << "another folder";
  EXPECT_EQ(reader.read(config), std::vector<std::string>{"cursor"}) << "the first folder again";
}

TEST_F(StatusFile, ChangesGiveTheseExactBytes) {
  struct Row {
    const char* before;
    std::function<void(const fs::path&)> change;
    const char* after;  // the exact file afterwards
  };
  // A write produces compact JSON with sorted keys, so "z" ends up after "restartPending".
  // Clearing removes each copy of the id, matches it whole ("cursor-cli" survives clearing
  // "cursor") and keeps the number 1. Unknown keys survive too. A trust value that isn't
  // recognised, such as "Trusted" with a capital, is stored as an empty string.
  const Row rows[] = {
      {R"({"restartPending":["grok","cline","grok"]})", [](auto& f) { clear_restart_pending(f, "grok"); },
       R"({"restartPending":["cline"]})"},
      {R"({"restartPending":[1,"grok"]})", [](auto& f) { clear_restart_pending(f, "grok"); },
       R"({"restartPending":[1]})"},
      {R"({"restartPending":["cursor-cli","cursor"]})", [](auto& f) { clear_restart_pending(f, "cursor"); },
       R"({"restartPending":["cursor-cli"]})"},
      {R"({ "z": 1, "restartPending": ["a"] })", [](auto& f) { mark_restart_pending(f, "grok"); },
       R"({"restartPending":["a","grok"],"z":1})"},
      {"{}", [](auto& f) { mark_restart_pending(f, "cursor-cli"); }, R"({"restartPending":["cursor-cli"]})"},
      {R"({"grokHookLocation":"config-toml","extra":[true],"codexTrust":7})",
       [](auto& f) { set_codex_trust(f, "untrusted"); },
       R"({"codexTrust":"untrusted","extra":[true],"grokHookLocation":"config-toml"})"},
      {R"({"codexTrust":"trusted"})", [](auto& f) { set_codex_trust(f, "Trusted"); }, R"({"codexTrust":""})"},
      {R"({"codexTrust":"trusted"})", [](auto& f) { set_codex_trust(f, ""); }, R"({"codexTrust":""})"},
      {R"({"codexTrust":"x"})", [](auto& f) { set_codex_trust(f, "unchecked"); }, R"({"codexTrust":"unchecked"})"},
  };
  for (const auto& row : rows) {
    put(row.before);
    row.change(config);
    EXPECT_EQ(read_bytes(file()), row.after) << row.before;
  }
}

TEST_F(StatusFile, NothingToChangeWritesNothing) {
  struct Row {
    const char* before;
    std::function<void()> change;
  };
  // The row with "b" before "a" and two blanks would come back sorted and compact if it were
  // written, so equal bytes prove that no write happened. A restartPending that is a string is
  // left as it is, even when marking. "Grok" doesn't clear "grok", because ids are compared with
  // their case.
  const Row rows[] = {
      {R"({"restartPending":"grok"})", [&] { mark_restart_pending(config, "grok"); }},
      {R"({"restartPending":"grok"})", [&] { clear_restart_pending(config, "grok"); }},
      {R"({"restartPending":["grok"]})", [&] { mark_restart_pending(config, "grok"); }},
      {R"({"restartPending":["grok"]})", [&] { clear_restart_pending(config, "Grok"); }},
      {R"({"b":1,  "a":2})", [&] { clear_restart_pending(config, "grok"); }},
  };
  for (const auto& row : rows) {
    put(row.before);
    row.change();
    EXPECT_EQ(read_bytes(file()), row.before) << "rewritten";
  }
}

TEST_F(StatusFile, UnreadableContentIsMovedAsideBeforeItIsReplaced) {
  // Four kinds of unusable content: JSON that isn't an object, text after the object, a byte that
  // is not valid UTF-8, and an empty file.
  for (const char* bad : {"[1,2]", "{\"a\":1} trailing", "{\"a\":\"\xff\"}", ""}) {
    put(bad);
    // The copy from the previous round must go first, or it could be mistaken for this round's.
    fs::remove(file().string() + ".bad");
    EXPECT_EQ(read_status(config), nlohmann::json::object()) << bad;
    clear_restart_pending(config, "grok");
    EXPECT_EQ(read_bytes(file()), bad) << "no write, no move";
    // The trust change has something to store, so it writes, and only then is the old content kept
    // under ".bad". The clear above had nothing to remove and left the file in place.
    set_codex_trust(config, "trusted");
    EXPECT_EQ(read_bytes(file()), R"({"codexTrust":"trusted"})");
    EXPECT_EQ(read_bytes(file().string() + ".bad"), bad);
  }
}

TEST_F(StatusFile, WriteStatusReplacesTheWholeFile) {
  write_status(config / "deeper", nlohmann::json{{"b", 1}, {"a", "x"}});
  EXPECT_EQ(read_bytes(config / "deeper" / "agent-status.json"), R"({"a":"x","b":1})");
  // Only the owner may read or write the file.
  EXPECT_EQ(testing::mode_of(config / "deeper" / "agent-status.json"), 0600u);
}

TEST_F(StatusFile, ConcurrentMarksAreNotLost) {
  std::vector<std::thread> threads;
  const char* agents[] = {"grok", "cline", "cursor", "gemini", "vscode", "copilot", "windsurf", "antigravity"};
  for (const char* agent : agents) threads.emplace_back([this, agent] { mark_restart_pending(config, agent); });
  for (auto& t : threads) t.join();
  // Each mark reads the file, adds an id and writes it back. Without mutual exclusion two threads
  // could start from the same content and one id would vanish, giving fewer than eight. The order
  // depends on scheduling, so only the count is compared.
  EXPECT_EQ(read_status(config)["restartPending"].size(), std::size(agents));
}

// A connect that meets the pump's or another connect's lock must still
// leave its mark: nobody would hear that it gave up.
TEST_F(StatusFile, AMarkWaitsOutALockHeldForASecond) {
  fs::create_directories(config);
  std::thread marker;
  {
    const platform::FileLock held((config / "agent-status.json.lock").string(), std::chrono::milliseconds(100));
    ASSERT_TRUE(held.held());
    marker = std::thread([this] { mark_restart_pending(config, "grok"); });
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  // The join has to come after the block. Inside it, the test would wait for a thread that is
  // itself waiting for the lock held there.
  marker.join();
  EXPECT_EQ(read_status(config)["restartPending"], nlohmann::json::array({"grok"}));
}

TEST(RestartAgents, OnlyThoseThatReadHooksAtStart) {
  for (const char* agent : {"grok", "cline", "cursor", "gemini", "vscode", "copilot", "windsurf", "cursor-cli",
                            "antigravity"}) {
    EXPECT_TRUE(needs_restart(agent)) << agent;
  }
  // Ids are matched exactly, so "Grok" and the empty string are not in the set.
  for (const char* agent : {"codex", "claude", "Grok", ""}) EXPECT_FALSE(needs_restart(agent)) << agent;
}

}  // namespace
}  // namespace tamboa::agent_status
