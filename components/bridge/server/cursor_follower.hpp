#pragma once
// The Cursor transcript follower: once a period it reads what Cursor
// appended to every followed transcript and publishes the events the new
// lines give; the end of a turn ends the following. The command route adds
// and removes the follow requests.
#include <memory>
#include <vector>

#include "adapters/live/live_event.hpp"
#include "bridge/server/watch_records.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::server {
struct BridgeState;
}

namespace tamboa::cursor_transcript {

struct FollowRead {
  TranscriptFollow request;  // with its new offset and pending bytes
  std::vector<live::LiveEvent> events;
  bool ended = false;  // a line ended the turn: the request goes
};

// One request for one tick: file work only, for the blocking pool. A file
// that cannot be read, or is a folder or a link, leaves it unchanged; a
// file shorter than the offset restarts at its new end.
FollowRead read_follow(TranscriptFollow request);

// The list after a tick: each request still as it was read (`before[i]`)
// takes the state of `reads[i]`, or leaves when its read ended the turn;
// requests the route added, repointed or removed meanwhile stay as the
// route left them.
std::vector<TranscriptFollow> merge_follows(std::vector<TranscriptFollow> current,
                                            const std::vector<TranscriptFollow>& before,
                                            const std::vector<FollowRead>& reads);

// One tick: the list is copied and swapped back under its lock, the files
// are read on the blocking pool in between, then the events are published
// in order.
runtime::Task<void> follow_tick(server::BridgeState& bridge);

// The follower task: a tick at once, then one per period, missed ticks
// made up at once. Ends only when the bridge is gone.
runtime::Task<void> follow_transcript(std::weak_ptr<server::BridgeState> bridge);

}  // namespace tamboa::cursor_transcript
