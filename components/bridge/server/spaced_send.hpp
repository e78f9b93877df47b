#pragma once
// How a changed list (the sessions, the cards) reaches its channel: at
// most one send a gap, always of the newest list. A change within the gap
// after the last send waits for the gap's end, and the changes meanwhile
// go out with it, so a burst of hook events costs one list a gap, not one
// an event, and the last change's list always goes out.
#include <chrono>

namespace tamboa::runtime {
class AsyncLock;
}

namespace tamboa::server {

struct BridgeState;

// Under its list's lock, like the list.
struct SpacedSend {
  bool due = false;  // a send of the newest list is on its way
  std::chrono::steady_clock::time_point sent_at{};
};

// One list's way out: its pacing, its lock, its gap and what builds and
// sends it (called under the lock).
struct SpacedList {
  SpacedSend BridgeState::*pace;
  runtime::AsyncLock BridgeState::*lock;
  std::chrono::milliseconds gap;
  void (*send)(BridgeState&);
  // Past the gap the list goes at once; otherwise (or always, when
  // set) it goes once the lock is let go, with the changes made before.
  bool after_unlock = false;
};

// Under the list's lock, right after the list changed.
void send_spaced(BridgeState& bridge, const SpacedList& list);

}  // namespace tamboa::server
