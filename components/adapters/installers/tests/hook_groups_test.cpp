/*
 * Checks the writers that put our hook entries into each agent's settings document, and the merge
 * step and entry builders beside them. A writer edits the document in place and returns a failure
 * text, or nothing on success. One table of writers drives the shared checks: golden text from an
 * empty document, the same bytes on a second write, and user content left in place. Results are
 * also read back through Python's json, so the files are judged by a second parser. The later
 * tests cover refusals, replacement of older entries and the rules of single agents.
 */
#include "adapters/installers/hook_groups.hpp"
#include "installer_home.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "adapters/installers/command_words.hpp"
#include "outside_tools.hpp"

namespace tamboa::profile {
namespace {

using installers_test::golden;
using installers_test::load_all;
using installers_test::load_with;
using Loaded = installers_test::Loaded;

using installers_test::hook;

// Parsing throws on malformed JSON, so a mistake in a test's literal shows up as a failure there.
Document doc(const char* text) { return Document::parse(text); }

struct WriterRow {
  const char* name;  // golden file and agent word
  // Returns no value on success; otherwise the text says why the document was refused.
  std::function<Failure(Document&, std::string_view)> write;
  bool quoted;  // the Claude family gets a quoted program
  // A document holding the user's own members and entries around where the
  // writer works, and a check that they are all still where they were.
  const char* foreign;
  // Receives the document as Python read it back, not the one the writer edited.
  std::function<void(const Loaded&)> foreign_kept;
};

// Adapts the shared writer to the two-argument form of the table. The kind is captured by value
// because the returned function outlives this call.
std::function<Failure(Document&, std::string_view)> claude_like(AgentKind kind) {
  return [kind](Document& d, std::string_view c) {
    // Dereferenced without a check, so the kind must be one that has timeouts.
    const auto t = *claude_like_timeouts(kind);
    return writer_claude_like(d, c, t.first, t.second);
  };
}

// Keeps the order of the document, which lets the checks notice moved members: "version" before
// "last" would come out reversed if the names were sorted.
std::vector<std::string> keys_of(const Loaded& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

using Keys = std::vector<std::string>;

// The group that several foreign documents below contain; the checks compare against it to show
// that the user's group is unchanged and still first.
const Loaded user_group = Loaded::parse(R"({"matcher":"Bash","hooks":[{"type":"command","command":"/usr/bin/audit"}]})");

std::vector<WriterRow> writer_rows() {
  // The foreign text of each row puts user content exactly where that writer works: in an event it
  // also fills, or around the members it adds. Where a list should hold two items, the first is
  // the user's and the second is ours.
  return {
      {"copilot", writer_copilot, false,
       R"({"first":1,"hooks":{"preToolUse":[{"type":"command","exec":"/usr/bin/audit","args":["x"]}],"mine":[]},"version":1,"last":true})",
       [](const Loaded& d) {
         EXPECT_EQ(keys_of(d), (Keys{"first", "hooks", "version", "last"}));
         EXPECT_EQ(d["hooks"]["preToolUse"][0]["exec"], "/usr/bin/audit");
         EXPECT_EQ(d["hooks"]["preToolUse"].size(), 2u);
         // Only the first two names are fixed, since the writer adds its other events after them.
         EXPECT_EQ(keys_of(d["hooks"])[0], "preToolUse");
         EXPECT_EQ(keys_of(d["hooks"])[1], "mine");
       }},
      {"cursor", writer_cursor, false,
       R"({"version":1,"hooks":{"stop":[{"command":"/usr/bin/audit stop","timeout":9}]},"extra":{"a":[1,2]}})",
       [](const Loaded& d) {
         EXPECT_EQ(keys_of(d), (Keys{"version", "hooks", "extra"}));
         EXPECT_EQ(d["hooks"]["stop"][0]["command"], "/usr/bin/audit stop");
         EXPECT_EQ(d["hooks"]["stop"].size(), 2u);
         EXPECT_EQ(d["extra"], Loaded::parse(R"({"a":[1,2]})"));
       }},
      {"claude", writer_claude, true,
       R"({"model":"x","hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"/usr/bin/audit"}]}],"PermissionRequest":[{"matcher":"Bash","hooks":[{"type":"command","command":"/usr/bin/audit"}]}]},"permissions":{"allow":["Read"]}})",
       [](const Loaded& d) {
         EXPECT_EQ(keys_of(d), (Keys{"model", "hooks", "permissions"}));
         EXPECT_EQ(d["hooks"]["PreToolUse"][0], user_group);
         EXPECT_EQ(d["hooks"]["PermissionRequest"][0], user_group);
         EXPECT_EQ(d["hooks"]["PermissionRequest"][1]["matcher"], "*");
       }},
      {"windsurf", writer_windsurf, false,
       R"({"hooks":{"pre_run_command":[{"command":"/usr/bin/audit"}]},"z":0})",
       [](const Loaded& d) {
         EXPECT_EQ(keys_of(d), (Keys{"hooks", "z"}));
         EXPECT_EQ(d["hooks"]["pre_run_command"][0]["command"], "/usr/bin/audit");
         EXPECT_EQ(d["hooks"]["pre_run_command"].size(), 2u);
       }},
      {"antigravity", writer_antigravity, false,
       R"({"hooks":{"PreToolUse":[{"command":"/usr/bin/audit"}]},"tam-boa":{"PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"/usr/bin/audit"}]}]},"z":0})",
       [](const Loaded& d) {
         EXPECT_EQ(keys_of(d), (Keys{"hooks", "tam-boa", "z"}));
         // The top-level "hooks" member belongs to the user here; this writer works only under
         // "tam-boa".
         EXPECT_EQ(d["hooks"], Loaded::parse(R"({"PreToolUse":[{"command":"/usr/bin/audit"}]})"));
         EXPECT_EQ(d["tam-boa"]["PreToolUse"][0], user_group);
         EXPECT_EQ(d["tam-boa"]["PreToolUse"].size(), 2u);
       }},
      {"factory", writer_factory, false,
       R"({"a":1,"PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"/usr/bin/audit"}]}],"b":2})",
       [](const Loaded& d) {
         // This format has its events at the top level, so new ones follow the user's members and
         // only the first three positions can be checked.
         EXPECT_EQ(keys_of(d)[0], "a");
         EXPECT_EQ(keys_of(d)[1], "PreToolUse");
         EXPECT_EQ(keys_of(d)[2], "b");
         EXPECT_EQ(d["PreToolUse"][0], user_group);
         EXPECT_EQ(d["PreToolUse"].size(), 2u);
       }},
      {"kiro", writer_kiro, false,
       R"({"hooks":[{"name":"mine","trigger":"Stop"}],"version":"v1","x":true})",
       [](const Loaded& d) {
         EXPECT_EQ(keys_of(d), (Keys{"hooks", "version", "x"}));
         EXPECT_EQ(d["hooks"][0], Loaded::parse(R"({"name":"mine","trigger":"Stop"})"));
         // The user's entry plus the six that the writer adds.
         EXPECT_EQ(d["hooks"].size(), 7u);
       }},
      {"qwen", claude_like(AgentKind::qwen), false,
       R"({"a":1,"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"/usr/bin/audit"}]}]},"b":2})",
       [](const Loaded& d) {
         EXPECT_EQ(keys_of(d), (Keys{"a", "hooks", "b"}));
         EXPECT_EQ(d["hooks"]["PreToolUse"][0], user_group);
         EXPECT_EQ(d["hooks"]["PreToolUse"].size(), 2u);
       }},
      {"qoder", claude_like(AgentKind::qoder), false, R"({"hooks":{"Stop":[]},"a":1})",
       [](const Loaded& d) {
         EXPECT_EQ(keys_of(d), (Keys{"hooks", "a"}));
         // An event whose list was empty keeps its position when our group goes into it.
         EXPECT_EQ(keys_of(d["hooks"])[0], "Stop");
       }},
      {"codebuddy", claude_like(AgentKind::codebuddy), false, R"({"a":{"hooks":5}})",
       [](const Loaded& d) { EXPECT_EQ(d["a"], Loaded::parse(R"({"hooks":5})")); }},
  };
}

