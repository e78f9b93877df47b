/*
 * Checks the functions that write our marked block into TOML and YAML settings, and the two that
 * strip it again. A writer takes the file's present text and a hook command, and answers with the
 * complete new text or a refusal message. Many tests run their cases through the writers listed in
 * block_rows(), then hand the results to Python's parsers, so that the values read back are
 * checked as well as the text. The refusal tests compare the exact message.
 */
#include "adapters/installers/marked_blocks.hpp"
#include "installer_home.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "adapters/installers/command_words.hpp"
#include "outside_tools.hpp"

namespace tamboa::profile {
namespace {

using installers_test::golden;
using installers_test::load_all;
using installers_test::Loaded;

using installers_test::hook;
using BlockWriter = std::function<installers::Answer<std::string>(std::string_view, std::string_view)>;

// One writer with what is needed to test it. The name is also that of its golden file, and parser
// picks both the Python loader and the matching fixtures.
struct BlockRow {
  const char* name;
  BlockWriter write;
  const char* parser;
  // The command without an event; the writer adds the event word for each entry.
  std::string command;
};

// The order matters: results are collected per parser, so the golden test finds kimi, mistral and
// grok at t[0], t[1] and t[2], and hermes at y[0].
std::vector<BlockRow> block_rows() {
  return {
      {"kimi.toml", kimi_block, "toml", hook + " -e kimi"},
      {"mistral.toml", mistral_block, "toml", hook + " -e mistral"},
      {"grok.toml", grok_block, "toml", hook},
      {"hermes.yaml", hermes_block, "yaml", hook + " -e hermes"},
  };
}

// Unwraps an answer inside an expression. A refusal is recorded as a failure with its message, and
// the test goes on with an empty text instead of dereferencing an error.
std::string ok(const installers::Answer<std::string>& answer) {
  EXPECT_TRUE(answer) << answer.error();
  return answer.value_or("");
}

TEST(StripMarkedBlock, CutsEveryBlockAndOnlyMarkerLines) {
  struct Row {
    const char* text;
    const char* kept;
  };
  // Blanks around a marker and a CRLF ending are accepted, but a marker followed by more words is
  // ordinary text. A begin without an end cuts to the end of the text, so "rest" and "of it" are
  // lost, while an end without a begin stays. Line endings outside the blocks are not converted.
  const Row rows[] = {
      {"a\r\nb\n\nc", "a\r\nb\n\nc"},
      {"a\n# tam-boa-begin\nx\n# tam-boa-end\nb\n# tam-boa-begin\ny\n# tam-boa-end\nc\n", "a\nb\nc\n"},
      {"a\n   # tam-boa-begin  \nx\n\t# tam-boa-end\r\nb", "a\nb"},
      {"a\n# tam-boa-begin here\nb\n", "a\n# tam-boa-begin here\nb\n"},
      {"a\n# tam-boa-begin\nrest\nof it", "a\n"},
      {"# tam-boa-end\na\n", "# tam-boa-end\na\n"},
  };
  for (const auto& row : rows) EXPECT_EQ(strip_marked_block(row.text), row.kept) << row.text;
}

TEST(MarkedBlocks, EmptyFileGivesTheGoldenTextThatTheParsersRead) {
  std::vector<std::string> toml, yaml;
  for (const auto& row : block_rows()) {
    const std::string text = ok(row.write("", row.command));
    EXPECT_EQ(text, golden(row.name)) << row.name;
    (std::string(row.parser) == "toml" ? toml : yaml).push_back(text);
  }
  // One Python run per format reads all the texts collected for it.
  const auto t = load_all("toml", toml);
  const auto y = load_all("yaml", yaml);
  // Kimi: eleven [[hooks]] tables.
  ASSERT_EQ(t[0]["hooks"].size(), 11u);
  // Loaded keeps keys in file order and compares them in that order, so this checks the sequence
  // of the keys too.
  EXPECT_EQ(t[0]["hooks"][0], Loaded::parse(R"({"event":"PreToolUse","command":")" + hook +
                                            R"( -e kimi PreToolUse","timeout":30})"));
  // Index 10 is the last of the eleven tables, so the first and last events pin both ends of the
  // order.
  EXPECT_EQ(t[0]["hooks"][10]["event"], "Notification");
  // Mistral Vibe: three.
  ASSERT_EQ(t[1]["hooks"].size(), 3u);
  EXPECT_EQ(t[1]["hooks"][0], Loaded::parse(R"({"name":"tam-boa-pre_tool","type":"pre_tool","match":"","command":")" +
                                            hook + R"( -e mistral pre_tool","timeout":30,"strict":false})"));
  // Grok: fourteen event tables, each one group with the env form of a bare program.
  ASSERT_EQ(t[2]["hooks"].size(), 14u);
  EXPECT_EQ(t[2]["hooks"]["PreToolUse"],
            Loaded::parse(R"([{"hooks":[{"type":"command","command":")" + hook +
                          R"( PreToolUse","env":{"TAM_BOA_HOOK":"grok"},"timeout":30}]}])"));
  // Hermes: seven events under hooks.
  ASSERT_EQ(y[0]["hooks"].size(), 7u);
  EXPECT_EQ(y[0]["hooks"]["pre_tool_call"],
            Loaded::parse(R"([{"matcher":"","command":")" + hook + R"( -e hermes pre_tool_call","timeout":30}])"));
}

