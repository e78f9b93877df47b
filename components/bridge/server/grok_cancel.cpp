/*
 * Finds interrupted and cancelled Grok turns by reading each session's event log from where the
 * last scan stopped. scan_sessions works on the records it is given and changes none of them; the
 * new offset, partial line and cwd come back in ScanResult, and merge_results must store them
 * before the next scan, or the same lines are reported again. A session's log can be located only
 * once its cwd is known, from its record or from Grok's list of active sessions.
 */
#include "bridge/server/grok_cancel.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include "platform/json_text.hpp"
#include "platform/text.hpp"
#include "bridge/server/jsonl_tail.hpp"
#include "platform/file_range.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::grok_cancel {
namespace {

using Json = nlohmann::json;

constexpr std::size_t max_id_bytes = 80;
constexpr std::size_t max_ts_chars = 40;
constexpr std::size_t active_sessions_limit = 8u << 20;
constexpr std::string_view kept_in_folder_names = "-_.!~*'()";
constexpr std::string_view ended_outcomes[] = {"interrupted", "cancelled"};

// A missing key, a value that is not a string and a `value` that is not an object all give the
// empty string, so callers need no type checks of their own.
std::string text_member(const Json& value, const char* key) {
  if (!value.is_object()) return {};
  const auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The session's cwd from Grok's list of active sessions; empty when none.
std::string active_cwd(const std::filesystem::path& home, const std::string& id) {
  const auto read = platform::read_regular_file((home / ".grok" / "active_sessions.json").string(),
                                                platform::FileOptions{.limit = active_sessions_limit});
  if (read.error != 0) return {};
  const auto list = json_text::parse(read.bytes);
  if (!list || !list->is_array()) return {};
  for (const Json& entry : *list) {
    if (!entry.is_object()) continue;
    const auto sid = entry.find("session_id");
    if (sid == entry.end() || !sid->is_string() || *sid != id) continue;
    // An entry with the right id but a blank cwd does not end the search; a later entry may still
    // name the folder.
    const std::string cwd(text::trim(text_member(entry, "cwd")));
    if (!cwd.empty()) return cwd;
  }
  return {};
}

// Lines that are not JSON, other event types and other outcomes give nothing; the comparison is
// exact, so "Cancelled" would not count.
std::optional<EndedTurn> ended_turn(const std::string& id, const std::string& line) {
  const auto value = json_text::parse(line);
  if (!value || !value->is_object() || text_member(*value, "type") != "turn_ended") return std::nullopt;
  const std::string outcome = text_member(*value, "outcome");
  if (std::find(std::begin(ended_outcomes), std::end(ended_outcomes), outcome) == std::end(ended_outcomes)) {
    return std::nullopt;
  }
  return EndedTurn{id, text_member(*value, "ts")};
}

ScanResult scan_one(const std::filesystem::path& home, const std::string& id,
                    const GrokSessionRecord* record) {
  ScanResult r{id, {}, {}, 0, false, {}};
  if (record) {
    r.cwd = record->cwd;
    r.partial_line = record->partial_line;
    r.offset = record->offset;
    r.seen = record->seen;
  }
  // A cwd kept in the record spares reading the list of active sessions on each scan. The result
  // carries it untrimmed; only the path uses the trimmed copy.
  if (text::is_blank(r.cwd)) r.cwd = active_cwd(home, id);
  const std::string cwd(text::trim(r.cwd));
  if (cwd.empty()) return r;
  // "." and ".." stay as they are in the folder name and would leave the
  // sessions folder.
  if (cwd == "." || cwd == "..") return r;
  const std::string path = events_path(home, cwd, id).string();
  const auto size = platform::regular_file_size(path);
  if (!size) return r;
  // The first time the log is found, only its end is noted, so turns that ended before the watch
  // began are not reported. While the file is missing, `seen` stays false and this step is still
  // to come.
  if (!r.seen) {
    r.offset = *size;
    r.partial_line.clear();
    r.seen = true;
    return r;
  }
  // A log shorter than the offset was replaced or cut, so it is read again from its start: with
  // offset 900 and size 300, bytes 0 to 300 are read.
  if (*size < r.offset) {
    r.offset = 0;
    r.partial_line.clear();
  }
  if (r.offset >= *size) return r;
  const auto want =
      static_cast<std::size_t>(std::min<std::uint64_t>(*size - r.offset, server::tail_read_limit));
  const auto read = platform::read_file_range(path, r.offset, want);
  if (read.error != 0) return r;
  // Moves by the bytes received, not by `want`, so a short read leaves the rest for the next scan.
  r.offset += read.bytes.size();
  for (const auto& line : server::take_lines(r.partial_line, read.bytes)) {
    if (line.empty()) continue;
    if (auto turn = ended_turn(id, line)) r.ended.push_back(std::move(*turn));
  }
  return r;
}

}  // namespace

bool safe_session_id(std::string_view id) {
  return !id.empty() && id.size() <= max_id_bytes && id.find("..") == std::string_view::npos &&
         id.find('/') == std::string_view::npos && id.find('\\') == std::string_view::npos &&
         id != "auth.json";
}

std::string ts_token(std::string_view event_time) {
  std::string out;
  for (const char c : event_time) {
    // The limit counts kept characters only; dropped ones, such as spaces and line breaks, use up
    // none of it. "10:00 AM" becomes "10:00AM".
    if (out.size() == max_ts_chars) break;
    if (text::is_ascii_alnum(c) || c == '+' || c == '-' || c == '.' || c == ':') out += c;
  }
  return out;
}

std::string encoded_cwd(std::string_view cwd) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : cwd) {
    if (text::is_ascii_alnum(c) || kept_in_folder_names.find(c) != std::string_view::npos) {
      out += c;
    } else {
      // Bytes above 0x7F can be negative as char and would index outside `hex`. "/a b" becomes
      // "%2Fa%20b", and each byte of a UTF-8 character is escaped by itself.
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0x0F];
    }
  }
  return out;
}

