#pragma once
// Background tasks that a stop event says are still going.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tamboa::live {

struct SessionBackgroundItem {
  std::string label;
  std::optional<std::uint64_t> started_at;
  bool scheduled = false;

  bool operator==(const SessionBackgroundItem&) const = default;
};

struct SessionBackground {
  std::uint32_t count = 0;
  // None when the stop event gave no item list.
  std::optional<std::vector<SessionBackgroundItem>> items;
  bool uncounted = false;

  bool operator==(const SessionBackground&) const = default;
};

}  // namespace tamboa::live