TEST(MarkedBlocks, WritingTwiceGivesTheTextOfWritingOnceAndUserEditsStay) {
  // The starts differ in how they end: empty, with surplus blank lines, or inside a table whose
  // keys a careless append could disturb.
  const char* starts_toml[] = {"", "model = \"k2\"\n\n\n\n", "a = 1\n[server]\nport = 8\n"};
  // The last start has no line break after the key, so the writer has to supply one.
  const char* starts_yaml[] = {"", "model: x\n", "hooks:\n  mine:\n    - command: x\nother: 1\n", "hooks:"};
  for (const auto& row : block_rows()) {
    const bool yaml = std::string(row.parser) == "yaml";
    std::vector<const char*> starts = yaml ? std::vector<const char*>(std::begin(starts_yaml), std::end(starts_yaml))
                                           : std::vector<const char*>(std::begin(starts_toml), std::end(starts_toml));
    for (const char* start : starts) {
      const std::string once = ok(row.write(start, row.command));
      // The second write must find its own block and replace it; appending another, or adding a
      // blank line each time, would change the text.
      EXPECT_EQ(ok(row.write(once, row.command)), once) << row.name << " from " << start;
      // An edit outside the block survives the next write.
      const std::string edited = "# my note\n" + once;
      // With start position 0, rfind can match only at the beginning, so this is a test for the
      // prefix.
      EXPECT_EQ(ok(row.write(edited, row.command)).rfind("# my note\n", 0), 0u) << row.name;
    }
  }
}

TEST(MarkedBlocks, TheUsersTextAroundTheBlockStays) {
  const std::string kimi_user = "model = \"k2\"\n[[hooks]]\nevent = \"Stop\"\ncommand = \"notify\"\n[tools]\nshell = true\n";
  const std::string grok_user = "theme = \"dark\"   \n[hooks]\nenabled = true\n[[hooks.Stop]]\nhooks = []\n";
  const std::string hermes_user = "model: x\nhooks:\n  my_event:\n    - command: notify\nlast: 2\n";
  // The commands lack the agent arguments in two of the calls; only the structure around the block
  // is checked here.
  const auto t = load_all("toml", {ok(kimi_block(kimi_user, hook + " -e kimi")), ok(mistral_block(kimi_user, hook)),
                                   ok(grok_block(grok_user, hook))});
  EXPECT_EQ(t[0]["model"], "k2");
  EXPECT_EQ(t[0]["tools"]["shell"], true);
  // The user's one table and our eleven make twelve. The user's comes first because the block is
  // added after the existing text.
  ASSERT_EQ(t[0]["hooks"].size(), 12u);
  EXPECT_EQ(t[0]["hooks"][0]["command"], "notify");
  // One table of the user's plus Mistral's three.
  EXPECT_EQ(t[1]["hooks"].size(), 4u);
  EXPECT_EQ(t[2]["hooks"]["enabled"], true);
  // TOML joins the user's [[hooks.Stop]] and ours into one array, hence two groups, while the
  // plain key enabled stays beside them.
  EXPECT_EQ(t[2]["hooks"]["Stop"].size(), 2u);
  const auto y = load_all("yaml", {ok(hermes_block(hermes_user, hook))});
  EXPECT_EQ(y[0]["model"], "x");
  EXPECT_EQ(y[0]["last"], 2);
  // The user's my_event and our seven events.
  EXPECT_EQ(y[0]["hooks"].size(), 8u);
  EXPECT_EQ(y[0]["hooks"]["my_event"][0]["command"], "notify");
}

