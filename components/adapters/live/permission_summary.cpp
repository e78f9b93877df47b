/*
 * Turns a permission request event into the texts of its card. A table maps the known tools to a
 * title shape and to the input member that holds their target; any other tool is described by its
 * name alone. Missing fields get substitutes, so only an event of another kind yields no summary.
 */
#include "adapters/live/permission_summary.hpp"

#include "platform/text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tamboa::live {
namespace {

enum class Shape { run, edit, other };

struct ToolRow {
  std::string_view tool;  // exact, case-sensitive
  Shape shape;
  std::string_view input_key;  // the tool input member the session rules match
};

constexpr ToolRow tool_rows[] = {
    {"Bash", Shape::run, "command"},         {"PowerShell", Shape::run, "command"},
    {"Edit", Shape::edit, "file_path"},      {"Write", Shape::edit, "file_path"},
    {"NotebookEdit", Shape::edit, "file_path"},
};

const ToolRow* row_of(std::string_view tool) {
  for (const auto& row : tool_rows) {
    if (row.tool == tool) return &row;
  }
  return nullptr;
}

std::optional<std::string> input_text(const ClaudeHookInput& input, std::string_view key) {
  // An absent or non-string member gives none, while an empty string is returned as it is, so the
  // two stay distinct for the caller.
  if (!input.tool_input || !input.tool_input->is_object()) return std::nullopt;
  const auto it = input.tool_input->find(key);
  if (it == input.tool_input->end() || !it->is_string()) return std::nullopt;
  return it->get_ref<const std::string&>();
}

// The last component under this platform's rules: "/" separates, empty and
// "." components do not count; a bare root or a path ending in ".." has
// none, and then the whole path stands for itself.
std::string_view last_component(std::string_view path) {
  std::string_view last;
  // `at` may equal the size, where `substr` still works and gives an empty part. "/a/b/" yields
  // "", "a", "b", "" and the result is "b".
  for (std::size_t at = 0; at <= path.size();) {
    const auto end = std::min(path.find('/', at), path.size());
    const auto part = path.substr(at, end - at);
    if (!part.empty() && part != ".") last = part;
    at = end + 1;
  }
  if (last.empty() || last == "..") return path;
  return last;
}

bool present(const std::optional<std::string>& field) { return field && !field->empty(); }

}  // namespace

std::string_view unknown_session() { return "unknown-session"; }

std::string clip80_ellipsis(std::string_view s) {
  // Measured in characters: 80 of them pass whole even when they take more bytes. With 81, the
  // first 79 and the ellipsis make 80 again.
  if (text::char_count(s) <= 80) return std::string(s);
  return std::string(text::clip_chars(s, 79)) + "\u2026";
}

std::optional<PermissionSummary> classify_permission_request(const ClaudeHookInput& input) {
  if (input.hook_event_name != "PermissionRequest") return std::nullopt;
  PermissionSummary out;
  // An empty session id counts as missing, whereas an empty tool name is kept.
  out.session = present(input.session_id) ? *input.session_id : std::string(unknown_session());
  out.tool = input.tool_name.value_or("tool");
  out.suggestions = input.permission_suggestions.value_or(std::vector<json_text::Json>{});

  const ToolRow* row = row_of(out.tool);
  const auto target = row ? input_text(input, row->input_key) : std::nullopt;
  // A known tool without its input member leaves this empty, although the title still falls back:
  // a Bash request with no command is titled "Run Bash?".
  out.command = row ? target.value_or("") : out.tool;
  if (row && row->shape == Shape::run) {
    const std::string& run = target ? *target : out.tool;
    out.title = "Run " + clip80_ellipsis(run) + "?";
    // Two long commands that share their first 79 characters get the same `title`; only the uncut
    // one tells them apart.
    out.whole_title = "Run " + run + "?";
  } else if (row && row->shape == Shape::edit) {
    const std::string path = target.value_or("file");
    out.title = "Edit " + std::string(last_component(path)) + "?";
    out.whole_title = out.title;
  } else {
    out.title = out.tool + "?";
    out.whole_title = out.title;
  }

  out.detail = out.tool;
  if (present(input.cwd)) out.detail += " \u00b7 " + *input.cwd;
  return out;
}

}  // namespace tamboa::live
