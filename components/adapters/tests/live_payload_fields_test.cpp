/*
 * Checks the readers that find one value under the many key spellings agents use, and the
 * decisions built on them: tool gating, result states, line counts and the payload mode. Most
 * tests are tables of a payload and its expected result, run through one loop that prints the
 * failing row. Three rules recur: aliases are tried in a fixed order and not the payload's, a
 * blank or wrongly typed value passes on to the next alias, and text is trimmed. One test builds
 * its payloads from alias lists to prove each position in turn. The tests share no state.
 */
#include "adapters/live/payload_fields.hpp"
#include "tests/support/json_fixture.hpp"
#include "adapters/command/payload_walk.hpp"
#include "adapters/live/payload_mode.hpp"
#include "adapters/live/payload_texts.hpp"
#include "adapters/live/tool_names.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tamboa::live {
namespace {

using test_json::payload;

TEST(LivePayloadFields, FirstFieldTakesTheFirstNonBlankStringInListOrder) {
  const Json p = payload(R"({"a":"  first ","b":" second","c":"   ","d":7,"e":"\u3000x\n"})");
  EXPECT_EQ(first_field(p, {"b", "a"}), "second");  // list order, not the payload's
  EXPECT_EQ(first_field(p, {"c", "d", "a"}), "first");
  EXPECT_EQ(first_field(p, {"e"}), "x");
  EXPECT_EQ(first_field(p, {"c", "d", "missing"}), std::nullopt);
  // A payload that is an array or a bare string has no fields, even when its text equals the key.
  EXPECT_EQ(first_field(payload(R"(["a"])"), {"a"}), std::nullopt);
  EXPECT_EQ(first_field(payload(R"("a")"), {"a"}), std::nullopt);
  EXPECT_EQ(first_field(payload(R"({"A":"x"})"), {"a"}), std::nullopt);  // keys are exact
}

// One table row: the reader to call, its input and the text it must return. A null expected stands
// for the clipped long prompt, whose text is computed in the test.
struct ReaderRow {
  const char* name;
  std::function<std::string(const Json&)> read;
  const char* payload;
  const char* expected;
};

std::string or_none(const std::optional<std::string>& v) { return v.value_or("<none>"); }

TEST(LivePayloadFields, AliasReaders) {
  // The wrappers give readers with plain and optional results one signature, so a single table can
  // hold them all.
  const auto event = [](const Json& p) { return event_name(p); };
  const auto tool = [](const Json& p) { return tool_name(p); };
  const auto note = [](const Json& p) { return notification_type(p); };
  const auto proj = [](const Json& p) { return project(p); };
  const auto prompt = [](const Json& p) { return prompt_text(p); };
  const auto model = [](const Json& p) { return or_none(model_name(p)); };
  const auto command = [](const Json& p) { return command_text(p); };
  const auto file = [](const Json& p) { return file_text(p); };
  const auto pattern = [](const Json& p) { return pattern_text(p); };
  const auto use_id = [](const Json& p) { return or_none(tool_use_id(p)); };
  const auto transcript = [](const Json& p) { return or_none(transcript_path(p)); };
  const auto artifacts = [](const Json& p) { return or_none(artifact_folder(p)); };
  const auto mode = [](const Json& p) { return elicitation_mode(p); };
  // Ten characters over the 120 that the prompt reader keeps.
  const std::string long_prompt(130, 'p');
  const std::string long_prompt_payload = "{\"prompt\":\"" + long_prompt + "\"}";
  // Event names and notification types come back in lower case, while tool names keep theirs. An
  // absolute file path is cut to its base name, so C:\w\main.rs gives "main.rs", but the relative
  // src/main.rs stays whole. Runs of blanks inside a command or prompt shrink to one. The model is
  // cut to 40 characters.
  const ReaderRow rows[] = {
      {"event blank passes on", event, R"({"hook_event_name":"  ","hookEventName":"Stop"})", "stop"},
      {"event order", event, R"({"hookName":"B","agent_action_name":"A_X"})", "a_x"},
      {"event absent", event, R"({"event":"x"})", ""},
      {"event not a string", event, R"({"hook_event_name":{"x":1},"hookName":"Y"})", "y"},
      {"tool top", tool, R"({"toolName":"B","tool_name":"A","toolCall":{"name":"C"}})", "A"},
      {"tool toolCall", tool, R"({"toolCall":{"name":" Edit "}})", "Edit"},
      {"tool preToolUse", tool, R"({"preToolUse":{"toolName":"T2","tool":"T1"}})", "T1"},
      {"tool preToolUse second", tool, R"({"preToolUse":{"tool":" ","toolName":"T2"}})", "T2"},
      {"tool postToolUse", tool, R"({"postToolUse":{"toolName":"read"}})", "read"},
      {"tool pre before post", tool, R"({"postToolUse":{"tool":"P"},"preToolUse":{"tool":"Q"}})", "Q"},
      {"tool nested not object", tool, R"({"toolCall":"Bash"})", ""},
      {"notification", note, R"({"notificationType":"Idle_Prompt"})", "idle_prompt"},
      {"notification order", note, R"({"notification_type":"A","notificationType":"B"})", "a"},
      {"project cwd", proj, R"({"cwd":"/home/u/work/tam/","working_directory":"/x/y"})", "tam"},
      {"project second alias", proj, R"({"cwd":"","workingDirectory":"C:\\src\\app"})", "app"},
      {"project drive root", proj, R"({"cwd":"C:\\"})", ""},
      {"prompt order", prompt, R"({"message":"m","userPrompt":"u","prompt":" p "})", "p"},
      {"prompt tool_info", prompt, R"({"tool_info":{"user_prompt":"fix\nit"}})", "fix it"},
      {"prompt top beats tool_info", prompt, R"({"tool_info":{"user_prompt":"x"},"message":"m"})", "m"},
      {"prompt clipped", prompt, long_prompt_payload.c_str(), nullptr},
      {"model", model, R"({"modelName":"b","model_name":"a"})", "a"},
      {"model absent", model, R"({"model":"  "})", "<none>"},
      {"model clipped", model, R"({"model":"0123456789012345678901234567890123456789XYZ"})",
       "0123456789012345678901234567890123456789"},
      {"command", command, R"({"CommandLine":"ls  -la\n","command_line":"x"})", "ls -la"},
      {"command first", command, R"({"command":"git status","CommandLine":"x"})", "git status"},
      {"file", file, R"({"path":"/a/b/c.txt","filePath":"d.txt"})", "d.txt"},
      {"file path shown by base", file, R"({"file_path":"C:\\w\\main.rs"})", "main.rs"},
      {"file relative kept", file, R"({"file_path":"src/main.rs"})", "src/main.rs"},
      {"pattern", pattern, R"({"glob":"**/*.ts","pattern":""})", "**/*.ts"},
      {"tool use id", use_id, R"({"toolCallId":"c","tool_call_id":" b "})", "b"},
      {"tool use id absent", use_id, R"({"tool_use_id":""})", "<none>"},
      {"transcript", transcript, R"({"transcript_path":"/t","transcriptPath":" "})", "/t"},
      {"artifacts", artifacts, R"({"artifact_directory_path":"/a"})", "/a"},
      {"mode", mode, R"({"mode":" URL "})", "url"},
  };
  for (const ReaderRow& row : rows) {
    const std::string got = row.read(payload(row.payload));
    // A null must be handled before the comparison, since it marks a row and is not text to
    // compare with.
    if (row.expected == nullptr) {
      EXPECT_EQ(got, long_prompt.substr(0, 120)) << row.name;
    } else {
      EXPECT_EQ(got, row.expected) << row.name;
    }
  }
}

// Every alias of every field, in the order agents' keys are tried. For each
// position k the payload holds aliases k.. with distinct values and blanks
// before them, so a missing, misspelt or misplaced alias shows.
TEST(LivePayloadFields, EveryAliasInItsOrder) {
  using Path = std::pair<std::string, std::string>;  // parent ("" for the top), key
  // Turns a plain key list into paths with an empty parent, the mark for the payload's top level.
  const auto top = [](std::initializer_list<const char*> ks) {
    std::vector<Path> out;
    for (const char* k : ks) out.emplace_back("", k);
    return out;
  };
  const auto text = [](std::size_t k) { return Json("v" + std::to_string(k)); };
  // The edit readers return counts and not text, so each alias needs its own number of lines to be
  // told apart: position 0 holds one line, position 2 holds three.
  const auto lines = [](std::size_t k) {  // k + 1 lines
    std::string s = "l";
    for (std::size_t i = 0; i < k; ++i) s += "\nl";
    return Json(s);
  };
  const auto text_read = [](std::size_t k) { return "v" + std::to_string(k); };
  // One field under test. The paths are in the order the reader must try them; value gives what
  // alias j holds, and expected gives what the reader must return when alias k is the first usable
  // one.
  struct AliasList {
    const char* field;
    std::vector<Path> paths;
    std::function<std::string(const Json&)> read;
    std::function<Json(std::size_t)> value;
    std::function<std::string(std::size_t)> expected;
  };
  // The order is part of each reader's contract and differs between readers: the file reader tries
  // filePath before path, the base name reader path before filePath. The lists are written out
  // here instead of taken from the code under test, so a changed order there fails here.
  const AliasList lists[] = {
      {"event name", top({"hook_event_name", "hookEventName", "agent_action_name", "hookName"}),
       [](const Json& p) { return event_name(p); }, text, text_read},
      {"tool name",
       {{"", "tool_name"}, {"", "toolName"}, {"toolCall", "name"}, {"preToolUse", "tool"},
        {"preToolUse", "toolName"}, {"postToolUse", "tool"}, {"postToolUse", "toolName"}},
       [](const Json& p) { return tool_name(p); }, text, text_read},
      {"notification type", top({"notification_type", "notificationType"}),
       [](const Json& p) { return notification_type(p); }, text, text_read},
      {"working folder", top({"cwd", "working_directory", "workingDirectory"}),
       [](const Json& p) { return project(p); },
       [](std::size_t k) { return Json("/w/v" + std::to_string(k)); }, text_read},
      {"prompt",
       {{"", "prompt"}, {"", "user_prompt"}, {"", "userPrompt"}, {"", "message"},
        {"tool_info", "user_prompt"}},
       [](const Json& p) { return prompt_text(p); }, text, text_read},
      {"model", top({"model", "model_name", "modelName"}),
       [](const Json& p) { return model_name(p).value_or(""); }, text, text_read},
      {"command", top({"command", "CommandLine", "command_line"}),
       [](const Json& p) { return command_text(p); }, text, text_read},
      {"file", top({"file_path", "filePath", "path"}),
       [](const Json& p) { return file_text(p); }, text, text_read},
      {"pattern", top({"pattern", "glob"}), [](const Json& p) { return pattern_text(p); }, text,
       text_read},
      {"file for a base name", top({"file_path", "path", "filePath", "target_file"}),
       [](const Json& p) { return file_base_name(p).value_or(""); }, text, text_read},
      {"old text", top({"old_string", "old_text", "oldText", "old"}),
       [](const Json& p) { return std::to_string(edit_line_counts(p).old_lines); }, lines,
       [](std::size_t k) { return std::to_string(k + 1); }},
      {"new text", top({"new_string", "new_text", "newText", "new", "content", "contents"}),
       [](const Json& p) { return std::to_string(edit_line_counts(p).new_lines); }, lines,
       [](std::size_t k) { return std::to_string(k + 1); }},
      {"question", top({"question", "title", "header"}),
       [](const Json& p) { return question_text(p, 80); }, text, text_read},
      {"tool use id", top({"tool_use_id", "toolUseId", "tool_call_id", "toolCallId"}),
       [](const Json& p) { return tool_use_id(p).value_or(""); }, text, text_read},
      {"transcript", top({"transcriptPath", "transcript_path"}),
       [](const Json& p) { return transcript_path(p).value_or(""); }, text, text_read},
      {"artifact folder", top({"artifactDirectoryPath", "artifact_directory_path"}),
       [](const Json& p) { return artifact_folder(p).value_or(""); }, text, text_read},
      {"session id",
       top({"session_id", "sessionId", "sessionID", "conversation_id", "conversationId",
            "thread_id", "threadId", "trajectory_id", "taskId", "task_id"}),
       [](const Json& p) { return session_key("a", p); }, text, text_read},
      {"tool input", top({"tool_input", "toolInput", "toolArgs", "input", "tool_info"}),
       [](const Json& p) { return tool_input(p).dump(); },
       [](std::size_t k) { return Json{{"k", k}}; },
       [](std::size_t k) { return Json{{"k", k}}.dump(); }},
  };
  // For the tool name at k = 3, tool_name, toolName and toolCall.name are blank and
  // preToolUse.tool holds "v3". A result of "v4" would mean that the alias at 3 was missed, an
  // empty one that the search stopped at a blank.
  for (const AliasList& list : lists) {
    for (std::size_t k = 0; k < list.paths.size(); ++k) {
      Json p = Json::object();
      for (std::size_t j = 0; j < list.paths.size(); ++j) {
        const auto& [parent, key] = list.paths[j];
        // Earlier aliases hold a blank (or, for the tool input, a non-object).
        const Json value = j < k ? Json("  ") : list.value(j);
        if (parent.empty()) {
          p[key] = value;
        } else {
          // The first key creates the nested object and a second key with the same parent joins
          // it, as with tool and toolName under preToolUse.
          p[parent][key] = value;
        }
      }
      EXPECT_EQ(list.read(p), list.expected(k)) << list.field << " " << p.dump();
    }
  }
}

// Loops over the shared alias list itself, so an alias added there is at once required of all
// three readers.
TEST(LivePayloadFields, EveryEventNameReaderTakesEveryAlias) {
  for (const std::string_view alias : keys::event_name) {
    SCOPED_TRACE(alias);
    // The library reads a list of pairs that start with a string as an object, so this is one key
    // with the value "Stop".
    const Json p = {{std::string(alias), "Stop"}};
    EXPECT_EQ(event_name(p), "stop");
    EXPECT_EQ(command::event_name(p), "stop");
    // The command reader also finds the name one object further down.
    EXPECT_EQ(command::event_name(Json{{"nested", p}}), "stop");
    // The log keeps the name as the agent wrote it, without lower case.
    EXPECT_EQ(payload_log_fields(p).event, "Stop");
  }
}

TEST(LivePayloadFields, SessionKey) {
  const std::string long_id(100, 'i');
  const std::string long_id_payload = "{\"conversationId\":\"" + long_id + "\"}";
  const struct {
    const char* payload;
    std::string expected;
  } rows[] = {
      {R"({"session_id":" s1 ","sessionId":"s2"})", "s1"},
      {R"({"session_id":"","task_id":"t9","taskId":"t8"})", "t8"},
      {R"({"trajectory_id":"tr","thread_id":"th"})", "th"},
      {R"({"sessionID":"S","conversation_id":"c"})", "S"},
      {long_id_payload.c_str(), long_id.substr(0, 80)},
      {R"({"cwd":"/w/proj/"})", "grok:proj"},
      {R"({"cwd":"C:\\"})", "grok"},
      {R"({"session_id":7})", "grok"},
      {R"([])", "grok"},
  };
  for (const auto& row : rows) EXPECT_EQ(session_key("grok", payload(row.payload)), row.expected) << row.payload;
  // Cut on a character boundary: 79 ASCII then a two-byte letter stays whole.
  const std::string id = std::string(79, 'a') + "\u00e9\u00e9";
  EXPECT_EQ(session_key("x", Json{{"session_id", id}}), std::string(79, 'a') + "\u00e9");
}

TEST(LivePayloadFields, ToolInputIsTheFirstObject) {
  // The string and the null are skipped, and toolArgs comes before input although both are
  // objects.
  const Json p = payload(
      R"({"tool_input":"str","toolInput":null,"toolArgs":{"a":1},"input":{"b":2},"cmd":1})");
  EXPECT_EQ(tool_input(p), payload(R"({"a":1})"));
  const Json info = payload(R"({"tool_info":{"c":3},"input":[1]})");
  EXPECT_EQ(tool_input(info), payload(R"({"c":3})"));
  const Json none = payload(R"({"tool_input":[1],"command":"ls"})");
  // Addresses are compared because the fallback is the payload itself, returned by reference. The
  // caller must keep the payload alive while using the result.
  EXPECT_EQ(&tool_input(none), &none);
}

// Line breaks at the end add no lines, so "a\nb\nc\n" counts 3 and "\n\n\n" counts 0, but an empty
// line between two others counts: "a\n\nb" is 3. A carriage return alone does not break a line, so
// "a\rb" is 1.
TEST(LivePayloadFields, EditLineCounts) {
  const struct {
    const char* input;
    std::size_t added;
    std::size_t removed;
  } rows[] = {
      {R"({"new_string":"a\nb\nc\n","old_string":"a"})", 3, 1},
      {R"({"newText":"a\r\n\r\n","oldText":"x\ny"})", 1, 2},
      {R"({"content":"one","old":""})", 1, 0},
      {R"({"contents":"a\n\nb","new":"   "})", 3, 0},  // blank `new` passes on
      {R"({"new_text":"\n\n\n"})", 0, 0},
      {R"({"old_text":"a\rb"})", 0, 1},
      {R"({})", 0, 0},
  };
  for (const auto& row : rows) {
    const auto counts = edit_line_counts(payload(row.input));
    EXPECT_EQ(counts.new_lines, row.added) << row.input;
    EXPECT_EQ(counts.old_lines, row.removed) << row.input;
  }
}

// The reason is used when there is no status key at all. A status of 1 or null already blocks it,
// so such a payload has no result even with a reason of "error". Words must match exactly, with no
// change of case and no trimming.
TEST(LivePayloadFields, ResultState) {
  const struct {
    const char* payload;
    const char* expected;
  } rows[] = {
      {R"({"status":"error"})", "error"},
      {R"({"status":"completed","reason":"error"})", "done"},
      {R"({"reason":"aborted"})", "stopped"},
      {R"({"status":"Completed"})", nullptr},
      {R"({"status":1,"reason":"error"})", nullptr},
      {R"({"status":null,"reason":"error"})", nullptr},
      {R"({"status":" error"})", nullptr},
      {R"({})", nullptr},
  };
  for (const auto& row : rows) {
    const auto got = result_state(payload(row.payload));
    if (row.expected == nullptr) {
      EXPECT_FALSE(got.has_value()) << row.payload;
    } else {
      // An empty result is compared as "" instead of being dereferenced, so a missing state shows
      // as a mismatch and does not break the run.
      EXPECT_EQ(got ? state_word(*got) : "", row.expected) << row.payload;
    }
  }
}

TEST(LivePayloadFields, AgentMarks) {
  // The key's presence is enough, whatever its value; the spelling must be exact.
  EXPECT_TRUE(has_cursor_version(payload(R"({"cursor_version":null})")));
  EXPECT_TRUE(has_cursor_version(payload(R"({"cursorVersion":"1.2"})")));
  EXPECT_FALSE(has_cursor_version(payload(R"({"CursorVersion":"1.2"})")));
  EXPECT_TRUE(claude_camel_event(CommandAgent::claude, payload(R"({"hookEventName":"Stop"})")));
  // Unlike the version mark, the camel case event key needs a value that is not blank, and the
  // agent must be Claude.
  EXPECT_FALSE(claude_camel_event(CommandAgent::claude, payload(R"({"hookEventName":" "})")));
  EXPECT_FALSE(claude_camel_event(CommandAgent::claude, payload(R"({"hook_event_name":"Stop"})")));
  EXPECT_FALSE(claude_camel_event(CommandAgent::copilot, payload(R"({"hookEventName":"Stop"})")));
}

TEST(LiveToolNames, SquashedKeysAndPromptTools) {
  // Underscores and hyphens go and ASCII letters become lower case, while the blank and the
  // accented capital stay untouched.
  EXPECT_EQ(squash_separators("Exit_Plan-Mode \u00c4"), "exitplanmode \u00c4");
  EXPECT_EQ(tool_key(payload(R"({"toolName":"Ask_User-Question"})")), "askuserquestion");
  // Names are squashed before the comparison, so these four spellings come down to two keys.
  // Blanks are not squashed, which is why "exit plan mode" fails below.
  for (const char* name : {"ExitPlanMode", "exit_plan_mode", "ask-user-question", "AskUserQuestion"}) {
    EXPECT_TRUE(is_prompt_tool(name)) << name;
  }
  for (const char* name : {"", "AskUser", "exit plan mode", "Bash"}) EXPECT_FALSE(is_prompt_tool(name)) << name;
}

// Case is ignored here but separators are not: edit_file is gated and editfile is not, my_mcp_tool
// is and my-mcp-tool is not. So a name must not be squashed before this check. "bash " passes
// because the tool name is trimmed when it is read.
TEST(LiveToolNames, GatedTools) {
  const struct {
    const char* tool;
    bool gated;
  } rows[] = {
      {"Bash", true},          {"exec", true},           {"Edit", true},
      {"shell", true},         {"Write", true},          {"delete", true},
      {"command", true},       {"MultiEdit", true},      {"edit_file", true},
      {"PowerShell", true},    {"write_file", true},     {"StrReplace", true},
      {"run_command", true},   {"apply_patch", true},    {"delete_file", true},
      {"remove_file", true},   {"str_replace", true},    {"NotebookEdit", true},
      {"write_to_file", true}, {"search_replace", true}, {"execute_command", true},
      {"run_terminal_cmd", true}, {"run_shell_command", true}, {"run_commands", true},
      {"mcp__server__tool", true}, {"MCP", true},        {"my_mcp_tool", true},
      {"Tool", false},         {"tool", false},          {"", false},
      {"Read", false},         {"editfile", false},      {"apply-patch", false},
      {"my-mcp-tool", false},  {"Glob", false},          {"bash ", true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(is_gated_tool(Json{{"tool_name", row.tool}}), row.gated) << row.tool;
  }
  // The gate uses the full tool name search, so a nested name counts as well.
  EXPECT_TRUE(is_gated_tool(payload(R"({"preToolUse":{"tool":"bash"}})")));
}

TEST(LivePayloadMode, Matrix) {
  // pm, ts, claude project, vscode process, result for Claude, result for others
  const struct {
    // In these rows a timestamp gives true unless first is set without second. Without a
    // timestamp, a mode or first gives false and second alone gives true. The agents differ in one
    // row, where nothing is set: false for Claude, true for the others.
    bool pm, ts, first, second, claude, other;
  } rows[] = {
      {true, true, false, false, true, true},    {true, true, false, true, true, true},
      {true, true, true, false, false, false},   {true, true, true, true, true, true},
      {true, false, false, false, false, false}, {true, false, true, true, false, false},
      {false, true, false, false, true, true},   {false, true, true, true, true, true},
      {false, false, false, false, false, true}, {false, false, false, true, true, true},
      {false, false, true, false, false, false}, {false, false, true, true, false, false},
  };
  for (const auto& row : rows) {
    Json p = Json::object();
    // The key is present in both cases; a blank value has to count as no mode.
    p["permission_mode"] = row.pm ? " default " : "  ";
    if (row.ts) p["timestamp"] = "2025-01-01T00:00:00Z";
    // The two flags are not part of the payload, so they are added as 0 or 1 to identify the
    // failing row.
    const std::string where = p.dump() + " " + std::to_string(row.first) + std::to_string(row.second);
    EXPECT_EQ(payload_mode_or_timestamp(CommandAgent::claude, p, row.first, row.second), row.claude) << where;
    EXPECT_EQ(payload_mode_or_timestamp(CommandAgent::codex, p, row.first, row.second), row.other) << where;
  }
  // A timestamp that is not a string is no timestamp.
  EXPECT_FALSE(payload_mode_or_timestamp(CommandAgent::claude, payload(R"({"timestamp":5})"), false, false));
}

}  // namespace
}  // namespace tamboa::live
