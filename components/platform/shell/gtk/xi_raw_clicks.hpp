#pragma once
// Left presses anywhere on the screen as XInput 2.2 raw button events on a
// connection of its own, so a click that begins and ends between two
// pointer polls is still seen. Without XInput 2 it sees nothing.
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

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace tamboa::shell::gtk
