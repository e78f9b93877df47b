#pragma once
// A waiting request as the page shows it, and its fixed JSON form: the one
// the desktop forwards to the page as the card list.
#include "adapters/card_question.hpp"
#include "bridge/diff/edit_preview.hpp"  // CardDiffLine

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa {

struct Card {
  std::string id;
  std::string agent_label;
  std::string title;
  std::string detail;
  std::uint32_t index = 0;
  std::uint32_t total = 0;
  std::string kind;
  std::string prompt;
  std::vector<CardOption> options;
  bool safety = false;
  std::vector<CardDiffLine> diff;
  std::vector<CardQuestion> questions;
  std::string plan;
  bool practice = false;
  std::string agent;
  std::string text;
  bool can_answer = false;
  std::string jump_target;
  std::string project;
  // The whole command of a run card, cut after 4 KiB with a mark that
  // says how many characters were left out; empty for other cards.
  std::string command;
  // What an always-allow rule made from this card holds for; never sent to
  // the page.
  std::string rule_digest;
};

namespace cards {

// One compact object; keys in the card's fixed order, empty optional
// members left out.
std::string serialize_card(const Card& card);

// A run card's command as its code box shows it: whole up to 4096 bytes
// (whole characters), then a line "… N more characters" for the N left out.
std::string shown_command(std::string_view command);

// A JSON array of {label, description} objects.
std::string serialize_options(const std::vector<CardOption>& options);

// The whole card list as one JSON array, in list order.
std::string serialize_cards(const std::vector<Card>& cards);

}  // namespace cards

}  // namespace tamboa
