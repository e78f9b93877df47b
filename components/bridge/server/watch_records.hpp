#pragma once
// What the bridge keeps for the two watchers between their scans. The
// records are filled and read by the Grok session-file watcher and the
// Cursor transcript follower; the bridge only holds them.
#include <cstdint>
#include <filesystem>
#include <string>

namespace tamboa {

// A Grok session whose own event log the session-file watcher follows.
struct GrokSessionRecord {
  std::string session_id;
  std::string cwd;
  std::string partial_line;  // after the last line feed read so far
  std::uint64_t offset = 0;  // bytes of the event log read
  bool seen = false;         // the event log has been looked at once
};

// A Cursor transcript the follower reads, one per session.
struct TranscriptFollow {
  std::filesystem::path path;
  std::string pending;  // the end of the last read that had no line feed yet
  std::uint64_t offset = 0;
  std::string session;
};

}  // namespace tamboa