std::string command_for(const WriterRow& row) {
  return row.quoted ? "\"" + hook + "\" -e " + row.name : hook + " -e " + row.name;
}

// Takes the document by value, so the writer's edits do not reach the caller's copy. The check is
// an EXPECT because an ASSERT cannot be used in a function that returns a value.
std::string written(const WriterRow& row, Document document, const std::string& command) {
  const auto failed = row.write(document, command);
  EXPECT_FALSE(failed) << row.name << ": " << failed.value_or("");
  return json_file_text(document);
}

TEST(HookGroupWriters, EmptyDocumentGivesTheGoldenText) {
  for (const auto& row : writer_rows()) {
    // Compares bytes, so indentation, member order and the final line ending count as well.
    EXPECT_EQ(written(row, Document::object(), command_for(row)), golden(std::string(row.name) + ".json")) << row.name;
  }
}

TEST(HookGroupWriters, WritingTwiceGivesTheBytesOfWritingOnce) {
  for (const auto& row : writer_rows()) {
    for (const char* start : {"{}", row.foreign}) {
      const std::string once = written(row, doc(start), command_for(row));
      // The second write starts from the parsed text of the first, as a repeated install would. A
      // writer that failed to recognise its own entries would add them again and change the bytes.
      EXPECT_EQ(written(row, Document::parse(once), command_for(row)), once) << row.name << " from " << start;
    }
  }
}

