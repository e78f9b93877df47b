/*
 * Drives settings changes for each seeded agent through preview, apply, restore and removal, using
 * files in a temporary home. plan computes the new text and a digest without writing; apply takes
 * that digest, refuses if the outcome would now differ, and returns the path of a backup or of a
 * marker for a created file. restore works from those files, while hook_match::remove_kind_hooks
 * takes our entries out and leaves foreign ones. The remaining tests cover refusals, read errors,
 * agents with several files, and the line diff with its hash.
 */
#include "adapters/installers/hook_profile.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/backup.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_removal.hpp"
#include "adapters/installers/line_diff.hpp"
#include "adapters/installers/script_hooks.hpp"
#include "installer_home.hpp"

namespace tamboa::profile {
namespace {

namespace fs = std::filesystem;
using installers_test::formatted;
using installers_test::hook_program;
using K = AgentKind;

std::string command_for(K kind) { return installers_test::hook_command(kind); }

// What a seed agent's file holds before the program touches it. Empty
// texts mean "no such file"; a foreign text that the planner refuses has
// `refused` set.
struct Seed {
  K kind;
  std::string foreign;
  // Such a text must give a blocked preview with an empty diff, and the removal test skips it
  // because nothing could be applied.
  bool foreign_refused = false;
  std::string older;  // an older form of ours (beside the foreign hooks, or the whole file)
  // When set, removing our hooks must leave no file at all; otherwise it must leave exactly
  // `foreign`.
  bool older_is_whole_file = false;
};

// The position in this list is the test parameter of RoundTrips, so a new seed also needs a larger
// Range in INSTANTIATE_TEST_SUITE_P. For each JSON agent whose older text is not a whole file,
// that text is the foreign one plus our entry, which is what lets the removal test expect
// `foreign` back.
std::vector<Seed> seeds() {
  // The older texts must differ from what plan writes today. If they were equal, apply would
  // answer "nothing to write" and the round with the older start would fail.
  const std::string old = "/opt/old/tam-boa-hook";
  return {
      {K::claude,
       formatted(R"({"model":"opus","hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"/usr/local/bin/audit-bash"}]}]}})"),
       false,
       formatted(R"({"model":"opus","hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"/usr/local/bin/audit-bash"},{"type":"http","url":"http://127.0.0.1:41234/hook/claude"}]}]}})")},
      {K::codex, formatted(R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"/usr/bin/notify-send done"}]}]}})"),
       false,
       formatted(R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"/usr/bin/notify-send done"},{"type":"command","command":")" +
                 old + R"( -e codex Stop","timeout":5}]}]}})")},
      {K::cursor, formatted(R"({"version":1,"hooks":{"stop":[{"command":"/usr/bin/notify-send done"}]}})"), false,
       formatted(R"({"version":1,"hooks":{"stop":[{"command":"/usr/bin/notify-send done"},{"command":")" + old +
                 R"( -e cursor stop","timeout":5}]}})")},
      {K::grok, formatted(R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"/usr/bin/notify-send"}]}]}})"), true,
       formatted(R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":")" + old + R"( -e grok Stop"}]}]}})"), true},
      {K::gemini,
       formatted(R"({"theme":"dark","hooks":{"AfterTool":[{"matcher":"*","hooks":[{"type":"command","command":"/usr/bin/log-tool"}]}]}})"),
       false,
       formatted(R"({"theme":"dark","hooks":{"AfterTool":[{"matcher":"*","hooks":[{"type":"command","command":"/usr/bin/log-tool"},{"type":"command","name":"Tam Boa","command":")" +
                 old + R"( -e gemini AfterTool"}]}]}})")},
      {K::copilot, formatted(R"({"version":1,"hooks":{"sessionEnd":[{"type":"command","bash":"/usr/bin/cleanup"}]}})"), false,
       formatted(R"({"version":1,"hooks":{"sessionEnd":[{"type":"command","bash":"/usr/bin/cleanup"},{"type":"command","exec":")" +
                 old + R"(","args":["-e","copilot","sessionEnd"]}]}})")},
      {K::windsurf, formatted(R"({"hooks":{"post_write_code":[{"command":"/usr/bin/fmt-all","show_output":true}]}})"), false,
       formatted(R"({"hooks":{"post_write_code":[{"command":"/usr/bin/fmt-all","show_output":true},{"command":")" + old +
                 R"( -e windsurf post_write_code","show_output":false}]}})")},
      {K::antigravity, formatted(R"({"model":"x","hooks":{"PreToolUse":[{"command":"/usr/bin/guard"}]}})"), false,
       formatted(R"({"model":"x","hooks":{"PreToolUse":[{"command":"/usr/bin/guard"}]},"tam-boa":{"Stop":[{"command":")" + old +
                 R"( -e antigravity Stop","timeout":5,"type":"command"}]}})")},
      {K::cline, "#!/bin/sh\necho mine\n", true,
       cline_script("/x/hooks/PreToolUse", old + " -e cline PreToolUse", "PreToolUse"), true},
      {K::kilo, "module.exports = {};\n", true, *write_script_hook(K::kilo, "", old + " -e kilo", "x.js"), true},
      {K::opencode, "module.exports = {};\n", true, *write_script_hook(K::opencode, "", old + " -e opencode", "x.js"),
       true},
  };
}

