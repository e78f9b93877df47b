#include "desktop/native/hook_mode/terminal_sessions.hpp"

#include "adapters/json_text.hpp"
#include "adapters/live/timestamps.hpp"
#include "adapters/text.hpp"
#include "bridge/config/secure_file.hpp"
#include "bridge/diag/config_dir.hpp"
#include "platform/posix_io.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

namespace tamboa::jump {
namespace {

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

// Holds an flock on the sibling lock file for the life of the object.
class FileLock {
 public:
  FileLock(const std::string& path, std::chrono::milliseconds wait) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    const auto until = std::chrono::steady_clock::now() + wait;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

enum class ReadState { missing, malformed, ok };

ReadState read_sessions(const std::string& path, nlohmann::json& sessions) {
  const platform::ReadBytes read = platform::read_regular_file(path, {.limit = 16u << 20});
  if (read.error == ENOENT) return ReadState::missing;
  const std::string& bytes = read.bytes;
  if (read.error != 0 || text::valid_utf8(bytes) != bytes) return ReadState::malformed;
  const auto json = json_text::parse(bytes);
  if (!json || !json->is_object()) return ReadState::malformed;
  const auto list = json->find("sessions");
  if (list == json->end() || !list->is_array()) return ReadState::malformed;
  sessions = *list;
  return ReadState::ok;
}

}  // namespace

bool usable_terminal_value(std::string_view value) {
  const auto t = text::trim(value);
  return !t.empty() && text::char_count(t) <= 128 && t.find_first_of(std::string_view("\0\n\r", 3)) == std::string_view::npos;
}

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
  if (kept.empty()) return;

  diag::create_private_dirs(config_dir);
  const std::string path = (std::filesystem::path(config_dir) / sessions_file).string();
  // Parallel runs of many sessions rewrite the file; the lock keeps each
  // run's entry from being lost to another's rewrite.
  FileLock lock(path + ".lock", options.lock_wait);
  if (!lock.held()) return;

  auto sessions = nlohmann::json::array();
  if (read_sessions(path, sessions) == ReadState::malformed) {
    // Keep what cannot be read instead of overwriting it unseen; when it
    // cannot be moved aside, leave it alone.
    if (::rename(path.c_str(), (path + ".bad").c_str()) != 0) return;
    if (options.note != nullptr) options.note("term-sessions moved unreadable file to term-sessions.json.bad");
    sessions = nlohmann::json::array();
  }
  auto list = nlohmann::json::array();
  for (auto& entry : sessions) {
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
  if (list.size() > max_sessions) list.erase(list.begin(), list.begin() + static_cast<long>(list.size() - max_sessions));
  (void)config::write_file(path, json_text::compact(nlohmann::json{{"sessions", list}}));
}

}  // namespace tamboa::jump