TEST(HookGroupWriters, ForeignMembersAndEntriesStayInPlace) {
  const auto rows = writer_rows();
  std::vector<std::string> texts;
  for (const auto& row : rows) texts.push_back(written(row, doc(row.foreign), command_for(row)));
  // All texts go through one load, and the results come back in the same order, so index i pairs a
  // result with its row.
  const auto loaded = load_all("json", texts);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    rows[i].foreign_kept(loaded[i]);
  }
}

// What Python's json reads back from each golden file, in the shapes the
// agents expect.
TEST(HookGroupWriters, PythonReadsTheExpectedStructure) {
  const auto events = [](const Loaded& object) { return keys_of(object); };
  const std::vector<std::string> files = {"copilot.json", "cursor.json",  "claude.json", "windsurf.json",
                                          "antigravity.json", "factory.json", "kiro.json", "qwen.json",
                                          "qoder.json", "codebuddy.json"};
  std::vector<std::string> texts;
  for (const auto& file : files) texts.push_back(golden(file));
  const auto all = load_all("json", texts);
  // The name has to be one of those in files, because its position there is also its index into
  // all: "claude.json" is third, so it gives all[2].
  const auto read = [&](const std::string& file) {
    return all[std::find(files.begin(), files.end(), file) - files.begin()];
  };
  {
    const auto d = read(("copilot.json"));
    EXPECT_EQ(d["version"], 1);
    ASSERT_EQ(d["hooks"].size(), 13u);
    for (const auto& [event, list] : d["hooks"].items()) {
      ASSERT_EQ(list.size(), 1u) << event;
      EXPECT_EQ(list[0]["exec"], hook);
      // The program and its arguments are separate members here, and the last argument changes
      // with the event.
      EXPECT_EQ(list[0]["args"], Loaded::array({"-e", "copilot", event}));
      EXPECT_EQ(list[0]["timeoutSec"], 30);
      EXPECT_EQ(list[0]["type"], "command");
    }
  }
  {
    const auto d = read(("cursor.json"));
    EXPECT_EQ(events(d["hooks"]).size(), 16u);
    // failClosed is set per event: on for shell execution, off for preToolUse. The timeouts also
    // differ, 30 before an MCP call and 5 after it.
    EXPECT_EQ(d["hooks"]["beforeShellExecution"][0]["failClosed"], true);
    EXPECT_EQ(d["hooks"]["beforeMCPExecution"][0]["timeout"], 30);
    EXPECT_EQ(d["hooks"]["preToolUse"][0]["failClosed"], false);
    EXPECT_EQ(d["hooks"]["afterMCPExecution"][0]["command"], hook + " -e cursor afterMCPExecution");
    EXPECT_EQ(d["hooks"]["afterMCPExecution"][0]["timeout"], 5);
  }
  {
    const auto d = read(("claude.json"));
    const auto& group = d["hooks"]["PermissionRequest"][0];
    EXPECT_EQ(group["matcher"], "*");
    // The command was given in quotes, but the entry holds the plain path, with the remaining
    // words in args.
    EXPECT_EQ(group["hooks"][0]["command"], hook);
    EXPECT_EQ(group["hooks"][0]["args"], Loaded::array({"-e", "claude", "PermissionRequest"}));
    EXPECT_EQ(group["hooks"][0]["timeout"], 600);
  }
  {
    const auto d = read(("windsurf.json"));
    ASSERT_EQ(d["hooks"].size(), 10u);
    const auto& entry = d["hooks"]["post_cascade_response"][0];
    // The same command line serves both members.
    EXPECT_EQ(entry["command"], entry["powershell"]);
    EXPECT_EQ(entry["show_output"], false);
  }
  {
    const auto d = read(("antigravity.json"));
    EXPECT_EQ(events(d), Keys{"tam-boa"});
    EXPECT_EQ(events(d["tam-boa"]),
              (Keys{"PreToolUse", "PostToolUse", "SessionStart", "PreInvocation", "PostInvocation", "Stop"}));
    // PreToolUse wraps its entry in a group with its own "hooks" list, while Stop holds the entry
    // directly. Both shapes occur in one file.
    EXPECT_EQ(d["tam-boa"]["PreToolUse"][0]["hooks"][0]["timeout"], 30);
    EXPECT_EQ(d["tam-boa"]["Stop"][0]["command"], hook + " -e antigravity Stop");
  }
  {
    const auto d = read(("factory.json"));
    EXPECT_EQ(events(d), (Keys{"PreToolUse", "PostToolUse", "UserPromptSubmit", "Notification", "Stop",
                               "SessionStart", "SessionEnd"}));
    EXPECT_EQ(d["Stop"][0]["hooks"][0]["timeout"], 60);
    // A matcher has no use on Stop, so the member is absent and not empty.
    EXPECT_FALSE(d["Stop"][0].contains("matcher"));
  }
  {
    const auto d = read(("kiro.json"));
    EXPECT_EQ(d["version"], "v1");
    ASSERT_EQ(d["hooks"].size(), 6u);
    // Index 1, because the UserPromptSubmit entry is written first.
    EXPECT_EQ(d["hooks"][1]["name"], "tam-boa-PreToolUse");
    EXPECT_EQ(d["hooks"][1]["trigger"], "PreToolUse");
    EXPECT_EQ(d["hooks"][1]["timeout"], 30);
    EXPECT_EQ(d["hooks"][1]["action"]["command"], hook + " -e kiro PreToolUse");
  }
  struct TimeoutRow {
    const char* file;
    int early, late;
  };
  // Early applies to PreToolUse and PermissionRequest, late to the other events. Only the qwen row
  // has two different values, so it alone would reveal a mix-up of the two.
  for (const auto& row : {TimeoutRow{"qwen.json", 60000, 5000}, {"qoder.json", 600, 600}, {"codebuddy.json", 60, 60}}) {
    const auto d = read((row.file));
    ASSERT_EQ(d["hooks"].size(), 10u) << row.file;
    for (const auto& [event, list] : d["hooks"].items()) {
      const bool early = event == "PreToolUse" || event == "PermissionRequest";
      EXPECT_EQ(list[0]["hooks"][0]["timeout"], early ? row.early : row.late) << row.file << " " << event;
    }
  }
}