class Profiles : public installers_test::InstallerHome {
 protected:
  // The result is dereferenced unchecked, so pass only kinds that have a config path.
  fs::path file_of(K kind) { return *config_path(kind); }

  // Hands the digest from plan straight to apply with the same arguments. A plan error is passed
  // on as the result; a blocked preview is not looked at here, since apply refuses it itself.
  ProfileResult<fs::path> plan_and_apply(K kind, const fs::path& path, const std::string& command) {
    auto preview = plan(kind, path, command, false, place());
    if (!preview) return ProfileResult<fs::path>(std::unexpect, preview.error());
    return apply(kind, path, preview->diffHash, command, false, place());
  }
};

// One instance per seed kind, so the round trips run side by side.
class RoundTrips : public Profiles, public ::testing::WithParamInterface<std::size_t> {
 protected:
  // Returns a copy because seeds() builds a temporary list, into which a reference would dangle.
  // at() throws if the range and the list disagree.
  Seed seed() const { return seeds().at(GetParam()); }
};

// The upper end is exclusive: 0 to 10 covers the eleven seeds.
INSTANTIATE_TEST_SUITE_P(SeedKinds, RoundTrips, ::testing::Range<std::size_t>(0, 11),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           // GoogleTest needs names that are unique within the suite, so two seeds
                           // of one kind would clash here.
                           std::string name(agent_kind::canonical_id(seeds().at(info.param).kind));
                           return name;
                         });

