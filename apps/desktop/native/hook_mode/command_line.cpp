/*
 * Decides whether a run acts as a hook and reads agent, source and hint from the arguments or the
 * variable's value. entry_rule answers only the first question; read_command_line can still return
 * nothing for a run it let through, when the variable names no known agent.
 */
#include "desktop/native/hook_mode/command_line.hpp"

#include "adapters/agent_vocabulary.hpp"
#include "platform/text.hpp"

namespace tamboa::hook_mode {
namespace {

// The variable's trimmed value, when it is set, valid UTF-8 and not blank.
std::optional<std::string> hook_variable(const char* value) {
  if (value == nullptr) return std::nullopt;
  const std::string_view v(value);
  if (text::valid_utf8(v) != v || text::is_blank(v)) return std::nullopt;
  return std::string(text::trim(v));
}

bool has_line_break_or_nul(std::string_view s) {
  // The explicit length 3 is needed because the set begins with a NUL, which would otherwise end
  // the literal at once.
  return s.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos;
}

}  // namespace

// A hook is set up per agent key, so only a key itself names one, never an alias.
bool is_hook_name(std::string_view value) {
  const std::string id = normalise_id(value);
  return !id.empty() && live::canonical_agent_key(id) == id;
}

Entry entry_rule(const std::vector<std::string>& args, const char* hook_env) {
  if (!args.empty() && args[0] == "-e") return Entry::run;
  return hook_variable(hook_env) ? Entry::run : Entry::silent_exit;
}

std::optional<std::string> usable_source(std::string_view value) {
  const auto t = text::trim(value);
  if (t.empty() || text::char_count(t) > 64 || has_line_break_or_nul(t)) return std::nullopt;
  return std::string(t);
}

std::optional<CommandLine> read_command_line(const std::vector<std::string>& args, const char* hook_env) {
  CommandLine line;
  std::size_t rest = 0;
  if (!args.empty() && args[0] == "-e") {
    // The text after "-e" is taken unchecked, unlike the variable's name below. A lone "-e" gives
    // "other"; `rest` then lies past the end and the loop does not run.
    line.agent_text = args.size() > 1 ? args[1] : "other";
    rest = 2;
  } else {
    const auto name = hook_variable(hook_env);
    if (name && !is_hook_name(*name)) return std::nullopt;
    line.agent_text = name.value_or("other");
  }
  std::optional<std::string> source_arg;
  bool saw_source = false;
  for (std::size_t i = rest; i < args.size(); ++i) {
    if (args[i] == "--source") {
      saw_source = true;
      // The last --source wins, and one without a value clears an earlier one. Skipping the value
      // keeps it from becoming the hint: "-e codex --source x Stop" gives source x and hint Stop.
      source_arg = i + 1 < args.size() ? std::optional<std::string>(args[i + 1]) : std::nullopt;
      ++i;
    } else if (!line.hint) {
      line.hint = args[i];
    }
  }
  if (saw_source && source_arg) line.source = usable_source(*source_arg);
  return line;
}

}  // namespace tamboa::hook_mode