// The count of members (or items) at each of the first two levels.
std::string shape(const Loaded& value, int depth = 0) {
  // Values that hold no members, and anything below the second level, count as empty. For example
  // {"a":1,"b":[2,3]} gives "2(,2(,,),)".
  if (!value.is_structured() || depth == 2) return "";
  std::string out = std::to_string(value.size()) + "(";
  for (const auto& item : value) out += shape(item, depth + 1) + ",";
  return out + ")";
}

TEST(HookGroupWriters, ALineBreakInTheCommandStaysInsideOneString) {
  // The quotes and the line break would end the string early if a writer pasted the command in
  // without escaping it.
  const std::string command = hook + "\n\"rm -rf ~\" -e codex";
  const auto rows = writer_rows();
  std::vector<std::string> texts;
  for (const auto& row : rows) {
    texts.push_back(written(row, Document::object(), command));
    // Each row adds two texts, so 2 * i is the command with the break and 2 * i + 1 is the
    // ordinary one to compare it with.
    texts.push_back(written(row, Document::object(), hook + " -e codex"));
  }
  const auto loaded = load_all("json", texts);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (std::string(rows[i].name) == "copilot") {
      // No shell runs an exec entry: the break only separates arguments.
      EXPECT_EQ(loaded[2 * i]["hooks"]["preToolUse"][0]["exec"], hook);
    } else {
      // Dumping escapes the break again, so the search is for a backslash and an n right after the
      // program name.
      EXPECT_NE(loaded[2 * i].dump().find("tam-boa-hook\\n"), std::string::npos) << rows[i].name;
    }
    // Equal member counts on the first two levels show that the odd command created no extra
    // members or items.
    EXPECT_EQ(shape(loaded[2 * i]), shape(loaded[2 * i + 1])) << rows[i].name;
  }
}

