/*
 * Finds the session log written last, takes its last rate limits and builds the Codex usage
 * snapshot from them. codex_scan copies the cache out under its mutex, walks the folders unlocked,
 * and reads a log only when the walk's winner differs from the cached path or time. read_codex_log
 * unpacks and checks the bytes, codex_limits_from_text goes through the lines, and
 * parse_codex_window builds a window. A log that cannot be used ends in empty limits.
 * codex_snapshot is a separate step that works on limits alone.
 */
#include "desktop/native/usage/codex_usage.hpp"

#include "adapters/live/timestamps.hpp"
#include "desktop/native/usage/usage_snapshot.hpp"
#include "desktop/native/usage/zstd_raw.hpp"
#include "platform/clock.hpp"
#include "platform/posix_io.hpp"
#include "platform/text.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace tamboa::usage {
namespace {

constexpr std::string_view log_prefix = "rollout-";
constexpr std::string_view plain_suffix = ".jsonl";
constexpr std::string_view packed_suffix = ".jsonl.zst";
// Logs are read whole; one larger than this is no log of a session.
constexpr std::size_t max_log_bytes = std::size_t{1} << 30;
// Folders listed on every scan whatever their time: a log appended in a
// day folder changes the log's time, not the folder's.
constexpr std::size_t newest_folders_always = 2;
constexpr double minutes_in_five_hours = 360;

const nlohmann::json* codex_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<double> number(const nlohmann::json& object, const char* key) {
  const auto* value = codex_member(object, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

bool is_session_log(std::string_view name) {
  return name.starts_with(log_prefix) && (name.ends_with(plain_suffix) || name.ends_with(packed_suffix));
}

bool is_packed(const std::filesystem::path& path) { return path.filename().string().ends_with(packed_suffix); }

std::optional<std::string> read_whole(const std::filesystem::path& path) {
  auto read = platform::read_regular_file(path.string(), {.limit = max_log_bytes});
  if (read.error != 0) return std::nullopt;
  return std::move(read.bytes);
}

struct Entry {
  enum class Kind { none, folder, file } kind = Kind::none;
  std::int64_t time = 0;
};

// lstat: a link is neither a folder nor a file here.
Entry entry_at(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  const std::int64_t time = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  if (S_ISDIR(st.st_mode)) return {Entry::Kind::folder, time};
  if (S_ISREG(st.st_mode)) return {Entry::Kind::file, time};
  return {};
}

// By whole components; a path lies inside itself here, as a prefix.
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    // Comparing components rather than text keeps /s/day1/a.jsonl out of /s/day.
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// The file system stamps times from a clock that runs up to a tick behind
// the precise one: a log written just after the walk could carry a time
// before it and never be seen again. What changed within the last second
// is looked at once more instead.
constexpr std::int64_t stamp_margin_ns = 1'000'000'000;

std::int64_t scan_time_now() {
  const auto now = platform::wall_clock();
  // Without a clock the time is 0, so the next walk treats files and folders stamped after the
  // epoch as changed.
  if (!now) return 0;
  return now->seconds * 1'000'000'000 + now->nanoseconds - stamp_margin_ns;
}

struct Candidate {
  std::filesystem::path path;
  std::int64_t time = 0;
};

void offer(std::optional<Candidate>& best, Candidate next) {
  // On equal times a plain log replaces a packed one, but not the reverse, so the order in which a
  // folder lists the two forms does not matter.
  if (!best || next.time > best->time || (next.time == best->time && is_packed(best->path) && !is_packed(next.path))) {
    best = std::move(next);
  }
}

struct CacheView {
  std::optional<std::filesystem::path> path;
  std::optional<std::int64_t> path_time;
  std::optional<std::int64_t> scan_time;
};

// Goes through the tree with its own stack instead of recursion and returns the best candidate, or
// none. The cache itself is not touched: cached is a copy made by codex_scan, so no lock is held
// during the file access.
std::optional<Candidate> walk(const std::filesystem::path& sessions, const CacheView& cached) {
  std::optional<Candidate> best;
  if (cached.path) {
    // The cached log enters first with its present time, so it remains the answer when nothing
    // newer turns up. If it was deleted or replaced by a link, it is not offered.
    const Entry now = entry_at(*cached.path);
    if (now.kind == Entry::Kind::file) best = Candidate{*cached.path, now.time};
  }
  std::vector<std::filesystem::path> stack{sessions};
  while (!stack.empty()) {
    const std::filesystem::path folder = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) continue;
    std::vector<std::pair<std::filesystem::path, std::int64_t>> folders;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const std::filesystem::path path = it->path();
      const Entry entry = entry_at(path);
      if (entry.kind == Entry::Kind::folder) {
        folders.emplace_back(path, entry.time);
        continue;
      }
      if (entry.kind != Entry::Kind::file) continue;
      const std::string name = text::valid_utf8(path.filename().string());
      if (!is_session_log(name)) continue;
      if (name.ends_with(packed_suffix)) {
        // A packed log is unpacked here as a trial, so that one read_zstd_raw cannot handle does
        // not win over an older log that can be read.
        const auto bytes = read_whole(path);
        if (!bytes || !read_zstd_raw(*bytes)) continue;
      }
      if (cached.scan_time && entry.time <= *cached.scan_time && !(cached.path && *cached.path == path)) continue;
      offer(best, {path, entry.time});
    }
    // The newest day folders by name (Codex names them by date) are
    // listed every time; every other one only when it changed since the
    // last walk or holds the cached log.
    std::vector<std::string> names;
    for (const auto& [path, time] : folders) names.push_back(path.filename().string());
    // Names are sorted as text, newest first: of 03, 01 and 02 under one parent, 03 and 02 are
    // listed on each walk, while 01, once a scan time exists, needs a newer time or the cached log
    // inside it. The same choice is made at each level of the tree.
    std::sort(names.begin(), names.end(), std::greater<>());
    if (names.size() > newest_folders_always) names.resize(newest_folders_always);
    for (auto& [path, time] : folders) {
      const bool newest = std::find(names.begin(), names.end(), path.filename().string()) != names.end();
      const bool unchanged = cached.scan_time && time <= *cached.scan_time;
      const bool holds_cached = cached.path && lies_inside(*cached.path, path);
      if (newest || !unchanged || holds_cached) stack.push_back(std::move(path));
    }
  }
  return best;
}

}  // namespace

