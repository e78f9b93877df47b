/*
 * Records which terminal an agent's session was last seen in, as one entry per agent and session
 * id in a JSON file. caller_terminal_env collects the known variables from the environment;
 * record_terminal_session filters what it is given by the same rules, since it accepts any JSON
 * object, and then rewrites the file. A renewed entry moves to the end of the list, so the list
 * runs from the least to the most recently updated and trimming starts at the front.
 */
#include "desktop/native/hook_mode/terminal_sessions.hpp"

#include "platform/json_text.hpp"
#include "adapters/live/timestamps.hpp"
#include "platform/text.hpp"
#include "platform/files.hpp"
#include "platform/posix_io.hpp"

#include <nlohmann/json.hpp>

#include <stdio.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace tamboa::jump {
namespace {

// Both the collecting and the filtering go by this list, so a name added here is accepted by both.
constexpr std::array<const char*, 11> terminal_variables = {
    "TERM_PROGRAM",   "WT_SESSION",      "TMUX",           "TMUX_PANE",
    "WEZTERM_PANE",   "KITTY_WINDOW_ID", "KITTY_LISTEN_ON", "ITERM_SESSION_ID",
    "ZELLIJ_PANE_ID", "ZELLIJ_SESSION_NAME", "VSCODE_PID",
};

bool is_terminal_variable(std::string_view name) {
  for (const char* v : terminal_variables) {
    if (name == v) return true;
  }
  return false;
}

// The session list of the file's bytes; none when they are not a readable
// term-sessions.json.
std::optional<nlohmann::json> read_sessions(const std::string& bytes) {
  // Accepts only bytes that valid_utf8 leaves unchanged.
  if (text::valid_utf8(bytes) != bytes) return std::nullopt;
  const auto json = json_text::parse(bytes);
  if (!json || !json->is_object()) return std::nullopt;
  const auto list = json->find("sessions");
  // An empty array is a readable file, but a missing "sessions" member is not.
  if (list == json->end() || !list->is_array()) return std::nullopt;
  return *list;
}

}  // namespace

// Tests the trimmed text, so 128 characters pass and 129 fail whatever blanks surround them. It
// does not return that text, so callers trim again before they store a value.
bool usable_terminal_value(std::string_view value) {
  const auto t = text::trim(value);
  return !t.empty() && text::char_count(t) <= 128 && t.find_first_of(std::string_view("\0\n\r", 3)) == std::string_view::npos;
}

// The result is an object even when no variable is usable; record_terminal_session then returns
// without touching the file.
nlohmann::json caller_terminal_env() {
  auto map = nlohmann::json::object();
  for (const char* name : terminal_variables) {
    const char* v = std::getenv(name);
    if (v == nullptr) continue;
    const std::string_view value(v);
    if (text::valid_utf8(value) != value || !usable_terminal_value(value)) continue;
    map[name] = std::string(text::trim(value));
  }
  return map;
}

void record_terminal_session(const std::string& config_dir, std::string_view agent_id,
                             std::string_view session_id, const nlohmann::json& term,
                             const RecordOptions& options) {
  if (config_dir.empty() || !term.is_object()) return;
  auto kept = nlohmann::json::object();
  for (const auto& [name, value] : term.items()) {
    if (!is_terminal_variable(name) || !value.is_string()) continue;
    const auto& s = value.get_ref<const std::string&>();
    if (text::valid_utf8(s) != s || !usable_terminal_value(s)) continue;
    kept[name] = std::string(text::trim(s));
  }
  // With nothing usable to store, no folder is created and an entry from an earlier run stays as
  // it was.
  if (kept.empty()) return;

  platform::create_private_dirs(config_dir);
  const std::string path = (std::filesystem::path(config_dir) / sessions_file).string();
  // Parallel runs of many sessions rewrite the file; the lock keeps each
  // run's entry from being lost to another's rewrite.
  platform::StateFileOptions state;
  state.lock_wait = options.lock_wait;
  // Rewritten by every hook run; a power cut may cost the jump targets,
  // which the next runs write again, but never a reply's time.
  state.sync = false;
  state.move_links_aside = true;
  state.moved_aside = [&](const std::string& moved_to) {
    if (options.note != nullptr) {
      // Notes the file name alone, without its folder.
      options.note("term-sessions moved unreadable file to " + std::filesystem::path(moved_to).filename().string());
    }
  };
  // Parallel runs of many sessions rewrite the file; the lock keeps each
  // run's entry from being lost to another's rewrite.
  platform::update_state_file(path, state, [&](const std::optional<std::string>& current) {
    auto sessions = nlohmann::json::array();
    // No current contents means an empty list to start from; contents that cannot be read are
    // reported as unreadable, not treated as empty.
    if (current) {
      auto read = read_sessions(*current);
      if (!read) return platform::StateChange::unreadable();
      sessions = std::move(*read);
    }
    auto list = nlohmann::json::array();
    for (auto& entry : sessions) {
      // Each contains stands before its [], which would otherwise insert a null member into an
      // entry that is to be kept unchanged. Entries of another shape count as different and stay.
      // An empty session id compares like any other, so runs of one agent without an id share one
      // entry.
      const bool same = entry.is_object() && entry.contains("agent") && entry["agent"].is_string() &&
                        entry["agent"].get_ref<const std::string&>() == agent_id &&
                        entry.contains("sessionId") && entry["sessionId"].is_string() &&
                        entry["sessionId"].get_ref<const std::string&>() == session_id;
      if (!same) list.push_back(std::move(entry));
    }
    list.push_back({{"agent", std::string(agent_id)},
                    {"at", live::now_ms() / 1000},
                    {"sessionId", std::string(session_id)},
                    {"term", kept}});
    // Runs after the append, so the new entry counts toward the limit: a list of max_sessions + 3
    // entries loses its first 3.
    if (list.size() > max_sessions) list.erase(list.begin(), list.begin() + static_cast<long>(list.size() - max_sessions));
    return platform::StateChange::write(json_text::compact(nlohmann::json{{"sessions", list}}));
  });
}

}  // namespace tamboa::jump
