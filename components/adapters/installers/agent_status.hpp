#pragma once
// agent-status.json in the configuration folder: per-agent connection facts
// that the agents' own files cannot tell (which agents must restart before
// new hooks take effect, the last Codex trust outcome, Grok's hook
// location). Each change is one locked read-change-write replaced whole;
// nothing here reports an error.
#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::agent_status {

inline constexpr std::string_view file_name = "agent-status.json";

// The file's top-level object, or an empty object for a missing,
// unreadable, non-UTF-8, unparsable or non-object file.
nlohmann::json read_status(const std::filesystem::path& folder);

// Writes the object as the whole file: compact, members in byte order.
void write_status(const std::filesystem::path& folder, const nlohmann::json& object);

// Stores "trusted", "untrusted" or "unchecked"; any other word as "".
void set_codex_trust(const std::filesystem::path& folder, std::string_view word);

// The text entries of restartPending in their order; none when the file or
// the array is missing or unreadable.
std::vector<std::string> restart_pending(const std::filesystem::path& folder);

// restart_pending for a caller that asks many times a second (the session
// pump): the file is read again only when it is another file or changed
// since the last read (its identity, size and change times), or changed so
// shortly before that read that a change within the same tick of the file
// clock could hide. Safe from any thread.
class RestartPendingReader {
 public:
  std::vector<std::string> read(const std::filesystem::path& folder);

 private:
  struct Stamp {
    std::string path;
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified_ns = 0;
    long long changed_ns = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp stamp_of(const std::string& path);

  std::mutex mutex_;
  std::optional<Stamp> seen_;  // under mutex_
  std::vector<std::string> ids_;  // under mutex_: what the file held then
};

// Takes every entry equal to the id out of restartPending; writes only when
// one was there.
void clear_restart_pending(const std::filesystem::path& folder, std::string_view agent);

// Appends the id to restartPending unless it is there; writes only then.
void mark_restart_pending(const std::filesystem::path& folder, std::string_view agent);

// Agents that read their hook configuration only when they start.
bool needs_restart(std::string_view agent);

}  // namespace tamboa::agent_status
