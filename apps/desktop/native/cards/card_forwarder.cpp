#include "desktop/native/cards/card_forwarder.hpp"

#include "platform/json_text.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "adapters/live/text_shapers.hpp"
#include "bridge/diag/config_dir.hpp"
#include "bridge/diag/log_writer.hpp"
#include "bridge/server/hook_logs.hpp"
#include "desktop/native/cards/card_tables.hpp"
#include "desktop/native/cards/road.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/settings/always_allowed_rows.hpp"

namespace tamboa::cards {
namespace {

// The ids of a list, sorted to be looked up once a card: a thousand
// waiting cards make lists of a thousand cards each. One array, not a node
// per id, so a list compared leaves no scattered small blocks behind.
class SortedIds {
 public:
  explicit SortedIds(const std::vector<Card>& list) {
    ids_.reserve(list.size());
    for (const auto& card : list) ids_.emplace_back(card.id);
    std::sort(ids_.begin(), ids_.end());
  }
  bool contains(std::string_view id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }

 private:
  std::vector<std::string_view> ids_;
};

std::string card_line(std::string_view what, const Card& card) {
  return "card " + std::string(what) + " id=" + live::log_token(card.id) + " agent=" + live::log_token(card.agent_label) +
         " kind=" + live::log_token(card.kind);
}

bool is_practice(const Card& card) { return card.practice || card.id.starts_with("practice"); }

}  // namespace

std::vector<std::string> card_list_lines(const std::vector<Card>& previous, const std::vector<Card>& next) {
  std::vector<std::string> lines;
  const SortedIds was(previous);
  const SortedIds now(next);
  for (const auto& card : next) {
    if (!was.contains(card.id)) lines.push_back(card_line("shown", card));
  }
  for (const auto& card : previous) {
    if (!now.contains(card.id)) lines.push_back(card_line("removed", card));
  }
  return lines;
}

runtime::Task<void> forward_card_list(app::Road& road, std::vector<Card> next, bool to_page) {
  // The page's text and the log lines are made from the list first, so the
  // list itself is moved into the store, never copied: with a thousand
  // cards waiting each list is about a megabyte.
  const bool to_window = to_page && app::window_exists(road, app_config::window_label::dorvel);
  const std::string page_text = to_window ? serialize_cards(next) : std::string();
  const auto now = always_allowed::unix_now();
  for (const auto& card : next) {
    if (!card.id.empty() && !is_practice(card)) road.cards.note_first_seen(card.id, now);
  }
  std::vector<std::string> lines;
  {
    auto stored = co_await road.card_list.lock();
    lines = card_list_lines(*stored, next);
    *stored = std::move(next);
  }
  road.cards.notify_front_changed();
  for (const auto& line : lines) diag::append_log(diag::LogFile::dorvel, line);
  if (const auto folder = diag::config_dir(); folder && road.seams.record_day_open) road.seams.record_day_open(*folder);
  if (to_window) (void)app::emit_through(road, app_config::window_label::dorvel, "permissions", page_text);
}

runtime::Task<void> forward_cards(app::Road& road, runtime::Listener<std::vector<Card>> receiver) {
  for (;;) {
    auto got = co_await receiver.receive();
    if (std::holds_alternative<runtime::Closed>(got)) co_return;
    auto* list = std::get_if<0>(&got);
    if (!list) continue;  // lagged: the next list is compared with the stored one
    std::vector<Card> newest = std::move(*list);
    // Lists already queued behind this one are each stored and logged, but
    // only the newest goes to the page: a burst of a thousand cards would
    // otherwise send it a thousand lists of up to a thousand cards.
    bool closed = false;
    while (auto more = receiver.try_receive()) {
      if (std::holds_alternative<runtime::Closed>(*more)) {
        closed = true;
        break;
      }
      auto* queued = std::get_if<0>(&*more);
      if (!queued) continue;
      auto passing = forward_card_list(road, std::exchange(newest, std::move(*queued)), false);
      co_await std::move(passing);
    }
    auto forwarding = forward_card_list(road, std::move(newest));
    co_await std::move(forwarding);
    if (closed) co_return;
  }
}

runtime::Task<nlohmann::json> current_cards(app::Road& road) {
  std::vector<Card> copy;
  {
    auto stored = co_await road.card_list.lock();
    copy = *stored;
  }
  co_return json_text::parse(serialize_cards(copy)).value_or(nlohmann::json::array());
}

void mark_card_painted(app::Road& road, const std::string& id, std::vector<std::string> offered) {
  if (id.empty()) return;
  if (road.cards.note_painted(id, std::move(offered))) {
    server::timing_log("paint", id);
    road.cards.notify_front_changed();
  }
}

}  // namespace tamboa::cards
