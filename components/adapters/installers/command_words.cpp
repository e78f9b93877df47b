#include "adapters/installers/command_words.hpp"

#include <nlohmann/json.hpp>

#include <array>

#include "platform/text.hpp"

namespace tamboa::profile {
namespace {

constexpr std::array<std::string_view, 24> agent_words = {
    "pi",     "amp",    "grok",   "kilo",   "qwen",    "kimi",    "kiro",     "codex",
    "cline",  "qoder",  "devin",  "gemini", "cursor",  "claude",  "vscode",   "hermes",
    "custom", "copilot", "factory", "mistral", "windsurf", "opencode", "codebuddy", "antigravity",
};

// The command members, in the order their texts are joined.
constexpr std::array<const char*, 6> command_members = {
    "command", "commandWindows", "bash", "powershell", "windows", "exec",
};

}  // namespace

std::string_view agent_word(AgentKind kind) {
  switch (kind) {
    case AgentKind::codex_app: return "codex";
    case AgentKind::cursor_cli: return "cursor";
    case AgentKind::claude_ide:
    case AgentKind::claude_desktop: return "claude";
    default: return agent_kind::canonical_id(kind);
  }
}

bool is_agent_word(std::string_view word) {
  if (word.empty()) return false;
  const std::string lower = text::ascii_lower(word);
  for (const auto candidate : agent_words) {
    if (candidate == lower) return true;
  }
  return false;
}

std::vector<std::string> split_words(std::string_view s) {
  std::vector<std::string> words;
  std::string current;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t start = pos;
    if (text::is_white_space(text::next_char(s, pos))) {
      if (!current.empty()) words.push_back(std::move(current));
      current.clear();
    } else {
      current.append(s.substr(start, pos - start));
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

std::string_view trim_end(std::string_view s) {
  // trim() strips both ends; only the end may go here.
  const std::string_view trimmed = text::trim(s);
  if (trimmed.empty()) return {};
  const auto start = static_cast<std::size_t>(trimmed.data() - s.data());
  return s.substr(0, start + trimmed.size());
}

std::vector<std::string_view> trimmed_lines(std::string_view rest) {
  std::vector<std::string_view> lines;
  while (!rest.empty()) {
    const auto lf = rest.find('\n');
    // The trim takes a CR before the LF too.
    const std::string_view line = text::trim(rest.substr(0, lf));
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string_view command_executable(std::string_view command) {
  std::string_view t = text::trim(command);
  if (t.starts_with('&')) t = text::trim(t.substr(1));
  if (!t.empty() && (t.front() == '"' || t.front() == '\'')) {
    const auto close = t.find(t.front(), 1);
    if (close != std::string_view::npos) return t.substr(1, close - 1);
  }
  for (std::size_t pos = 0; pos < t.size();) {
    const std::size_t start = pos;
    if (text::is_white_space(text::next_char(t, pos))) return t.substr(0, start);
  }
  return t;
}

std::string command_with_event(std::string_view command, std::string_view event) {
  const std::string_view e = text::trim(event);
  const std::string c(trim_end(command));
  if (e.empty()) return c;
  const std::string tail = " " + std::string(e);
  if (c.size() >= tail.size() && c.compare(c.size() - tail.size(), tail.size(), tail) == 0) return c;
  const auto blank = c.rfind(' ');
  if (blank == std::string::npos) return c + tail;
  const std::string_view last = std::string_view(c).substr(blank + 1);
  if (is_agent_word(last) || last == "-e") return c + tail;
  const std::string_view head = std::string_view(c).substr(0, blank);
  const auto before = head.rfind(' ');
  const std::string_view prev = before == std::string_view::npos ? head : head.substr(before + 1);
  // An option after the agent word ("--verbose") is the user's, not an old
  // event, and stays.
  if (is_agent_word(prev) && !last.starts_with('-')) return std::string(head) + tail;
  return c + tail;
}

bool is_bare_program(std::string_view command) {
  const std::string_view t = text::trim(command);
  if (t.empty() || t.front() == '~') return false;
  return t.find_first_of(" $&;<>|") == std::string_view::npos;
}

std::string entry_command_text(const nlohmann::ordered_json& entry) {
  if (!entry.is_object()) return {};
  std::string out;
  const auto add = [&](const nlohmann::ordered_json& value) {
    if (!value.is_string()) return;
    if (!out.empty()) out += ' ';
    out += value.get_ref<const std::string&>();
  };
  for (const char* member : command_members) {
    if (const auto it = entry.find(member); it != entry.end()) add(*it);
  }
  if (const auto args = entry.find("args"); args != entry.end() && args->is_array()) {
    for (const auto& arg : *args) add(arg);
  }
  return out;
}

nlohmann::ordered_json plain_entry(std::string_view command, std::string_view event, long long timeout) {
  nlohmann::ordered_json entry = nlohmann::ordered_json::object();
  entry["command"] = command_with_event(command, event);
  entry["timeout"] = timeout;
  entry["type"] = "command";
  return entry;
}

nlohmann::ordered_json split_entry(std::string_view command, long long timeout) {
  nlohmann::ordered_json entry = nlohmann::ordered_json::object();
  if (auto split = install::first_token(command)) {
    entry["args"] = split->args;
    entry["command"] = split->program;
  } else {
    entry["command"] = std::string(command);
  }
  entry["timeout"] = timeout;
  entry["type"] = "command";
  return entry;
}

}  // namespace tamboa::profile

namespace tamboa::install {

std::optional<QuotedCommand> first_token(std::string_view command) {
  const std::string_view t = text::trim(command);
  if (t.empty() || t.front() != '"') return std::nullopt;
  const auto close = t.find('"', 1);
  if (close == std::string_view::npos) return std::nullopt;
  QuotedCommand split;
  split.program = std::string(t.substr(1, close - 1));
  split.args = profile::split_words(t.substr(close + 1));
  if (split.program.empty() || split.args.empty()) return std::nullopt;
  return split;
}

std::optional<QuotedCommand> split_quoted_program(std::string_view command) {
  if (auto quoted = first_token(command)) return quoted;
  const std::string_view t = text::trim(command);
  if (!t.starts_with('\'')) return std::nullopt;
  QuotedCommand split;
  std::size_t pos = 0;
  // Quoted runs and \' between them, up to the first blank.
  while (pos < t.size() && t[pos] != ' ' && t[pos] != '\t') {
    if (t[pos] == '\'') {
      const auto close = t.find('\'', pos + 1);
      if (close == std::string_view::npos) return std::nullopt;
      split.program.append(t.substr(pos + 1, close - pos - 1));
      pos = close + 1;
    } else if (t.substr(pos).starts_with("\\'")) {
      split.program += '\'';
      pos += 2;
    } else {
      return std::nullopt;
    }
  }
  split.args = profile::split_words(t.substr(pos));
  if (split.program.empty() || split.args.empty()) return std::nullopt;
  return split;
}

}  // namespace tamboa::install