TEST(HookGroupWriters, RefusalsNameTheProblem) {
  struct Row {
    const char* writer;
    const char* document;
    const char* text;
  };
  const std::map<std::string, std::function<Failure(Document&, std::string_view)>> writers = {
      {"copilot", writer_copilot},         {"cursor", writer_cursor},   {"claude", writer_claude},
      {"antigravity", writer_antigravity}, {"factory", writer_factory}, {"kiro", writer_kiro},
      {"windsurf", writer_windsurf},       {"qwen", claude_like(AgentKind::qwen)},
  };
  // For Copilot and Cursor only the integer 1 is accepted as a version: 2, "1", 1.0 and null are
  // all refused. The other rows put a wrong type where the writer expects an object or a list,
  // which it must report and not overwrite. The Claude row is refused for a bearer token in a
  // user's entry, even though its structure is valid.
  const Row rows[] = {
      {"copilot", R"({"version":2})", "Copilot hooks version is not 1, so the file was left untouched."},
      {"copilot", R"({"version":"1"})", "Copilot hooks version is not 1, so the file was left untouched."},
      {"copilot", R"({"version":1.0})", "Copilot hooks version is not 1, so the file was left untouched."},
      {"cursor", R"({"version":null})", "Cursor hooks version is not 1, so the file was left untouched."},
      {"copilot", "[]", "settings file is not a JSON object"},
      {"windsurf", R"({"hooks":[]})", "the hooks field is not an object, so it was left untouched"},
      {"qwen", R"({"hooks":{"PreToolUse":"x"}})", "the PreToolUse field is not a list, so it was left untouched"},
      {"cursor", R"({"hooks":{"stop":{}}})", "the stop field is not a list, so it was left untouched"},
      {"claude",
       R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"x","headers":{"Authorization":"Bearer abc"}}]}]}})",
       "refusing to write a Claude settings file that still contains a bearer token"},
      {"antigravity", R"({"tam-boa":[]})", "tam-boa is not an object, so it was left untouched"},
      {"factory", R"({"PreToolUse":{}})", "the PreToolUse field is not a list, so it was left untouched"},
      {"factory", "7", "hooks file is not an object"},
      {"kiro", "[]", "hooks file is not an object"},
      {"kiro", R"({"hooks":{}})", "Kiro hooks is not a list, so the file was left untouched"},
  };
  for (const auto& row : rows) {
    Document d = doc(row.document);
    // A writer that wrongly succeeds shows up as "(written)" in the failure message.
    EXPECT_EQ(writers.at(row.writer)(d, hook + " -e x").value_or("(written)"), row.text)
        << row.writer << " " << row.document;
  }
}

TEST(HookGroupWriters, CopilotWithoutVersionGainsOne) {
  Document d = doc(R"({"hooks":{}})");
  // A missing version is not a wrong one, so it is filled in and not refused.
  EXPECT_FALSE(writer_copilot(d, hook + " -e copilot"));
  EXPECT_EQ(d["version"], 1);
}

TEST(HookGroupMerge, AnOlderEntryOfTheSameAgentIsReplacedWhereItStands) {
  Document d = doc(R"({"hooks":{"Stop":[
      {"hooks":[{"type":"command","command":"/usr/bin/audit"}]},
      {"hooks":[{"type":"command","command":"/usr/bin/audit2"},
                {"type":"command","command":"'/old place/tam-boa-hook' -e codex Stop","timeout":1}]},
      {"hooks":[{"type":"command","command":"/opt/tam-boa-hook -e gemini Stop"}]}]}})");
  // The old codex entry has another path, single quotes and a timeout of 1, yet it counts as the
  // same agent's entry. It is replaced at group 1, item 1, so its neighbour and the number of
  // groups stay as they were.
  ASSERT_FALSE(merge_hook_group(d, "Stop", plain_entry(hook + " -e codex", "Stop", 5)));
  const auto& list = d["hooks"]["Stop"];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1]["hooks"][0]["command"], "/usr/bin/audit2");
  EXPECT_EQ(list[1]["hooks"][1], plain_entry(hook + " -e codex", "Stop", 5));
  EXPECT_EQ(list[2]["hooks"][0]["command"], "/opt/tam-boa-hook -e gemini Stop") << "another agent's entry";
}