TEST(MarkedBlocks, SpacingAroundTheBlock) {
  const auto starts = [](const std::string& text, const std::string& head) {
    EXPECT_TRUE(text.starts_with(head)) << text;
  };
  // Kimi's writer leaves exactly one blank line before the block, whether the text ended in three
  // line breaks or, as in the next case, in none.
  starts(ok(kimi_block("model = 1\n\n\n", hook)), "model = 1\n\n# tam-boa-begin\n[[hooks]]\n");
  starts(ok(kimi_block("model = 1", hook)), "model = 1\n\n# tam-boa-begin\n");
  // Grok's writer puts the block directly below the last line and keeps that line's trailing
  // spaces.
  starts(ok(grok_block("theme = 1   \n\n", hook)), "theme = 1   \n# tam-boa-begin\n[[hooks.");
  // Hermes: right after the hooks line, the user's entries after the block.
  const std::string under = ok(hermes_block("hooks:\n  mine:\n    - command: x\n", hook));
  starts(under, "hooks:\n  # tam-boa-begin\n  pre_llm_call:\n");
  // The block goes in front of the user's entries, which must follow its end marker unaltered.
  EXPECT_TRUE(under.ends_with("  # tam-boa-end\n  mine:\n    - command: x\n"));
  starts(ok(hermes_block("a: 1\nhooks:", hook)), "a: 1\nhooks:\n  # tam-boa-begin\n");
  // Without a top-level hooks key the writer adds one, set off by a single blank line.
  starts(ok(hermes_block("a: 1\n\n\n", hook)), "a: 1\n\nhooks:\n  # tam-boa-begin\n");
  // An indented hooks key belongs to another mapping.
  starts(ok(hermes_block("tool:\n  hooks:\n    x: 1\n", hook)), "tool:\n  hooks:\n    x: 1\n\nhooks:\n");
}

TEST(MarkedBlocks, BackslashesAndQuotesAreReadBackAsTheSameCommand) {
  // The text holds quotes, single backslashes and a tab. Copied raw into a TOML basic string, the
  // quote would end the string and \T would be an invalid escape.
  const std::string command = "\"C:\\Tools\\tam-boa-hook.exe\" -e kimi\t--x";
  const auto t = load_all("toml", {ok(kimi_block("", command)), ok(grok_block("", command)),
                                   ok(mistral_block("", command))});
  // command_with_event builds the expected text, so the check is that quoting and parsing together
  // give back the command with its event.
  EXPECT_EQ(t[0]["hooks"][0]["command"], command_with_event(command, "PreToolUse"));
  EXPECT_EQ(t[1]["hooks"]["Stop"][0]["hooks"][0]["command"], command_with_event(command, "Stop"));
  EXPECT_EQ(t[2]["hooks"][2]["command"], command_with_event(command, "post_agent"));
  const auto y = load_all("yaml", {ok(hermes_block("", command))});
  EXPECT_EQ(y[0]["hooks"]["on_session_end"][0]["command"], command_with_event(command, "on_session_end"));
}

TEST(MarkedBlocks, ACommandThatNoQuotingMakesSafeIsRefused) {
  // The first text shows the danger: its line break would let the rest of the command become a
  // [[hooks]] table. The others hold a carriage return, control characters, Unicode line breaks, a
  // byte that is not valid UTF-8, and DEL. The space after each \x escape also ends it, since such
  // an escape takes in all the hex digits that follow.
  const std::string texts[] = {hook + "\n[[hooks]]\nevent = \"x\"", hook + "\r -e x", hook + "\x01 -e x",
                               hook + "\u2028 -e x", hook + "\xc2\x85 -e x", hook + "\xff -e x", hook + "\x7f -e x"};
  for (const auto& command : texts) {
    for (const auto& row : block_rows()) {
      // For YAML "a = 1" is a bare scalar and no mapping, yet the message about the command is
      // still the one expected.
      EXPECT_EQ(row.write("a = 1\n", command).error(),
                "the hook command holds a control character, so the file was left untouched")
          << row.name;
    }
  }
}

// A text that the writer must turn down. Rows can leave out the last field, as most do.
struct Refusal {
  const char* name;
  BlockWriter write;
  const char* text;
  bool breaks_syntax = true;  // appending anyway would make the file unreadable (else: wrong)
};

