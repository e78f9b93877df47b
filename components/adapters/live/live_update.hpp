#pragma once
// What one hook payload does to the session list.
#include "adapters/live/live_event.hpp"

#include <string>
#include <variant>

namespace tamboa::live {

namespace update {
// The payload changes nothing.
struct Nothing {
  friend bool operator==(const Nothing&, const Nothing&) = default;
};
// The session ended: every row with this id leaves the list.
struct End {
  std::string id;
  friend bool operator==(const End&, const End&) = default;
};
// The user answered a waiting request; only the bridge builds this one.
struct Answered {
  std::string id;
  friend bool operator==(const Answered&, const Answered&) = default;
};
}  // namespace update

using LiveUpdate = std::variant<update::Nothing, LiveEvent, update::End, update::Answered>;

}  // namespace tamboa::live
