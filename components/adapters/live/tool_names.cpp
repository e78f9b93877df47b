/*
 * Sorts payload tools by name, using two forms of it. tool_key and is_prompt_tool compare names
 * without separators, while the gated checks only lower-case them, so their tables must hold each
 * separator spelling that should match. The check with an agent key starts from the general one
 * and can only add tools to it.
 */
#include "adapters/live/tool_names.hpp"

#include "adapters/live/payload_fields.hpp"
#include "adapters/live/prompt_tools.hpp"
#include "platform/text.hpp"

namespace tamboa::live {
namespace {

using std::string_view_literals::operator""sv;

// Entries must be lower-case, and variants need rows of their own, as "strreplace" and
// "str_replace" have.
constexpr std::string_view gated_tools[] = {
    "bash"sv,          "exec"sv,          "edit"sv,           "shell"sv,
    "write"sv,         "delete"sv,        "command"sv,        "multiedit"sv,
    "edit_file"sv,     "powershell"sv,    "write_file"sv,     "strreplace"sv,
    "run_command"sv,   "apply_patch"sv,   "delete_file"sv,    "remove_file"sv,
    "str_replace"sv,   "notebookedit"sv,  "write_to_file"sv,  "search_replace"sv,
    "execute_command"sv, "run_terminal_cmd"sv, "run_shell_command"sv,
    "run_commands"sv,  // Cline's command-line shell tool
};

// Tools gated for one agent alone: names another agent may use for a tool
// that changes nothing.
struct AgentTool {
  std::string_view agent;  // canonical agent key
  std::string_view tool;   // lower-cased, separators kept
};

constexpr AgentTool agent_gated_tools[] = {
    {"factory"sv, "execute"sv},
    {"factory"sv, "create"sv},
    {"factory"sv, "applypatch"sv},
};

template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view word) {
  for (const std::string_view entry : list) {
    if (entry == word) return true;
  }
  return false;
}

}  // namespace

std::string squash_separators(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (const char c : in) {
    if (c == '-' || c == '_') continue;
    out += text::ascii_lower(c);
  }
  return out;
}

std::string tool_key(const json_text::Json& payload) { return squash_separators(tool_name(payload)); }

bool is_prompt_tool(std::string_view tool) { return in_set(strict_prompt_tools, squash_separators(tool)); }

bool is_gated_tool(const json_text::Json& payload) {
  const std::string name = text::ascii_lower(tool_name(payload));
  if (name.empty() || name == "tool") return false;
  // Besides the table, a name that starts with "mcp" or holds "mcp_" anywhere is gated, so new MCP
  // tools need no entry.
  return listed(gated_tools, name) || name.starts_with("mcp") ||
         name.find("mcp_") != std::string::npos;
}

bool is_gated_tool(std::string_view agent_key, const json_text::Json& payload) {
  if (is_gated_tool(payload)) return true;
  const std::string name = text::ascii_lower(tool_name(payload));
  // "create" is gated for "factory" but not for another agent, since the general table lacks it.
  for (const AgentTool& row : agent_gated_tools) {
    if (row.agent == agent_key && row.tool == name) return true;
  }
  return false;
}

}  // namespace tamboa::live
