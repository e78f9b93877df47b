#pragma once
// What the relay keeps for the whole run and shares between threads: the
// switch, the stop request, whether a worker and a live connection exist,
// the time of the last relayed fact, and a duplicate of the live socket so
// another thread can end a blocked read. The flags are lone atomics (no
// change needs two of them together); the socket slot has its own small
// lock, never held across a blocking call.
#include "desktop/native/relay/relay_origin.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace tamboa::relay {

// A duplicate descriptor of the live connection's socket; -1 when none.
class SocketSlot {
 public:
  SocketSlot() = default;
  SocketSlot(const SocketSlot&) = delete;
  SocketSlot& operator=(const SocketSlot&) = delete;
  ~SocketSlot() { shut(); }

  // Keeps `fd` (already a duplicate), closing any held first.
  void store(int fd);
  // Shuts the held connection down both ways and closes the duplicate, so
  // a read or write blocked on it fails at once; leaves the slot empty.
  void shut();
  bool holds() const;

 private:
  mutable std::mutex mutex_;
  int fd_ = -1;
};

struct RelayState {
  std::atomic<bool> enabled{false};    // the relay switch
  std::atomic<bool> stop{false};       // the worker is asked to end
  std::atomic<bool> running{false};    // a worker thread exists
  std::atomic<bool> connected{false};  // a session is past its upgrade
  std::atomic<std::uint64_t> last_event_at{0};  // `at` of the last fact handed on; 0 none
  SocketSlot socket;
};

// Ends the live connection held in the slot, if any (see SocketSlot::shut).
void close_socket(RelayState& state);

}  // namespace tamboa::relay
