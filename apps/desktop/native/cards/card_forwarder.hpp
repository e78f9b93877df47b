#pragma once
// The card lists the bridge publishes, carried to the application state and
// to the Dorvel pages as `permissions`, and the page's two card commands.
#include <string>
#include <vector>

#include "bridge/server/card.hpp"
#include <nlohmann/json.hpp>
#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::app {
struct Road;
}

namespace tamboa::cards {

// "card shown ..." for the new list's cards that the previous list lacks,
// then "card removed ..." for the previous list's cards that the new one
// lacks, each with its id, agent label and kind as log tokens.
std::vector<std::string> card_list_lines(const std::vector<Card>& previous, const std::vector<Card>& next);

// Runs until the card channel closes; a lag is skipped.
runtime::Task<void> forward_cards(app::Road& road, runtime::Listener<std::vector<Card>> receiver);

// One list as the forwarder handles it: stored, logged, time-stamped, the
// day opened, and emitted through `dorvel` when that window exists and
// `to_page` holds (false for a list a newer one already follows).
runtime::Task<void> forward_card_list(app::Road& road, std::vector<Card> next, bool to_page = true);

// The stored list in its JSON form; an empty array before the first list.
runtime::Task<nlohmann::json> current_cards(app::Road& road);

// The first report of an id writes the "paint" timing line and keeps the
// choices the page offers on it; an empty id, and every later report,
// changes nothing.
void mark_card_painted(app::Road& road, const std::string& id, std::vector<std::string> offered);

}  // namespace tamboa::cards