// For each start, a preview must leave the disk alone, an apply must change it, a second apply
// must find nothing to do, and a restore must bring back the exact first state. A refused foreign
// text leaves the sequence early, after checking that apply writes nothing either.
TEST_P(RoundTrips, PreviewApplyRestoreGivesBackTheOriginalFiles) {
  {
    // This copy has to outlive the loop, because `start` points into it and is compared by
    // address, not by text, to tell the three cases apart.
    const Seed seed = this->seed();
    for (const auto* start : {static_cast<const std::string*>(nullptr), &seed.foreign, &seed.older}) {
      SCOPED_TRACE(std::string(agent_kind::canonical_id(seed.kind)) + (start == nullptr ? " missing" : start == &seed.older ? " older" : " foreign"));
      // Each start needs an empty home, or files of the previous start would turn up in the
      // snapshots.
      fs::remove_all(home);
      fs::create_directories(home);
      const fs::path path = file_of(seed.kind);
      if (start) put(path, *start);
      const auto before = snapshot();
      const std::string command = command_for(seed.kind);
      const auto preview = plan(seed.kind, path, command, false, place());
      ASSERT_TRUE(preview) << error_text(preview.error());
      EXPECT_EQ(snapshot(), before) << "a preview writes nothing";
      if (start == &seed.foreign && seed.foreign_refused) {
        EXPECT_TRUE(preview->blocked);
        EXPECT_EQ(preview->diff, "");
        EXPECT_EQ(preview->diffHash, diff_hash(""));
        // The digest passed is the one from the preview, so the refusal comes from the block and
        // not from a stale digest.
        const auto applied = apply(seed.kind, path, preview->diffHash, command, false, place());
        ASSERT_FALSE(applied);
        EXPECT_EQ(error_text(applied.error()), "refusing to write: " + *preview->blockedReason);
        EXPECT_EQ(snapshot(), before);
        continue;
      }
      // The message after << is evaluated only when the check fails, so blockedReason is
      // dereferenced only for a blocked plan.
      ASSERT_FALSE(preview->blocked) << *preview->blockedReason;
      if (start == nullptr) {
        EXPECT_TRUE(preview->diff.starts_with("--- " + path.string() + "\n+++ ")) << preview->diff;
      }
      const auto applied = apply(seed.kind, path, preview->diffHash, command, false, place());
      ASSERT_TRUE(applied) << error_text(applied.error());
      EXPECT_NE(snapshot(), before);
      // The suffix must begin right where the settings file's own name ends, for example at 10 for
      // hooks.json. An existing file yields a backup, a missing one a created marker.
      EXPECT_EQ(applied->filename().string().find(start ? ".tamboa-backup-" : ".tamboa-created-") ,
                path.filename().string().size());
      // A fresh plan is needed to reach "nothing to write": the old digest belongs to a diff that
      // no longer exists.
      const auto again = plan(seed.kind, path, command, false, place());
      ASSERT_TRUE(again);
      EXPECT_EQ(error_text(apply(seed.kind, path, again->diffHash, command, false, place()).error()), "nothing to write");
      ASSERT_TRUE(restore(path, false, place())) << "restore";
      EXPECT_EQ(snapshot(), before);
    }
  }
}

// Removal has to find our entries by itself, without the backup, and leave what the user had. For
// a missing start that means no file again, not an empty one.
TEST_P(RoundTrips, ApplyThenRemoveGivesBackTheFileWithoutOurEntries) {
  {
    const Seed seed = this->seed();
    for (const auto* start : {static_cast<const std::string*>(nullptr), &seed.foreign, &seed.older}) {
      if (start == &seed.foreign && seed.foreign_refused) continue;
      SCOPED_TRACE(std::string(agent_kind::canonical_id(seed.kind)) + (start == nullptr ? " missing" : start == &seed.older ? " older" : " foreign"));
      fs::remove_all(home);
      fs::create_directories(home);
      const fs::path path = file_of(seed.kind);
      // Without our older entries the file is what the user had.
      std::map<std::string, std::string> expected;
      if (start == &seed.older) {
        // Puts the foreign text down just long enough to take the expected snapshot. For a
        // whole-file seed such as kilo nothing is written, so the expected state is an empty home.
        if (!seed.older_is_whole_file) put(path, seed.foreign);
        expected = snapshot();
      }
      if (start) put(path, *start);
      // In the other two cases the start itself holds nothing of ours, so it is also the expected
      // end.
      if (start != &seed.older) expected = snapshot();
      ASSERT_TRUE(plan_and_apply(seed.kind, path, command_for(seed.kind)));
      const auto removal = hook_match::remove_kind_hooks(seed.kind, path, config);
      EXPECT_FALSE(removal.error) << error_text(*removal.error);
      EXPECT_TRUE(removal.changed);
      // `kept` must be empty, as no entry of ours may be left behind; front() is evaluated only if
      // it is not.
      EXPECT_TRUE(removal.kept.empty()) << removal.kept.front();
      EXPECT_EQ(snapshot(), expected);
      const auto twice = hook_match::remove_kind_hooks(seed.kind, path, config);
      EXPECT_FALSE(twice.changed) << "a second removal finds nothing";
    }
  }
}

