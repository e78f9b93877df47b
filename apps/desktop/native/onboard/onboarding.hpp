#pragma once
// What the onboarding commands reach the rest of the program through: the
// desktop card list, the blocking pool and the window seams the
// application fills. Made once by the application run; tests make their
// own. A seam left empty does nothing.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/server/card.hpp"
#include "platform/runtime/slot.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::onboard {

struct OnboardSeams {
  // Marks the Dorvel window revealed, then starts the main experience, or
  // when it runs already places and shows the Dorvel window again.
  // Any thread; the window work is done on the main thread.
  std::function<void()> show_dorvel;
  // The event with its JSON payload to every Dorvel window.
  std::function<void(std::string_view event, const std::string& payload)> to_dorvel_windows;
  // The event to the main Dorvel window, when it exists.
  std::function<void(std::string_view event, const std::string& payload)> to_dorvel;
  // Starts the main experience and hides the onboarding window, no longer
  // waiting to be shown. Any thread.
  std::function<void()> finish_windows;
};

struct Onboarding {
  runtime::Slot<std::vector<Card>>& cards;
  runtime::Executor blocking;
  OnboardSeams seams{};
};

}  // namespace tamboa::onboard
