/*
 * Turns a hook payload into the path of a Cursor transcript on disk. A path given in the payload
 * is checked as text first and then again after links are resolved; without one, the conversation
 * id is looked for in each project folder and the most recently modified match is taken. Failures
 * of any step come back as an empty optional, with no reason given.
 */
#include "adapters/cursor_transcript/transcript_find.hpp"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

#include "adapters/live/payload_fields.hpp"
#include "platform/text.hpp"
#include "platform/files.hpp"

namespace tamboa::cursor_transcript {
namespace {

constexpr std::size_t max_id_bytes = 80;

bool has_dot_dot_component(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find_first_of("/\\", start);
    const std::string_view part = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    if (part == "..") return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

// The name must be longer than the six bytes of the extension, so a file called just ".jsonl" is
// refused.
bool ends_with_jsonl(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  const std::string name = text::ascii_lower(slash == std::string_view::npos ? path : path.substr(slash + 1));
  return name.size() > 6 && name.ends_with(".jsonl");
}

// Allows no dot and no separator, so the id remains a single file name when newest_by_id builds a
// path from it.
bool is_safe_id(std::string_view id) {
  if (id.empty() || id.size() > max_id_bytes) return false;
  for (const char c : id) {
    if (!text::is_ascii_alnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}

std::optional<std::filesystem::path> explicit_path(const std::filesystem::path& root, std::string_view raw) {
  const std::string_view path = text::trim(raw);
  if (path.find('\0') != std::string_view::npos || has_dot_dot_component(path) || !ends_with_jsonl(path)) {
    return std::nullopt;
  }
  // The lower-cased form serves only the text tests. The lookup on disk uses the path as given,
  // since lower-casing could name another file where case matters.
  const std::string form = to_forward_slashes(std::filesystem::path(std::string(path)));
  if (!form.starts_with(to_forward_slashes(root) + "/") ||
      form.find("/agent-transcripts/") == std::string::npos) {
    return std::nullopt;
  }
  // The text tests compare case-blind; the file that is read must really
  // lie under the real root, compared exactly, whatever links the path holds.
  const auto real_root = platform::real_folder(root.string());
  const auto real = platform::real_file(std::string(path));
  if (!real_root || !real || !real->starts_with(*real_root + "/")) return std::nullopt;
  // Returns the resolved path, the one that was compared with the real root, not the spelling from
  // the payload.
  return std::filesystem::path(*real);
}

// Modification time as (seconds, nanoseconds); 1970 when unreadable.
std::pair<long long, long long> modified(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {0, 0};
  return {static_cast<long long>(st.st_mtim.tv_sec), static_cast<long long>(st.st_mtim.tv_nsec)};
}

std::optional<std::filesystem::path> newest_by_id(const std::filesystem::path& root, const std::string& id) {
  std::error_code ec;
  std::filesystem::directory_iterator it(root, ec);
  if (ec) return std::nullopt;
  std::optional<std::filesystem::path> best;
  std::pair<long long, long long> best_time{};
  // The error-code form of increment keeps a failing folder read from throwing; the walk then
  // stops and the best match so far is returned.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const auto candidate = it->path() / "agent-transcripts" / (id + ".jsonl");
    std::error_code exists_error;
    if (!std::filesystem::exists(candidate, exists_error)) continue;
    const auto time = modified(candidate);
    // The first match is taken even when its time is unreadable and reads as (0, 0). Pairs compare
    // seconds before nanoseconds, and on an exact tie the earlier match stays.
    if (!best || time > best_time) {
      best = candidate;
      best_time = time;
    }
  }
  return best;
}

}  // namespace

std::string to_forward_slashes(const std::filesystem::path& path) {
  std::string form = text::ascii_lower(text::valid_utf8(path.native()));
  std::replace(form.begin(), form.end(), '\\', '/');
  while (!form.empty() && form.back() == '/') form.pop_back();
  return form;
}

std::optional<std::filesystem::path> find_cursor_transcript(const std::filesystem::path& home,
                                                            const nlohmann::json& payload) {
  if (!payload.is_object()) return std::nullopt;
  const auto root = home / ".cursor" / "projects";
  // Once a path is found its result is final; the id below is read only when the payload gives no
  // path.
  if (const auto path = live::first_field(payload, {"transcript_path", "transcriptPath"})) {
    return explicit_path(root, *path);
  }
  const auto id =
      live::first_field(payload, {"conversation_id", "conversationId", "session_id", "sessionId"});
  if (!id || !is_safe_id(*id)) return std::nullopt;
  return newest_by_id(root, *id);
}

}  // namespace tamboa::cursor_transcript
