#include "adapters/installers/agent_status.hpp"

#include <sys/stat.h>
#include <time.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "platform/json_text.hpp"
#include "platform/text.hpp"
#include "platform/files.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::agent_status {
namespace {

long long nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::size_t read_limit = 16u << 20;

constexpr std::array<std::string_view, 3> trust_words = {"trusted", "untrusted", "unchecked"};
constexpr std::array<std::string_view, 9> restart_agents = {
    "grok", "cline", "cursor", "gemini", "vscode", "copilot", "windsurf", "cursor-cli", "antigravity",
};

std::optional<json> parse_status(const std::string& bytes) {
  if (text::valid_utf8(bytes) != bytes) return std::nullopt;
  auto parsed = json_text::parse(bytes);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

// One locked read-change-write. `change` answers whether it changed the
// object; content that cannot be read counts as an empty object, and is
// moved aside (never silently dropped) only when something is written.
// Nobody hears of an update that gives up, so the lock is waited for long
// enough to outlast a queue of synced writes on a busy disk.
void update(const fs::path& folder, const std::function<bool(json&)>& change) {
  platform::create_private_dirs(folder.string());
  const std::string path = (folder / file_name).string();
  platform::StateFileOptions options;
  options.lock_wait = std::chrono::seconds(5);
  platform::update_state_file(path, options, [&](const std::optional<std::string>& current) {
    json object = json::object();
    bool unreadable = false;
    if (current) {
      if (auto parsed = parse_status(*current)) {
        object = std::move(*parsed);
      } else {
        unreadable = true;
      }
    }
    if (!change(object)) return platform::StateChange::leave();
    if (unreadable) return platform::StateChange::unreadable();
    return platform::StateChange::write(json_text::compact(object));
  });
}

}  // namespace

json read_status(const fs::path& folder) {
  const auto read = platform::read_regular_file((folder / file_name).string(), {.limit = read_limit});
  if (read.error != 0) return json::object();
  return parse_status(read.bytes).value_or(json::object());
}

void write_status(const fs::path& folder, const json& object) {
  if (!object.is_object()) return;
  update(folder, [&](json& current) {
    current = object;
    return true;
  });
}

void set_codex_trust(const fs::path& folder, std::string_view word) {
  std::string stored;
  for (const auto known : trust_words) {
    if (word == known) stored = std::string(known);
  }
  update(folder, [&](json& object) {
    object["codexTrust"] = stored;
    return true;
  });
}

std::vector<std::string> restart_pending(const fs::path& folder) {
  std::vector<std::string> ids;
  const json status = read_status(folder);
  if (const auto pending = status.find("restartPending"); pending != status.end() && pending->is_array()) {
    for (const auto& item : *pending) {
      if (item.is_string()) ids.push_back(item.get<std::string>());
    }
  }
  return ids;
}

RestartPendingReader::Stamp RestartPendingReader::stamp_of(const std::string& path) {
  Stamp stamp;
  stamp.path = path;
  // As the read sees it: a link in the file's place is not followed.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return stamp;
  stamp.present = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified_ns = nanoseconds(st.st_mtim);
  stamp.changed_ns = nanoseconds(st.st_ctim);
  return stamp;
}

std::vector<std::string> RestartPendingReader::read(const fs::path& folder) {
  const std::string path = (folder / file_name).string();
  std::lock_guard held(mutex_);
  Stamp before = stamp_of(path);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (seen_ && *seen_ == before) return ids_;
  ids_ = restart_pending(folder);
  // A write between the stamp and the read leaves a stamp that matches
  // neither: the next call reads again. A file changed less than a moment
  // before the read could change again within the same tick of the file
  // clock, size and all, unseen: it is not kept until it is older.
  constexpr long long settled_ns = 100'000'000;
  if (!before.present || nanoseconds(now) - before.changed_ns >= settled_ns) {
    seen_ = std::move(before);
  } else {
    seen_.reset();
  }
  return ids_;
}

void clear_restart_pending(const fs::path& folder, std::string_view agent) {
  update(folder, [&](json& object) {
    const auto pending = object.find("restartPending");
    if (pending == object.end() || !pending->is_array()) return false;
    json kept = json::array();
    bool removed = false;
    for (auto& item : *pending) {
      if (item.is_string() && item.get_ref<const std::string&>() == agent) {
        removed = true;
      } else {
        kept.push_back(std::move(item));
      }
    }
    if (removed) *pending = std::move(kept);
    return removed;
  });
}

void mark_restart_pending(const fs::path& folder, std::string_view agent) {
  update(folder, [&](json& object) {
    auto pending = object.find("restartPending");
    if (pending == object.end()) pending = object.emplace("restartPending", json::array()).first;
    if (!pending->is_array()) return false;
    for (const auto& item : *pending) {
      if (item.is_string() && item.get_ref<const std::string&>() == agent) return false;
    }
    pending->push_back(std::string(agent));
    return true;
  });
}

bool needs_restart(std::string_view agent) {
  for (const auto candidate : restart_agents) {
    if (candidate == agent) return true;
  }
  return false;
}

}  // namespace tamboa::agent_status