TEST(MarkedBlocks, AFileWhoseHooksTheBlockCannotJoinIsRefused) {
  const std::string taken_toml =
      "the file already defines hooks in a form the Tam Boa block cannot join, so it was left untouched";
  const std::string taken_yaml =
      "the hooks key already holds a value the Tam Boa block cannot join, so the file was left untouched";
  // Kimi and Mistral need hooks to be an array of tables, Grok a table with an array of tables per
  // event; each text fixes another shape. The row marked false stays readable: after [[hooks]], a
  // [[hooks.Stop]] is legal TOML but lands inside the user's last hooks element.
  const Refusal rows[] = {
      {"kimi", kimi_block, "hooks = []\n"},
      {"kimi", kimi_block, "a = 1\n[hooks]\nx = 1\n"},
      {"kimi", kimi_block, "hooks.x = 1\n"},
      {"kimi", kimi_block, "[hooks.sub]\nx = 1\n"},
      {"kimi", kimi_block, "\"hooks\" = { a = 1 }\n"},
      {"mistral", mistral_block, "hooks = [\n  { name = \"a\" },\n]\n"},
      {"grok", grok_block, "hooks = { }\n"},
      {"grok", grok_block, "[[hooks]]\nname = \"x\"\n", false},
      {"grok", grok_block, "[hooks.PreToolUse]\nx = 1\n"},
      {"grok", grok_block, "[hooks]\nStop = []\n"},
      {"grok", grok_block, "[hooks.Stop.more]\nx = 1\n"},
  };
  // Shows that the refusals are needed: these are the files a plain append would have produced,
  // and Python must reject each of them.
  std::vector<std::string> naive;
  for (const auto& row : rows) {
    EXPECT_EQ(row.write(row.text, hook).error(), taken_toml) << row.name << ": " << row.text;
    // What appending the block anyway would have made of the file.
    if (row.breaks_syntax) naive.push_back(std::string(row.text) + "\n" + ok(row.write("", hook)));
  }
  // Uses parse_all and not load_all, because load_all would fail the test on the very errors
  // wanted here.
  for (const auto& parsed : installers_test::parse_all("toml", naive)) EXPECT_NE(parsed.error, "");

  // The string is never closed, so its [hooks] line is part of the value. The message must name
  // the unfinished value and not an existing hooks definition.
  EXPECT_EQ(kimi_block("a = \"\"\"\n[hooks]\n", hook).error(),
            "the file ends inside an unfinished TOML value, so it was left untouched");
  EXPECT_EQ(kimi_block("a = [\n 1,\n", hook).error(),
            "the file ends inside an unfinished TOML value, so it was left untouched");
  // Strings and arrays that only look like hooks definitions are no reason.
  EXPECT_TRUE(kimi_block("a = \"\"\"\n[hooks]\nhooks = 1\n\"\"\"\nb = [\n  \"[hooks]\",\n]\n", hook));

  // Our entries are indented by two spaces below a plain "hooks:" line. Flow values, sequences, a
  // quoted or doubled key, a comment after the key and entries indented by four do not fit that.
  const Refusal yaml_rows[] = {
      {"hermes", hermes_block, "hooks: {}\n"},
      {"hermes", hermes_block, "hooks:   # mine\n  a: 1\n"},
      {"hermes", hermes_block, "\"hooks\":\n  a: 1\n"},
      {"hermes", hermes_block, "hooks:\n  a: 1\nhooks:\n  b: 2\n"},
      {"hermes", hermes_block, "hooks:\n- a\n- b\n"},
      {"hermes", hermes_block, "hooks:\n  - a\n"},
      {"hermes", hermes_block, "hooks:\n    a:\n      - x\n"},
  };
  for (const auto& row : yaml_rows) EXPECT_EQ(row.write(row.text, hook).error(), taken_yaml) << row.text;
  // Here the indentation fits, but the block brings its own pre_tool_call, and the mapping would
  // hold that key twice.
  EXPECT_EQ(hermes_block("hooks:\n  pre_tool_call:\n    - command: mine\n", hook).error(),
            "the hooks key already has an entry pre_tool_call, so the file was left untouched");
  EXPECT_EQ(hermes_block("- a\n- b\n", hook).error(), "the file is not one YAML mapping, so it was left untouched");
  EXPECT_EQ(hermes_block("a: 1\n---\nb: 2\n", hook).error(), "the file is not one YAML mapping, so it was left untouched");
  // A sequence under another key at the key's own indentation is fine.
  EXPECT_TRUE(hermes_block("plugins:\n- a\n- b\n", hook));
}