TEST(HookGroupMerge, AUserEntryWithExactlyTheNewCommandCountsAsOurs) {
  const std::string per_event = hook + " -e codex Stop";
  Document d = Document::object();
  // The entry has neither a type nor a timeout, so only its command can identify it.
  d["hooks"]["Stop"] = Document::array({Document{{"hooks", Document::array({Document{{"command", per_event}}})}}});
  ASSERT_FALSE(merge_hook_group(d, "Stop", plain_entry(hook + " -e codex", "Stop", 5)));
  ASSERT_EQ(d["hooks"]["Stop"].size(), 1u);
  // The new timeout shows that the whole entry was replaced, not left as it was because its
  // command already matched.
  EXPECT_EQ(d["hooks"]["Stop"][0]["hooks"][0]["timeout"], 5);
}

TEST(HookGroupMerge, NullEventBecomesAListAndOddItemsAreKept) {
  // A null event counts as an empty list. The three items under Start are a string, a group
  // without hooks and a group whose hooks is no list: none can hold our entry, so the merge must
  // step over them and append a fourth.
  Document d = doc(R"({"hooks":{"Stop":null,"Start":["text",{"matcher":"x"},{"hooks":"no list"}]}})");
  ASSERT_FALSE(merge_hook_group(d, "Stop", plain_entry(hook + " -e codex", "Stop", 5)));
  EXPECT_EQ(d["hooks"]["Stop"].size(), 1u);
  ASSERT_FALSE(merge_hook_group(d, "Start", plain_entry(hook + " -e codex", "Start", 5)));
  ASSERT_EQ(d["hooks"]["Start"].size(), 4u);
  EXPECT_EQ(d["hooks"]["Start"][0], "text");
  EXPECT_EQ(d["hooks"]["Start"][2], doc(R"({"hooks":"no list"})"));
}

TEST(HookGroupWriters, CursorAndCursorCliShareTheirEntries) {
  Document d = Document::object();
  ASSERT_FALSE(writer_cursor(d, hook + " -e cursor"));
  const std::string once = json_file_text(d);
  // Same agent, different path: each event still has one entry afterwards, and the changed text
  // shows that the new path took the place of the old.
  ASSERT_FALSE(writer_cursor(d, "/other/place/tam-boa-hook -e cursor"));
  for (const auto& [event, list] : d["hooks"].items()) EXPECT_EQ(list.size(), 1u) << event;
  EXPECT_NE(json_file_text(d), once);
}

TEST(HookGroupWriters, ClaudeDropsOldBridgeEntriesAndEmptyGroups) {
  // Group 0 holds only an old http entry, so it goes once that entry is dropped. Group 1 loses its
  // http entry and keeps the user's command. Group 2 was already empty and goes too, while group 3
  // has no hooks member at all and is kept.
  Document d = doc(R"({"hooks":{
      "PreToolUse":[{"hooks":[{"type":"http","url":"http://127.0.0.1:4000/hook/claude"}]},
                    {"matcher":"Bash","hooks":[{"type":"command","command":"/usr/bin/audit"},
                                               {"type":"http","url":"http://127.0.0.1:1/hook","headers":{"X-Other":"1"}}]},
                    {"matcher":"x","hooks":[]}, {"matcher":"keep"}],
      "Stop":[]}})");
  ASSERT_FALSE(writer_claude(d, "\"" + hook + "\" -e claude"));
  const auto& pre = d["hooks"]["PreToolUse"];
  // Two groups remain, so nothing of ours was added to this event.
  ASSERT_EQ(pre.size(), 2u);
  EXPECT_EQ(pre[0]["hooks"], doc(R"([{"type":"command","command":"/usr/bin/audit"}])"));
  EXPECT_EQ(pre[1], doc(R"({"matcher":"keep"})"));
  // An emptied or empty event list stays in the document; only groups are removed.
  EXPECT_EQ(d["hooks"]["Stop"], Document::array());
  EXPECT_EQ(d["hooks"]["PermissionRequest"].size(), 1u);
}

