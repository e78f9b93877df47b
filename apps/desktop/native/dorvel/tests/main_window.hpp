#pragma once
// The main Dorvel window as the program makes it (a 328 × 40 popup), in the
// fake window shell the Dorvel tests run over; false when it could not be made.
#include "platform/shell/fake/fake_window_shell.hpp"

namespace tamboa::place::testing_window {

inline bool make_main_dorvel(shell::FakeWindowShell& windows) {
  shell::WindowRecord r;
  r.label = "dorvel";
  r.width = 328;
  r.height = 40;
  r.popup = true;
  return !windows.create_window(r);
}

}  // namespace tamboa::place::testing_window