// apply must work out the change again from the file as it is now and compare digests, instead of
// writing the text that was previewed.
TEST_F(Profiles, StaleDigestIsRefusedAndNothingIsWritten) {
  const fs::path path = file_of(K::codex);
  const std::string original = formatted(R"({"hooks":{}})");
  put(path, original);
  const std::string command = command_for(K::codex);
  const auto preview = plan(K::codex, path, command, false, place());
  ASSERT_TRUE(preview);
  const std::string edited = formatted(R"({"hooks":{},"model":"o3"})");
  // Edits the file between preview and apply. The edit must survive the refusal byte for byte.
  testing::write_bytes(path, edited);
  const auto applied = apply(K::codex, path, preview->diffHash, command, false, place());
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().kind, ProfileErrorKind::changed_since_preview);
  EXPECT_EQ(error_text(applied.error()), "the settings changed after the preview; look at the diff again");
  EXPECT_EQ(testing::read_bytes(path), edited);
  // Another command changes the digest as much as another file does.
  const auto fresh = plan(K::codex, path, command, false, place());
  EXPECT_EQ(apply(K::codex, path, fresh->diffHash, command + "x", false, place()).error().kind,
            ProfileErrorKind::changed_since_preview);
  // An empty digest is no way to skip the comparison.
  EXPECT_EQ(apply(K::codex, path, "", command, false, place()).error().kind, ProfileErrorKind::changed_since_preview);
}

// The first apply finds no file and leaves a marker; the four after it leave one backup each, of
// which three are kept. The marker is not counted among the three.
TEST_F(Profiles, KeepsThreeBackupsAndACreatedMarkerRestoresToNothing) {
  const fs::path path = file_of(K::codex);
  // The number in the program path makes each command different, so that each apply has something
  // to write.
  const auto first = plan_and_apply(K::codex, path, hook_program + "0 -e codex");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->filename().string().find(".tamboa-created-"), std::string("hooks.json").size());
  EXPECT_EQ(testing::read_bytes(*first), "created\n");
  // states[i] is the file's text after apply number i, so the backup made by apply i must equal
  // states[i - 1].
  std::vector<std::string> states{testing::read_bytes(path)};
  for (int i = 1; i <= 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // one backup name per millisecond
    const auto applied = plan_and_apply(K::codex, path, hook_program + std::to_string(i) + " -e codex");
    ASSERT_TRUE(applied) << i;
    EXPECT_EQ(testing::read_bytes(*applied), states.back()) << "the backup holds the text before";
    states.push_back(testing::read_bytes(path));
  }
  std::size_t backups = 0, markers = 0;
  for (const auto& entry : fs::directory_iterator(backup::backup_folder(config, path))) {
    const std::string name = entry.path().filename().string();
    // The comparison gives 0 or 1, which is added to the count.
    backups += name.find(".tamboa-backup-") != std::string::npos;
    markers += name.find(".tamboa-created-") != std::string::npos;
  }
  EXPECT_EQ(backups, 3u);
  EXPECT_EQ(markers, 1u);
  // The newest backup is the state before the last apply, and stays.
  ASSERT_TRUE(restore(path, false, place()));
  // Five states exist, 0 to 4, and the file holds states[4], so the newest backup is states[3].
  // The second restore gives the same text, which shows that restore neither uses up a backup nor
  // saves the replaced text as a newer one.
  EXPECT_EQ(testing::read_bytes(path), states[3]);
  ASSERT_TRUE(restore(path, false, place()));
  EXPECT_EQ(testing::read_bytes(path), states[3]);
}

// Restoring from a marker deletes the file. Unlike a backup, the marker serves once: the second
// restore finds nothing to go by.
TEST_F(Profiles, CreatedFileRestoresToNothingAndThenThereIsNoBackup) {
  const fs::path path = file_of(K::cursor);
  ASSERT_TRUE(plan_and_apply(K::cursor, path, command_for(K::cursor)));
  ASSERT_TRUE(restore(path, false, place()));
  EXPECT_FALSE(fs::exists(path));
  const auto again = restore(path, false, place());
  ASSERT_FALSE(again);
  EXPECT_EQ(error_text(again.error()), "no Tam Boa backup was found");
}