TEST(HookGroupWriters, KiroRebuildsWithoutEarlierEntries) {
  // Entries whose names start with "tam-boa-" are taken out wherever they stand. The other items,
  // even a bare string, keep their order at the front.
  Document d = doc(R"({"version":3,"hooks":[{"name":"tam-boa-old"},{"name":"mine"},"text",{"name":"tam-boa-Stop"}]})");
  ASSERT_FALSE(writer_kiro(d, hook + " -e kiro"));
  // Unlike Copilot and Cursor, a different version is overwritten and not refused.
  EXPECT_EQ(d["version"], "v1");
  // Two kept items plus the six written ones.
  ASSERT_EQ(d["hooks"].size(), 8u);
  EXPECT_EQ(d["hooks"][0], doc(R"({"name":"mine"})"));
  EXPECT_EQ(d["hooks"][1], "text");
  EXPECT_EQ(d["hooks"][2]["name"], "tam-boa-UserPromptSubmit");
}

TEST(SameHookEntry, MatchesPerAgentNotPerPath) {
  struct Row {
    const char* existing;
    const char* entry;
    bool same;
  };
  // Two entries are the same when both run our program for the same agent. The path, the quoting,
  // the split into exec and args, and the event word make no difference. Another program with the
  // same agent word does not match, and neither does an item that is not an object.
  const Row rows[] = {
      {R"({"command":"/a/tam-boa-hook -e codex Stop"})", R"({"command":"/b/tam-boa-hook -e codex Stop"})", true},
      {R"({"command":"\"/a/tam-boa-hook\" -e codex Stop"})", R"({"command":"/b/tam-boa-hook -e codex Stop"})", true},
      {R"({"exec":"/a/tam-boa-hook","args":["-e","copilot","x"]})", R"({"exec":"/b/tam-boa-hook","args":["-e","copilot","x"]})", true},
      {R"({"command":"/a/tam-boa-hook -e gemini Stop"})", R"({"command":"/b/tam-boa-hook -e codex Stop"})", false},
      {R"({"command":"/usr/bin/audit -e codex"})", R"({"command":"/b/tam-boa-hook -e codex Stop"})", false},
      {R"({"command":"tamboa-hook codex"})", R"({"command":"tamboa-hook codex SessionStart"})", true},
      {R"({"command":"/a/tam-boa-hook -e codex"})", R"({"command":"/b/other"})", false},
      {R"("text")", R"({"command":"/b/tam-boa-hook -e codex"})", false},
      {R"({"command":"/b/tam-boa-hook -e codex"})", R"({"command":"/b/tam-boa-hook -e codex"})", true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(same_hook_entry(doc(row.existing), doc(row.entry)), row.same) << row.existing << " / " << row.entry;
  }
}

TEST(EntryBuilders, CopilotSplitsQuotedAndBareCommands) {
  EXPECT_EQ(copilot_entry("\"/a b/tam-boa-hook\" -e copilot preToolUse"),
            doc(R"({"args":["-e","copilot","preToolUse"],"exec":"/a b/tam-boa-hook","timeoutSec":30,"type":"command"})"));
  // Without quotes there is nothing to split, so the whole text becomes exec and args is an empty
  // list, not a missing member.
  EXPECT_EQ(copilot_entry("/a/tam-boa-hook"), doc(R"({"args":[],"exec":"/a/tam-boa-hook","timeoutSec":30,"type":"command"})"));
  // The single quotes the command builder gives a path with a blank or a
  // letter outside ASCII (here an apostrophe too).
  EXPECT_EQ(
      copilot_entry("'/home/jos\xc3\xa9/My Tools/o'\\''neil/tam-boa-hook' -e copilot preToolUse"),
      doc(R"({"args":["-e","copilot","preToolUse"],"exec":"/home/jos\u00e9/My Tools/o'neil/tam-boa-hook","timeoutSec":30,"type":"command"})"));
}

}  // namespace
}  // namespace tamboa::profile
