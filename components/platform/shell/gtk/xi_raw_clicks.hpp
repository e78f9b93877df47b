#pragma once
// Left presses anywhere on the screen as XInput 2.2 raw button events on a
// connection of its own, so a click that begins and ends between two
// pointer polls is still seen; and, on the same connection, the screen's
// activity (raw buttons, keys and, when asked, motion; top-level windows
// and root properties changing), so a poll can rest while nothing
// happens. Without XInput 2 it sees nothing.
#include <functional>
#include <memory>
#include <string>

namespace tamboa::shell::gtk {

class RawClicks {
 public:
  explicit RawClicks(const std::string& display);
  ~RawClicks();
  RawClicks(const RawClicks&) = delete;
  RawClicks& operator=(const RawClicks&) = delete;

  // Whether a left press came since the last call; never waits.
  bool left_pressed();

  // Main thread: `handler` runs on the main loop whenever events come, told
  // whether they were pointer motion only; false without a connection.
  bool watch(std::function<void(bool moved_only)> handler);
  void watch_motion(bool on);

 private:
  struct Connection;
  enum class Came { nothing, motion, other };
  // Takes every queued event.
  Came drain();
  // Drains and tells the handler.
  void report();
  std::unique_ptr<Connection> connection_;
};

}  // namespace tamboa::shell::gtk