// Cutting at such a line would destroy part of a user's value, so both the writers and
// strip_own_block must refuse.
TEST(MarkedBlocks, AMarkerLineInsideTheUsersValueIsNoMarker) {
  const std::string refusal =
      "a Tam Boa marker line stands inside a multi-line value of the file, so it was left untouched";
  struct Row {
    const char* name;
    const char* parser;
    std::string text;
  };
  // The texts cover the ways a value can span lines: multi-line and folded strings, block scalars,
  // arrays and flow sequences. Several hold one marker without its partner, so a lone marker must
  // be refused too.
  const Row rows[] = {
      {"TOML basic multi-line string", "toml",
       "notes = \"\"\"\n# tam-boa-begin\nmine\n# tam-boa-end\n\"\"\"\nx = 1\n"},
      {"TOML literal multi-line string", "toml", "notes = '''\nfirst\n  # tam-boa-begin\n'''\nx = 1\n"},
      {"TOML line ending in a backslash", "toml", "notes = \"\"\"a \\\n# tam-boa-end\nb\"\"\"\n"},
      {"TOML comment inside an array", "toml", "list = [\n  1,\n  # tam-boa-begin\n  2,\n]\n"},
      {"YAML literal block scalar", "yaml", "notes: |\n  # tam-boa-begin\n  mine\n  # tam-boa-end\nx: 1\n"},
      {"YAML folded block scalar with an anchor", "yaml",
       "notes: &n >-\n  text\n\n  # tam-boa-begin\nx: 1\n"},
      {"YAML double-quoted scalar over lines", "yaml",
       "notes: \"first\n  # tam-boa-begin\n  second\"\nx: 1\n"},
      {"YAML single-quoted scalar over lines", "yaml", "notes: 'it''s\n  # tam-boa-end\n  more'\nx: 1\n"},
      {"YAML flow sequence over lines", "yaml", "list: [a,\n  # tam-boa-begin\n  b]\nx: 1\n"},
  };
  std::vector<std::string> toml, yaml;
  for (const auto& row : rows) {
    const bool is_toml = std::string(row.parser) == "toml";
    (is_toml ? toml : yaml).push_back(row.text);
    for (const auto& writer : block_rows()) {
      // A TOML text goes to the three TOML writers and a YAML text to Hermes alone.
      if (std::string(writer.parser) != row.parser) continue;
      EXPECT_EQ(writer.write(row.text, writer.command).error(), refusal) << writer.name << ": " << row.name;
    }
    EXPECT_EQ(strip_own_block(row.text, is_toml ? BlockSyntax::toml : BlockSyntax::yaml).error(), refusal)
        << row.name;
  }
  // The fixtures are what the parsers read, the marker text inside a value
  // (or a comment inside a list).
  const auto loaded_toml = load_all("toml", toml);
  const auto loaded_yaml = load_all("yaml", yaml);
  for (const auto* values : {&loaded_toml, &loaded_yaml}) {
    for (const auto& value : *values) {
      // In the list rows the marker is a real comment that the parser drops, so the presence of
      // the list is accepted in place of the marker text.
      EXPECT_TRUE(value.dump().find("# tam-boa-") != std::string::npos || value.contains("list"))
          << value.dump();
    }
  }
}

// The counterpart of the refusals above: multi-line values that are closed before the block must
// not stop it from being found.
TEST(MarkedBlocks, TheProgramsBlockAfterTheUsersMultiLineValuesIsStillReplaced) {
  const std::string toml_rest = "notes = \"\"\"\n# mine\n\"\"\"\nlist = [\n  1,\n]\n";
  const std::string yaml_rest = "notes: |\n  # mine\nlist: [a,\n  b]\n";
  for (const auto& row : block_rows()) {
    const bool is_toml = std::string(row.parser) == "toml";
    const std::string& rest = is_toml ? toml_rest : yaml_rest;
    const std::string once = ok(row.write(rest, row.command));
    // Changing the command in a written file must give the same text as writing the new command
    // into the user's text directly, so nothing of the old block remains.
    EXPECT_EQ(ok(row.write(once, row.command + "2")), ok(row.write(rest, row.command + "2"))) << row.name;
    const auto stripped = strip_own_block(once, is_toml ? BlockSyntax::toml : BlockSyntax::yaml);
    ASSERT_TRUE(stripped) << row.name;
    // The value's own "# mine" line looks like a comment and must survive the stripping.
    EXPECT_NE(stripped->find(is_toml ? "notes = \"\"\"\n# mine\n\"\"\"\n" : "notes: |\n  # mine\n"),
              std::string::npos)
        << row.name << ":\n"
        << *stripped;
    const auto loaded = load_all(row.parser, {once}).front();
    // Guards against a block that ends up inside one of the values: the parser must see notes and
    // hooks as separate top-level keys.
    EXPECT_TRUE(loaded.contains("notes") && loaded.contains("hooks")) << row.name << ":\n" << once;
  }
}

}  // namespace
}  // namespace tamboa::profile
