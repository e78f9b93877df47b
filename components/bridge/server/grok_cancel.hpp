#pragma once
// The file side of the Grok session-file watcher: for each busy Grok
// session, read what Grok appended to the session's own event log and find
// the turns that ended by interruption or cancellation. Reads files only.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/server/watch_records.hpp"

namespace tamboa::grok_cancel {

// The most records the bridge keeps; the oldest goes first.
inline constexpr std::size_t max_records = 32;

struct EndedTurn {
  std::string session_id;
  std::string event_time;  // the line's "ts", empty when it has none
};

struct ScanResult {
  std::string session_id;
  std::string cwd;  // as found; empty when still unknown
  std::string partial_line;
  std::uint64_t offset = 0;
  bool seen = false;
  std::vector<EndedTurn> ended;
};

// 1 to 80 bytes, no "..", "/" or "\", not "auth.json": only such ids are
// used in paths.
bool safe_session_id(std::string_view id);

// The event time for a log line: ASCII letters, digits and + - . : only,
// at most 40 of them.
std::string ts_token(std::string_view event_time);

// The session folder's name for a working folder, encodeURIComponent-style.
std::string encoded_cwd(std::string_view cwd);

// <home>/.grok/sessions/<encoded cwd>/<id>/events.jsonl
std::filesystem::path events_path(const std::filesystem::path& home, std::string_view cwd,
                                  std::string_view id);

// One result per busy id that is safe, in order, starting from the id's
// record when `records` holds one.
std::vector<ScanResult> scan_sessions(const std::filesystem::path& home,
                                      const std::vector<std::string>& busy_ids,
                                      const std::vector<GrokSessionRecord>& records);

// Adds a record, first dropping the oldest when the list is full.
void add_record(std::vector<GrokSessionRecord>& records, GrokSessionRecord record);

// Merges scan results into the records, in result order.
void merge_results(std::vector<GrokSessionRecord>& records, const std::vector<ScanResult>& results);

}  // namespace tamboa::grok_cancel
