/*
 * Holds the look-up tables shared by the card forwarder, the page's reports and the answer path,
 * and tells one listener when the front card may have changed. Each table has its own mutex, and
 * no method here holds two at once. An answered card's first-seen entry is taken out through
 * `record_answered`, which passes the stored time on.
 */
#include "desktop/native/cards/card_tables.hpp"

#include <algorithm>

#include "desktop/native/cards/road.hpp"

namespace tamboa::cards {

void CardTables::note_first_seen(const std::string& id, std::uint64_t unix_seconds) {
  std::lock_guard held(first_seen_mutex_);
  first_seen_.try_emplace(id, unix_seconds);
}

std::optional<std::uint64_t> CardTables::first_seen_at(std::string_view id) const {
  std::lock_guard held(first_seen_mutex_);
  const auto found = first_seen_.find(id);
  if (found == first_seen_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::uint64_t> CardTables::take_first_seen(std::string_view id) {
  std::lock_guard held(first_seen_mutex_);
  const auto found = first_seen_.find(id);
  if (found == first_seen_.end()) return std::nullopt;
  const auto at = found->second;
  first_seen_.erase(found);
  return at;
}

// The caller must hold `painted_mutex_` and keep holding it while using the pointer, since adding
// a card can move the vector's elements.
const CardTables::PaintedCard* CardTables::find_painted(std::string_view id) const {
  const auto found =
      std::find_if(painted_.begin(), painted_.end(), [&](const PaintedCard& c) { return c.id == id; });
  return found == painted_.end() ? nullptr : &*found;
}

bool CardTables::note_painted(const std::string& id, std::vector<std::string> offered,
                              std::chrono::steady_clock::time_point now) {
  std::lock_guard held(painted_mutex_);
  if (find_painted(id) != nullptr) return false;
  painted_.push_back({id, std::move(offered), now});
  return true;
}

bool CardTables::shown_for(std::string_view id, std::chrono::milliseconds least,
                           std::chrono::steady_clock::time_point now) const {
  std::lock_guard held(painted_mutex_);
  const PaintedCard* card = find_painted(id);
  // Exactly `least` is enough: painted at 1000 ms with `least` 500, a card fails at 1400 and
  // passes at 1500.
  return card != nullptr && now - card->at >= least;
}

bool CardTables::is_painted(std::string_view id) const {
  std::lock_guard held(painted_mutex_);
  return find_painted(id) != nullptr;
}

bool CardTables::page_offers(std::string_view id, std::string_view choice) const {
  std::lock_guard held(painted_mutex_);
  const PaintedCard* card = find_painted(id);
  return card != nullptr &&
         std::find(card->offered.begin(), card->offered.end(), choice) != card->offered.end();
}

void CardTables::set_front_listener(std::function<void()> listener) {
  std::lock_guard held(listener_mutex_);
  front_listener_ = std::move(listener);
}

void CardTables::notify_front_changed() const {
  // Copied under the lock and called after it is released, so a listener may itself notify or set
  // another listener without locking a mutex its thread already holds.
  std::function<void()> listener;
  {
    std::lock_guard held(listener_mutex_);
    listener = front_listener_;
  }
  if (listener) listener();
}

}  // namespace tamboa::cards

namespace tamboa::pet {

void record_answered(app::Road& road, const std::string& id) {
  // Looking up and erasing happen under one lock, so two calls for the same entry cannot both
  // report it.
  const auto at = road.cards.take_first_seen(id);
  if (!at) return;
  if (road.seams.queue_answered) road.seams.queue_answered(id, *at);
}

}  // namespace tamboa::pet
