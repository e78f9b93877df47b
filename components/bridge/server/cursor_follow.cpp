/*
 * Keeps the bridge's list of followed Cursor transcripts in step with incoming hooks. A session
 * end removes the session's entry; another event goes through a chain of lookups (home folder,
 * transcript, its length, session key), and the first that gives nothing ends the step with the
 * list untouched. The list is changed under cursor_follows_lock, and an entry is added only when
 * the session has none.
 */
#include "bridge/server/cursor_follow.hpp"

#include <cstdlib>
#include <system_error>

#include <nlohmann/json.hpp>

#include "adapters/cursor_transcript/transcript_find.hpp"
#include "adapters/live/payload_fields.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/hook_events.hpp"
#include "platform/file_range.hpp"

namespace tamboa::server {
namespace {

std::optional<std::string> env_value(const char* name, bool non_empty) {
  const char* value = std::getenv(name);
  if (value == nullptr || (non_empty && *value == '\0')) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::filesystem::path> find_followed_transcript(const std::filesystem::path& home,
                                                              const json_text::Json& payload) {
  return cursor_transcript::find_cursor_transcript(home, payload);
}

std::optional<std::filesystem::path> cursor_home() {
  if (auto home = env_value("TAM_BOA_CURSOR_HOME", true)) return std::filesystem::path(*home);
  // From here on an empty value counts as set: an empty USERPROFILE gives an empty path and HOME
  // is not tried.
  if (auto home = env_value("USERPROFILE", false)) return std::filesystem::path(*home);
  if (auto home = env_value("HOME", false)) return std::filesystem::path(*home);
  return std::nullopt;
}

std::optional<std::uint64_t> transcript_start(const std::filesystem::path& transcript) {
  return platform::regular_file_size(transcript.string());
}

runtime::Task<void> follow_transcript_from(BridgeState& bridge, std::string session, std::filesystem::path transcript,
                                           std::uint64_t start) {
  auto held = co_await bridge.cursor_follows_lock.lock();
  for (auto& follow : bridge.cursor_follows) {
    if (follow.session != session) continue;
    // The same path keeps its stored offset and ignores `start`: with offset 400 and a file now
    // 900 bytes long, taking `start` would skip 500 bytes the follower has yet to read.
    if (follow.path != transcript) {
      follow.path = std::move(transcript);
      // Pending bytes come from the old file and must not be joined to text of the new one.
      follow.pending.clear();
      follow.offset = start;
    }
    co_return;
  }
  bridge.cursor_follows.push_back({std::move(transcript), "", start, std::move(session)});
}

runtime::Task<void> stop_following(BridgeState& bridge, std::string session) {
  auto held = co_await bridge.cursor_follows_lock.lock();
  std::erase_if(bridge.cursor_follows, [&](const TranscriptFollow& follow) { return follow.session == session; });
}

runtime::Task<void> cursor_follow_step(BridgeState& bridge, const json_text::Json& payload) {
  const std::string event = live::first_field(payload, live::keys::event_name).value_or("");
  if (is_session_end(event)) {
    std::string session = live::session_key("cursor", payload);
    co_await stop_following(bridge, std::move(session));
    co_return;
  }
  const auto home = cursor_home();
  if (!home) co_return;
  auto transcript = find_followed_transcript(*home, payload);
  if (!transcript) co_return;
  const auto start = transcript_start(*transcript);
  if (!start) co_return;
  std::string session = live::session_key("cursor", payload);
  // Entries are told apart by session alone, so payloads without a key would all share one.
  if (session.empty()) co_return;
  co_await follow_transcript_from(bridge, std::move(session), std::move(*transcript), *start);
}

}  // namespace tamboa::server
