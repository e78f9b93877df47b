#pragma once
// The question part of a card: what the event model reads out of a
// question tool call and the bridge shows on the card.
#include <string>
#include <vector>

namespace tamboa {

struct CardOption {
  std::string label;
  std::string description;
  bool operator==(const CardOption&) const = default;
};

struct CardQuestion {
  std::string prompt;
  std::vector<CardOption> options;
  bool operator==(const CardQuestion&) const = default;
};

}  // namespace tamboa