std::filesystem::path events_path(const std::filesystem::path& home, std::string_view cwd,
                                  std::string_view id) {
  return home / ".grok" / "sessions" / encoded_cwd(cwd) / std::string(id) / "events.jsonl";
}

std::vector<ScanResult> scan_sessions(const std::filesystem::path& home,
                                      const std::vector<std::string>& busy_ids,
                                      const std::vector<GrokSessionRecord>& records) {
  std::vector<ScanResult> results;
  for (const auto& id : busy_ids) {
    if (!safe_session_id(id)) continue;
    const auto record = std::find_if(records.begin(), records.end(),
                                     [&](const GrokSessionRecord& r) { return r.session_id == id; });
    results.push_back(scan_one(home, id, record == records.end() ? nullptr : &*record));
  }
  return results;
}

void add_record(std::vector<GrokSessionRecord>& records, GrokSessionRecord record) {
  // Keeps the newest max_records - 1 entries to leave room for one: a list of 32 loses 1, a list
  // of 35 loses 4. Age is the order of adding; updating a record does not move it.
  if (records.size() >= max_records) records.erase(records.begin(), records.end() - (max_records - 1));
  records.push_back(std::move(record));
}

void merge_results(std::vector<GrokSessionRecord>& records, const std::vector<ScanResult>& results) {
  for (const auto& r : results) {
    const auto found = std::find_if(records.begin(), records.end(), [&](const GrokSessionRecord& record) {
      return record.session_id == r.session_id;
    });
    if (found != records.end()) {
      found->offset = r.offset;
      found->seen = r.seen;
      found->partial_line = r.partial_line;
      // An empty cwd means this scan did not find one, so it must not erase a known one.
      if (!r.cwd.empty()) found->cwd = r.cwd;
    } else if (!r.cwd.empty()) {
      // Without a cwd no log was read and there is no progress to keep; the next scan looks the
      // session up afresh.
      add_record(records, GrokSessionRecord{r.session_id, r.cwd, r.partial_line, r.offset, r.seen});
    }
  }
}

}  // namespace tamboa::grok_cancel