std::optional<CodexWindow> parse_codex_window(const nlohmann::json* value, std::optional<std::uint64_t> line_time) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  const auto used = number(*value, "used_percent");
  const auto minutes = number(*value, "window_minutes");
  const auto resets_at = number(*value, "resets_at");
  const auto resets_in = number(*value, "resets_in_seconds");
  std::optional<std::uint64_t> reset;
  // An absolute reset wins over a relative one. With a line time of 1700000000 and
  // resets_in_seconds of 3600 the reset is 1700003600; without a line time the relative form gives
  // no window.
  if (resets_at) {
    reset = saturating_u64(*resets_at);
  } else if (resets_in && line_time) {
    const std::uint64_t in = saturating_u64(*resets_in);
    // The room left is worked out first because the unsigned sum would wrap to a small time; a
    // value beyond it gives the largest number instead.
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - *line_time;
    reset = in > room ? std::numeric_limits<std::uint64_t>::max() : *line_time + in;
  }
  if (!used || !minutes || !reset) return std::nullopt;
  return CodexWindow{*used, saturating_u64(*minutes), *reset};
}

CodexLimits codex_limits_from_text(std::string_view text) {
  CodexLimits limits;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() + 1 : end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Only a line naming the member can count; an escaped key is parsed too.
    if (line.find("rate_limits") == std::string_view::npos && line.find("\\u") == std::string_view::npos) continue;
    const auto document = nlohmann::json::parse(line, nullptr, false);
    // A line that does not parse, such as one still being written, leaves the limits found so far
    // in place.
    if (document.is_discarded()) continue;
    const nlohmann::json* found = codex_member(document, "rate_limits");
    if (found == nullptr) {
      if (const auto* payload = codex_member(document, "payload")) found = codex_member(*payload, "rate_limits");
    }
    if (found == nullptr) continue;
    const nlohmann::json* r = found;
    // The object found may itself wrap another rate_limits; the windows are then taken from the
    // inner one.
    if (const auto* inner = codex_member(*r, "rate_limits")) r = inner;
    auto ms = live::parse_timestamp(document);
    if (!ms) {
      if (const auto* payload = codex_member(document, "payload")) ms = live::parse_timestamp(*payload);
    }
    std::optional<std::uint64_t> line_time;
    // Milliseconds become whole seconds, the unit resets_in_seconds is added in. A time before the
    // epoch counts as no time.
    if (ms && *ms >= 0) line_time = static_cast<std::uint64_t>(*ms) / 1000;
    // Both windows are replaced together, so a primary from an earlier line is not mixed with a
    // secondary from a later one.
    limits = {parse_codex_window(codex_member(*r, "primary"), line_time), parse_codex_window(codex_member(*r, "secondary"), line_time)};
  }
  return limits;
}

