// Every kind of agent file the installers write, connected and then
// cleaned again, on files that hold what the writers must never take for
// theirs: the program's marker text inside the user's string, a script of
// the user's that runs our hook, a symbolic link, a member named twice.
// The user's files must come back as they were (or the change is refused
// with its reason), and each still reads in an independent parser.
#include <gtest/gtest.h>
#include <unistd.h>

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/backup.hpp"
#include "adapters/installers/backup_files.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_removal.hpp"
#include "installer_home.hpp"
#include "outside_tools.hpp"

namespace tamboa::profile {
namespace {

namespace fs = std::filesystem;
using installers_test::formatted;
using installers_test::hook_program;
using K = AgentKind;

// The cases below splice this command into the user's own lines, so a writer or cleaner that goes
// by the command text alone would take those lines for the program's.
std::string own(K kind) { return installers_test::hook_command(kind); }

// Plain puts the text at the agent's path itself; link puts it under the home's dotfiles folder
// and leaves a symbolic link at the agent's path.
enum class Shape { plain, link };

// One user's situation before connecting. An empty text with a plain shape means the agent file
// does not exist at all, while with a link it still makes an empty target.
struct SafetyCase {
  const char* name;
  K kind;
  std::string text;  // the agent file's text (the link's target for Shape::link)
  Shape shape = Shape::plain;
  const char* extra_file = nullptr;  // a further file of the agent's, beside the agent file
  std::string extra_text = {};
};

// The table is built at run time because many texts contain the hook command. It does not say
// which rows are refused and which are written: the test accepts either, as long as a refusal has
// a reason and the user's files end up as they began.
std::vector<SafetyCase> cases() {
  // The UTF-8 byte-order mark, put before JSON that is valid without it.
  const std::string bom = "\xEF\xBB\xBF";
  // Shared by the link row and the byte-order mark row, so those two differ only in how the same
  // text is stored.
  const std::string user_codex = formatted(
      R"({"hooks":{"Stop":[{"hooks":[{"command":"/usr/bin/notify-send done","type":"command"}]}]},"model":"o3"})");
  return {
      // JSON hook groups.
      {"codex: marker text inside a string", K::codex,
       formatted(
           R"({"hooks":{"Stop":[{"hooks":[{"command":"/usr/bin/x","type":"command"}]}]},"notes":"keep\n# tam-boa-begin\nthis\n# tam-boa-end\n"})")},
      {"codex: a member named twice", K::codex,
       "{\n  \"hooks\": {\"Stop\": [{\"hooks\": [{\"command\": \"" + own(K::codex) +
           " Stop\"}]}]},\n  \"model\": \"o3\",\n  \"model\": \"o4\"\n}\n"},
      {"codex: a symbolic link", K::codex, user_codex, Shape::link},
      {"codex: a byte-order mark", K::codex, bom + user_codex},
      {"copilot: a symbolic link", K::copilot,
       formatted(R"({"hooks":{"sessionEnd":[{"bash":"/usr/bin/cleanup","type":"command"}]},"version":1})"),
       Shape::link},
      {"cursor: a member named twice in an entry", K::cursor,
       "{\"version\": 1, \"hooks\": {\"stop\": [{\"command\": \"/usr/bin/a\", \"command\": "
       "\"/usr/bin/b\"}]}}\n"},
      // TOML and YAML marked blocks.
      {"kimi: marker lines inside a multi-line string", K::kimi,
       "model = \"k2\"\nnotes = \"\"\"\n# tam-boa-begin\nmine\n# tam-boa-end\n\"\"\"\n"},
      {"kimi: the user's own entry running our hook", K::kimi,
       "[[hooks]]\nevent = \"Stop\"\ncommand = \"" + own(K::kimi) + " Stop --mine\"\ntimeout = 9\n\n"},
      {"kimi: a symbolic link", K::kimi, "model = \"k2\"\n\n", Shape::link},
      {"mistral: a marker line inside a literal string", K::mistral,
       "notes = '''\n# tam-boa-begin\n'''\n\n[[hooks]]\nname = \"mine\"\ntype = \"post_tool\"\ncommand = "
       "\"/usr/bin/x\"\n\n"},
      {"hermes: marker lines inside a block scalar", K::hermes,
       "model: x\nnotes: |\n  # tam-boa-begin\n  mine\n  # tam-boa-end\n"},
      {"hermes: a symbolic link", K::hermes,
       "model: x\nhooks:\n  on_session_start:\n    - command: /usr/bin/mine\n", Shape::link},
      {"hermes: a key named twice", K::hermes,
       "model: a\nmodel: b\nhooks:\n  on_session_start:\n    - command: mine\n"},
      // Per-event scripts.
      {"cline: the user's script running our hook", K::cline,
       "#!/bin/sh\n" + own(K::cline) + " PreToolUse\n"},
      {"cline: the user's per-event script running our hook", K::cline, "", Shape::plain, "TaskStart",
       "#!/bin/sh\n" + own(K::cline) + " TaskStart\nnotify-send started\n"},
      {"cline: marker text inside a shell string", K::cline,
       "#!/bin/sh\necho \"\n# tam-boa-begin\n\" # " + own(K::cline) + "\n"},
      {"cline: a symbolic link", K::cline, "", Shape::link},
      // JavaScript plugins.
      {"opencode: the user's plugin running our hook", K::opencode,
       "const { spawn } = require(\"node:child_process\");\nspawn(\"" + hook_program +
           "\", [\"-e\", \"opencode\"]);\nmodule.exports = {};\n"},
      {"kilo: marker text inside a template string", K::kilo,
       "const note = `\n# tam-boa-begin\n`;\nmodule.exports = {};\n"},
      {"pi: a symbolic link to our own extension", K::pi, "", Shape::link},
      {"amp: a symbolic link", K::amp, "module.exports = {};\n", Shape::link},
  };
}

// How an agent file is checked to still read: the parser of its format,
// or the shell's and node's syntax checks for scripts and plugins.
std::string reader_of(const fs::path& file) {
  // The name alone decides: hooks.json goes to the JSON parser and config.yaml to the YAML one,
  // while Cline's PreToolUse and TaskStart have no extension and fall through to the shell.
  const std::string extension = file.extension().string();
  if (extension == ".json") return "json";
  if (extension == ".toml") return "toml";
  if (extension == ".yaml") return "yaml";
  if (extension == ".js") return "node";
  return "sh";
}

// Adds two steps to the shared installer home: laying out one case on disk, and checking that a
// file still reads in a parser that is not the program's own.
class AgentFileSafety : public installers_test::InstallerHome {
 protected:
  // The target stays empty for a plain file; the agent path is filled in for both shapes.
  struct Placed {
    fs::path file;
    fs::path target;  // the link's target, for Shape::link
  };

  Placed place_case(const SafetyCase& c) {
    Placed placed{*config_path(c.kind), {}};
    if (c.shape == Shape::link) {
      // The target lies outside the agent's folder but keeps the file's name, as a user's
      // collection of dotfiles would.
      placed.target = home / "dotfiles" / placed.file.filename();
      put(placed.target, c.text);
      // Making a symbolic link does not create missing folders, so the agent's folder has to be
      // there first.
      fs::create_directories(placed.file.parent_path());
      fs::create_symlink(placed.target, placed.file);
    } else if (!c.text.empty()) {
      put(placed.file, c.text);
    }
    // The extra file is placed even when the agent file is absent, as in the TaskStart row, where
    // the user has a per-event script but no PreToolUse.
    if (c.extra_file) put(placed.file.parent_path() / c.extra_file, c.extra_text);
    return placed;
  }

  void expect_reads(const fs::path& file) {
    std::error_code ec;
    // A missing file passes, because rows with an empty text may rightly have none after the
    // removal. The check follows links, so a link whose target is missing also ends here.
    if (!fs::exists(file, ec)) return;
    const std::string text = testing::read_bytes(file);
    const std::string reader = reader_of(file);
    if (reader == "node" || reader == "sh") {
      const std::string program = reader == "node" ? "/usr/bin/node" : "/bin/sh";
      // Both switches only check the syntax and run nothing, so a user's script that calls our
      // hook is not started by the test. The child gets a small environment of its own with the
      // temporary home as HOME.
      const auto checked =
          testing::run_child({.argv = {program, reader == "node" ? "--check" : "-n", file.string()},
                              .env = {{"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}},
                              .stdin_bytes = ""});
      EXPECT_EQ(checked.exit_code, 0) << file << ": " << checked.err;
      return;
    }
    // Python's json reads no byte-order mark; the agents' readers skip it.
    const std::string body(without_byte_order_mark(text));
    // The parser helper takes a batch and answers in the same shape; here the batch is a single
    // text, and an empty error means it parsed.
    EXPECT_EQ(installers_test::parse_all(reader, {body}).front().error, "") << file << ":\n" << text;
  }
};

// Runs the whole round trip for each case: lay out, snapshot, plan, apply if allowed, remove,
// compare. Being refused is as good a result as being written, but neither may leave a trace in
// the user's files.
TEST_F(AgentFileSafety, ConnectThenRemoveLeavesTheUsersFilesOrRefusesWithAReason) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    // Several rows use the same agent path, so the home is emptied between them; a file left by
    // the previous row would also make creating the link throw.
    fs::remove_all(home);
    fs::create_directories(home);
    const Placed placed = place_case(c);
    // Taken after the layout and before planning, so a change made by any of the later steps shows
    // up in the comparison.
    const auto before = snapshot();
    const std::string command = own(c.kind);
    const auto preview = plan(c.kind, placed.file, command, false, place());
    // A plan can end in three ways: an error, a plan marked as blocked, or one that may be
    // applied. Only the last reaches the writer.
    if (!preview) {
      EXPECT_NE(error_text(preview.error()), "") << "a refusal says why";
    } else if (preview->blocked) {
      EXPECT_NE(preview->blockedReason.value_or(""), "") << "a refusal says why";
    } else {
      // The hash comes from the preview just made, so what is applied is tied to the plan that was
      // checked.
      const auto applied = apply(c.kind, placed.file, preview->diffHash, command, false, place());
      // A failed assertion here leaves the whole test, so the rows after it do not run.
      ASSERT_TRUE(applied) << error_text(applied.error());
      // Read once while the program's entries are in the file; the call near the end of the loop
      // reads it again after they are gone.
      expect_reads(placed.file);
    }
    // The removal also runs after a refused plan. Then nothing of the program's was written, and
    // the user's own lines that run our hook must survive the cleaning by themselves.
    const auto removal = hook_match::remove_kind_hooks(c.kind, placed.file, config);
    // An error is allowed but must carry a text; the comparison below applies all the same.
    if (removal.error) {
      EXPECT_NE(error_text(*removal.error), "");
    }
    EXPECT_EQ(snapshot(), before) << "the user's files as they were";
    if (c.shape == Shape::link) {
      // Replacing the link with a plain file of the same content would keep the text right and
      // still break the user's setup.
      EXPECT_TRUE(fs::is_symlink(placed.file)) << "the link stays a link";
    }
    expect_reads(placed.file);
    if (c.extra_file) expect_reads(placed.file.parent_path() / c.extra_file);
  }
}

// Follows one linked Codex file through connect and restore, where the other test uses the removal
// to undo the change.
TEST_F(AgentFileSafety, ALinkedSettingsFileIsWrittenThroughAndStaysALink) {
  const fs::path file = *config_path(K::codex);
  const fs::path target = home / "dotfiles" / "codex-hooks.json";
  put(target, formatted(R"({"model":"o3"})"));
  fs::create_directories(file.parent_path());
  fs::create_symlink("../dotfiles/codex-hooks.json", file);
  const auto preview = plan(K::codex, file, own(K::codex), false, place());
  ASSERT_TRUE(preview);
  ASSERT_FALSE(preview->blocked) << *preview->blockedReason;
  ASSERT_TRUE(apply(K::codex, file, preview->diffHash, own(K::codex), false, place()));
  EXPECT_TRUE(fs::is_symlink(file));
  // The link must also keep its relative wording, not be rewritten to an absolute path.
  EXPECT_EQ(fs::read_symlink(file), "../dotfiles/codex-hooks.json");
  // Looks in the target, not through the link, for the command followed by an event name, which
  // shows that the write reached the real file.
  EXPECT_NE(testing::read_bytes(target).find(own(K::codex) + " Stop"), std::string::npos);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(target.parent_path()))
    left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"codex-hooks.json"}) << "no temporary file left beside the target";
  // The restore is given the link's path as well, and has to bring the target back to its first
  // bytes without touching the link.
  ASSERT_TRUE(restore(file, false, place()));
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(testing::read_bytes(target), formatted(R"({"model":"o3"})"));
}

// Each row makes a link that leads to no usable target. The refusal is checked at two levels, in
// the plan and in the writer, and both must give the same reason.
TEST_F(AgentFileSafety, ALinkThatCannotBeWrittenThroughIsRefusedWithItsReason) {
  const fs::path file = *config_path(K::codex);
  fs::create_directories(file.parent_path());
  // The reason is the full expected sentence, so a change of wording in the installer has to be
  // made here too.
  struct Row {
    const char* name;
    std::function<void()> make;
    std::string reason;
  };
  const fs::path other = home / "other.json";
  const Row rows[] = {
      {"nowhere", [&] { fs::create_symlink(home / "missing.json", file); },
       "the file is a symbolic link to " + (home / "missing.json").string() +
           ", which does not exist, so it was left untouched"},
      {"a folder", [&] { fs::create_symlink(home, file); },
       "the file is a symbolic link to " + home.string() +
           ", which is not a plain file, so it was left untouched"},
      {"a circle", [&] { fs::create_symlink(file, file); },
       "the file is a symbolic link that leads round in a circle, so it was left untouched"},
      {"another user's file",
       [&] {
         // An owner other than root, whom the tests run as. The assertion leaves only this lambda
         // when it fails, so the loop goes on without the link.
         put(other, "{}\n");
         ASSERT_EQ(::chown(other.c_str(), 4242, 4242), 0) << "the tests run as root";
         fs::create_symlink(other, file);
       },
       "the file is a symbolic link to " + other.string() +
           ", which belongs to another user, so it was left untouched"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Removes the link itself and never what it points to, which matters for the row whose link
    // leads to the home folder. On the first row there is nothing to remove, and that is no error.
    fs::remove(file);
    row.make();
    const auto preview = plan(K::codex, file, own(K::codex), false, place());
    // A bad link gives a successful answer marked as blocked, unlike a member named twice, which
    // makes the plan itself fail.
    ASSERT_TRUE(preview) << error_text(preview.error());
    EXPECT_TRUE(preview->blocked);
    EXPECT_EQ(preview->blockedReason, row.reason);
    // Calls the writer directly, without a plan, so it has to refuse on its own; it puts its own
    // prefix before the same reason.
    const auto written = write_with_backup(file, backup::backup_path(config, file), "{}\n");
    ASSERT_FALSE(written);
    EXPECT_EQ(error_text(written.error()), "refusing to write: " + row.reason);
    EXPECT_TRUE(fs::is_symlink(file));
  }
}

// A parser that keeps one value per name would silently drop "o3" when the file is written back,
// so reading has to fail first.
TEST_F(AgentFileSafety, AMemberNamedTwiceIsRefusedBeforeItsFirstValueIsLost) {
  const fs::path file = *config_path(K::codex);
  // The nested "model" inside "x" is no repeat; the two at the top level are.
  put(file, "{\"hooks\": {}, \"model\": \"o3\", \"x\": {\"model\": 1}, \"model\": \"o4\"}\n");
  const auto preview = plan(K::codex, file, own(K::codex), false, place());
  ASSERT_FALSE(preview);
  EXPECT_EQ(error_text(preview.error()),
            "settings JSON could not be read: the member \"model\" is named twice in one object");
  // The same name at different depths is fine: "b" occurs inside "a" and again beside it.
  EXPECT_TRUE(parse_document("{\"a\": {\"b\": 1}, \"b\": {\"a\": 2}}"));
  // Equal values do not excuse the repeat, and objects inside a list are checked too. The plan's
  // message is this text with a prefix.
  EXPECT_EQ(parse_document("[{\"a\": 1, \"a\": 1}]").error(), "the member \"a\" is named twice in one object");
}

// The file holds an entry of the program's, followed by 17 x 1,048,576 = 17,825,792 blanks. Blanks
// after the value leave the JSON valid, so it is the size that stops the removal.
TEST_F(AgentFileSafety, RemovalReportsAFileItCouldNotReadAsKept) {
  const fs::path file = *config_path(K::codex);
  put(file, formatted(R"({"hooks":{"Stop":[{"hooks":[{"command":")" + own(K::codex) + R"( Stop"}]}]}})") +
                std::string(17u << 20, ' '));
  const auto removal = hook_match::remove_kind_hooks(K::codex, file, config);
  ASSERT_TRUE(removal.error);
  // Listing the file as kept tells the caller that the program's entry may still be in it.
  EXPECT_EQ(removal.kept, std::vector<fs::path>{file});
}

// The file begins with the mark and holds an entry of the program's beside the user's "model".
TEST_F(AgentFileSafety, AByteOrderMarkedJsonFileIsCleanedAndKeepsItsMark) {
  const fs::path file = *config_path(K::codex);
  const std::string bom = "\xEF\xBB\xBF";
  const std::string user = formatted(R"({"model":"o3"})");
  put(file, bom + formatted(R"({"hooks":{"Stop":[{"hooks":[{"command":")" + own(K::codex) +
                            R"( Stop"}]}]},"model":"o3"})"));
  const auto removal = hook_match::remove_kind_hooks(K::codex, file, config);
  EXPECT_FALSE(removal.error);
  EXPECT_TRUE(removal.changed);
  EXPECT_TRUE(removal.kept.empty());
  // Equality to the byte means that the emptied Stop list and the hooks object around it are gone
  // as well, and that the mark is still in front.
  EXPECT_EQ(testing::read_bytes(file), bom + user);
}

}  // namespace
}  // namespace tamboa::profile
