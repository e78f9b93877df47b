/*
 * Builds the texts of an approval card from a tool call's JSON payload. MCP events are split off
 * first and get a title from server and tool name. Other calls have their fields looked up under
 * several spellings, are sorted into run, edit or other, and get a title and a detail line from
 * that shape. Titles come in a clipped and a whole form, so that the display limit does not touch
 * the text a rule is tied to.
 */
#include "adapters/command/card_text.hpp"

#include "adapters/command/payload_walk.hpp"
#include "platform/text.hpp"

#include <nlohmann/json.hpp>

namespace tamboa::command {

namespace {

using json_text::Json;

// Compared with the lower-cased tool name, so entries here and in edit_tools must be lower case to
// match.
constexpr std::string_view run_tools[] = {
    "bash", "exec", "shell", "command", "terminal", "powershell", "run_command", "bash_command",
    "shell_command", "execute_command", "run_terminal_cmd", "run_shell_command",
};

constexpr std::string_view edit_tools[] = {
    "edit", "write", "replace", "multiedit", "edit_file", "write_file", "strreplace",
    "apply_patch", "str_replace", "notebookedit", "search_replace",
};

constexpr std::string_view mcp_events[] = {"pre_mcp_tool_use", "beforemcpexecution"};

constexpr std::string_view default_tool = "tool";

template <std::size_t N>
bool listed(const std::string_view (&words)[N], std::string_view word) {
  for (const auto w : words) {
    if (w == word) return true;
  }
  return false;
}

CardText mcp_summary(const Json& payload) {
  const auto server = top_text(payload, {"server", "mcp_server", "mcpServer"});
  const auto tool = top_text(payload, {"tool", "tool_name", "toolName"});
  std::string name = "MCP";
  if (server && tool) {
    name = *server + "." + *tool;
  } else if (server || tool) {
    name = server ? *server : *tool;
  }
  // Both title fields get the same text, so an MCP name is not clipped.
  std::string title = "Use MCP tool " + name + "?";
  return {title, "MCP", title, {}};
}

// The last component of a path in either form; the whole text when that
// is empty.
std::string_view file_label(std::string_view file) {
  // Trailing separators go first, so "src/app/" gives "app". For "/" nothing is left and the
  // original text is returned.
  std::string_view rest = file;
  while (!rest.empty() && (rest.back() == '/' || rest.back() == '\\')) rest.remove_suffix(1);
  const auto cut = rest.find_last_of("/\\");
  if (cut != std::string_view::npos) rest.remove_prefix(cut + 1);
  return rest.empty() ? file : rest;
}

enum class Shape { run, edit, other };

}  // namespace

CardText command_summary(const json_text::Json& payload) {
  const std::string event = event_name(payload);
  if (listed(mcp_events, event)) return mcp_summary(payload);

  const std::string tool =
      first_field(payload, {"tool_name", "toolName", "name"}).value_or(std::string(default_tool));
  const auto command = first_field(payload, {"command", "CommandLine", "command_line"});
  const auto file = first_field(payload, {"file_path", "filePath", "target_file", "targetFile"});
  const auto cwd = first_field(payload, {"cwd", "working_directory", "workingDirectory", "Cwd"});

  const std::string key = text::ascii_lower(tool);
  Shape shape = Shape::other;
  // The order decides mixed cases. A known tool name or shell event outranks the fields, so an
  // edit tool with a command field stays an edit. An unknown tool with both a command and a file
  // counts as a run.
  if (listed(run_tools, key) || event.find("shell") != std::string::npos ||
      event == "pre_run_command") {
    shape = Shape::run;
  } else if (listed(edit_tools, key)) {
    shape = Shape::edit;
  } else if (command) {
    shape = Shape::run;
  } else if (file) {
    shape = Shape::edit;
  }

  // Also true when the payload itself names the tool "tool"; either way the shape supplies the
  // label.
  const bool unnamed = tool == default_tool;
  CardText out;
  std::string_view label = tool;
  switch (shape) {
    case Shape::run: {
      // A view into command or tool, both of which outlive it; no temporary string is involved.
      const std::string_view run = command ? *command : tool;
      out.title = "Run " + clip80(run) + "?";
      out.whole_title = "Run " + std::string(run) + "?";
      if (command) out.command = *command;
      if (unnamed) label = "Shell";
      break;
    }
    case Shape::edit: {
      const std::string name = file ? std::string(file_label(*file)) : std::string("file");
      out.title = "Edit " + clip80(name) + "?";
      out.whole_title = "Edit " + name + "?";
      if (unnamed) label = "Edit";
      break;
    }
    case Shape::other:
      out.title = unnamed ? std::string("Approve this?") : tool + "?";
      out.whole_title = out.title;
      if (unnamed) label = "Approve";
      break;
  }
  out.detail = std::string(label);
  if (cwd) out.detail += " \u00b7 " + *cwd;
  return out;
}

std::string clip80(std::string_view s) {
  // The limit counts characters, not bytes. A text of 80 passes unchanged, and one of 81 becomes
  // 80 characters plus the ellipsis.
  if (text::char_count(s) <= 80) return std::string(s);
  return std::string(text::clip_chars(s, 80)) + "\u2026";
}

std::optional<std::string> top_text(const json_text::Json& payload,
                                    const std::array<std::string_view, 3>& keys) {
  if (!payload.is_object()) return std::nullopt;
  for (const auto key : keys) {
    const auto it = payload.find(key);
    // A key with a non-string or blank value does not end the search; the next spelling still gets
    // its turn.
    if (it == payload.end() || !it->is_string()) continue;
    const auto trimmed = text::trim(it->get_ref<const std::string&>());
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

}  // namespace tamboa::command