// Text that cannot be read as a JSON object is an error of plan, while a readable object with an
// unexpected hooks field gives a valid but blocked preview. Neither is thrown.
TEST_F(Profiles, ReadErrorsAndRefusalsAreValues) {
  const fs::path path = file_of(K::codex);
  struct Row {
    std::string text;
    std::string error;
  };
  const Row rows[] = {
      {"[1, 2]\n", "settings file is not a JSON object"},
      {"{\"hooks\": \n  [1,}\n", "settings JSON could not be read: "},
      {"{\"hooks\": [1]}\n", ""},  // blocked, not an error
  };
  for (const auto& row : rows) {
    put(path, row.text);
    const auto preview = plan(K::codex, path, command_for(K::codex), false, place());
    // An empty `error` in the row stands for the blocked case.
    if (row.error.empty()) {
      ASSERT_TRUE(preview);
      EXPECT_TRUE(preview->blocked);
      EXPECT_EQ(preview->blockedReason, "the hooks field is not an object, so it was left untouched");
      continue;
    }
    ASSERT_FALSE(preview) << row.text;
    // Only the start is compared, because a parse error goes on with its details and position.
    EXPECT_TRUE(error_text(preview.error()).starts_with(row.error)) << error_text(preview.error());
  }
  put(path, "{\"hooks\": \n  [1,}\n");
  // Lines and columns count from 1. The second line is "  [1,}", so the brace that breaks the
  // array is at column 6.
  EXPECT_TRUE(error_text(plan(K::codex, path, "", false, place()).error()).ends_with(" at line 2 column 6"))
      << error_text(plan(K::codex, path, "", false, place()).error());
  // The byte 0xff can never occur in UTF-8. It is reported as a file error, not as a JSON error.
  put(path, "{\"x\": \"\xff\"}");
  EXPECT_EQ(plan(K::codex, path, "", false, place()).error().kind, ProfileErrorKind::file_error);
}

// With the fourth argument true, a path inside .codex is refused even though this home is itself
// temporary, and a folder without such a name is accepted.
TEST_F(Profiles, TestFolderModeRefusesRealAgentFolders) {
  const auto refused = plan(K::codex, home / ".codex" / "hooks.json", "", true, place());
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()),
            "refusing to write: Refusing to write .codex. Point TAM_BOA_PROFILE_DIR at a test folder.");
  const fs::path test = home / "tests" / "codex" / "hooks.json";
  // The empty command makes plan fall back to a default. apply below must be given the same empty
  // command, or its digest would not match.
  const auto preview = plan(K::codex, test, "", true, place());
  ASSERT_TRUE(preview);
  EXPECT_NE(preview->new_text.find("tamboa-hook codex PermissionRequest"), std::string::npos)
      << "the default command of test runs";
  ASSERT_TRUE(apply(K::codex, test, preview->diffHash, "", true, place()));
  EXPECT_TRUE(restore(test, true, place()));
  EXPECT_FALSE(fs::exists(test));
}

// One Cline plan covers several files: the main script, plus the plugin and five event scripts in
// `further`. They share one diff and one digest, so they are accepted or refused together.
TEST_F(Profiles, ClinePlansItsPluginAndFiveScriptsInOrder) {
  const fs::path path = file_of(K::cline);
  const auto preview = plan(K::cline, path, command_for(K::cline), false, place());
  ASSERT_TRUE(preview);
  ASSERT_EQ(preview->further.size(), 6u);
  EXPECT_EQ(preview->further[0].path, home / ".cline" / "plugins" / "tam-boa.js");
  const char* events[] = {"UserPromptSubmit", "PostToolUse", "TaskComplete", "TaskCancel", "TaskStart"};
  // Each script's header must come later in the diff than the one before it, starting from the
  // main script's, so the diff shows the scripts in the order of `further`.
  std::size_t at = preview->diff.find("--- " + path.string());
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(preview->further[i + 1].path, path.parent_path() / events[i]);
    const auto next = preview->diff.find("--- " + preview->further[i + 1].path.string());
    EXPECT_GT(next, at) << events[i];
    at = next;
  }
  ASSERT_TRUE(apply(K::cline, path, preview->diffHash, command_for(K::cline), false, place()));
  // 0111 masks the execute bits of owner, group and others; all three must be set.
  EXPECT_EQ(testing::mode_of(path) & 0111, 0111u) << "Cline runs the script itself";
  EXPECT_EQ(testing::mode_of(path.parent_path() / "TaskStart") & 0111, 0111u);
  // A per-event script of somebody else's blocks the whole plan.
  testing::write_bytes(path.parent_path() / "TaskCancel", "#!/bin/sh\necho mine\n");
  const auto blocked = plan(K::cline, path, command_for(K::cline), false, place());
  ASSERT_TRUE(blocked);
  EXPECT_EQ(blocked->blockedReason, "Cline already has a file that Tam Boa will not replace.");
  EXPECT_TRUE(blocked->further.empty());
}