CodexLimits read_codex_log(const std::filesystem::path& path) {
  auto bytes = read_whole(path);
  if (!bytes) return {};
  if (is_packed(path)) {
    bytes = read_zstd_raw(*bytes);
    if (!bytes) return {};
  }
  // A difference between the text and its valid_utf8 form means bad bytes, and the whole log is
  // then given up rather than read in part.
  if (text::valid_utf8(*bytes) != *bytes) return {};
  return codex_limits_from_text(*bytes);
}

nlohmann::json codex_snapshot(const CodexLimits& limits) {
  std::vector<UsageWindow> windows;
  for (const auto* window : {&limits.primary, &limits.secondary}) {
    if (!*window) continue;
    const CodexWindow& w = **window;
    UsageWindow next{w.window_minutes > minutes_in_five_hours ? "week" : "5h", shown_percentage(w.used_percent),
                     w.resets_at};
    // The snapshot holds one window of a kind. If both limits come out as week with 20 and 70
    // percent, a single entry with 70 and its own reset time remains; on equal percentages the
    // first stays.
    const auto same = std::find_if(windows.begin(), windows.end(), [&](const UsageWindow& u) { return u.kind == next.kind; });
    if (same == windows.end()) {
      windows.push_back(std::move(next));
    } else if (next.pct > same->pct) {
      *same = std::move(next);
    }
  }
  return usage_snapshot(codex_agent, windows);
}

std::filesystem::path codex_sessions_folder() {
  const char* home = std::getenv("USERPROFILE");
  if (home == nullptr) home = std::getenv("HOME");
  const std::filesystem::path base = home != nullptr ? home : "";
  return base / ".codex" / "sessions";
}

CodexLimits codex_scan(CodexCache& cache, const std::filesystem::path& sessions) {
  CacheView cached;
  {
    std::lock_guard lock(cache.mutex);
    cached = {cache.path, cache.path_time, cache.scan_time};
  }
  const std::optional<Candidate> best = walk(sessions, cached);
  const std::int64_t scan_time = scan_time_now();
  // With no log found the old limits are dropped as well, or the cache would keep figures that no
  // longer belong to a log.
  if (!best) {
    std::lock_guard lock(cache.mutex);
    cache.path.reset();
    cache.path_time.reset();
    cache.scan_time = scan_time;
    cache.limits = {};
    cache.filled = true;
    return {};
  }
  const bool unchanged = cached.path && *cached.path == best->path && cached.path_time == best->time;
  if (unchanged) {
    std::lock_guard lock(cache.mutex);
    cache.scan_time = scan_time;
    return cache.limits;
  }
  // Reading happens unlocked, as a log may be large. The time stored below was taken before the
  // read, so a line appended meanwhile normally gives the file a later time and the next scan
  // reads it again.
  CodexLimits limits = read_codex_log(best->path);
  std::lock_guard lock(cache.mutex);
  cache.path = best->path;
  cache.path_time = best->time;
  cache.scan_time = scan_time;
  cache.limits = limits;
  cache.filled = true;
  return limits;
}

CodexLimits codex_scan(CodexCache& cache) { return codex_scan(cache, codex_sessions_folder()); }

}  // namespace tamboa::usage