TEST_F(Profiles, LeftoverFilesOfKiroAreRemovedOnlyWhenTheyAreTheProgramsWholeFile) {
  const fs::path path = file_of(K::kiro);
  const fs::path old = path.parent_path() / "PreToolUse.ps1";
  // The content comes from the script writer itself, so the file is ours from the first byte to
  // the last, which is the condition for removing it.
  put(old, cline_script(old, "\"C:\\x\\tam-boa-hook.exe\" -e kiro PreToolUse", "PreToolUse"));
  auto preview = plan(K::kiro, path, command_for(K::kiro), false, place());
  ASSERT_TRUE(preview);
  ASSERT_EQ(preview->further.size(), 1u);
  // In a plan, an empty new text stands for a file to be removed.
  EXPECT_EQ(preview->further[0].new_text, "");
  fs::remove(old);
  // Files of the user's that run our hook block the plan, whatever else
  // they run.
  struct Row {
    const char* name;
    std::string text;
  };
  // Calling our hook is not enough to make a file ours: a second command, or merely an extra "#
  // old" line, means the user has had a hand in it.
  const Row rows[] = {
      {"PreToolUse.ps1", "& \"C:\\x\\tam-boa-hook.exe\" -e kiro\n& C:\\tools\\audit.exe\n"},
      {"PreToolUse.ps1", "# old\n& \"C:\\x\\tam-boa-hook.exe\" -e kiro PreToolUse\n"},
      {"PreToolUse.sh", "#!/bin/sh\n" + command_for(K::kiro) + " PreToolUse\nnotify-send checked\n"},
  };
  for (const auto& row : rows) {
    const fs::path file = path.parent_path() / row.name;
    put(file, row.text);
    preview = plan(K::kiro, path, command_for(K::kiro), false, place());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->blockedReason,
              file.string() + " has a hook Tam Boa will not remove. Nothing was written.")
        << row.text;
    // The third row uses another file name, so without this the second row's file would stay and
    // block the plan in its place.
    fs::remove(file);
  }
}

// Common lines get a blank, old ones a minus, new ones a plus. Line ends are ignored when lines
// are compared, yet a text differing only in them still gets the headers and not "No changes."
TEST(LineDiff, MarksLinesByTheirLongestCommonSubsequence) {
  EXPECT_EQ(line_diff("a\nb\n", "a\nb\n", "f"), "No changes.\n");
  EXPECT_EQ(line_diff("a\nb\n", "a\nc\n", "f"), "--- f\n+++ f\n a\n-b\n+c\n");
  EXPECT_EQ(line_diff("", "x\n", "f"), "--- f\n+++ f\n+x\n");
  EXPECT_EQ(line_diff("a\r\nb\r\n", "a\nb\n", "f"), "--- f\n+++ f\n a\n b\n") << "only the line ends differ";
  // Two common sequences of length 2 exist here, y z and x z. The expected output keeps y z, so x
  // is taken out before y and put back after it; this order is part of the text that gets hashed.
  EXPECT_EQ(line_diff("x\ny\nz", "y\nx\nz", "f"), "--- f\n+++ f\n-x\n y\n+x\n z\n");
  // Blocked previews carry this digest, as their diff is empty.
  EXPECT_EQ(diff_hash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace tamboa::profile
