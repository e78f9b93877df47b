/*
 * Keeps three process-wide holders for cards: when an id was first seen, which ids are painted and
 * with which choices, and the listener for front changes. Each has its own mutex and is created on
 * first use. No function here holds two of the locks at once, so they need no order.
 * record_answered takes an id's first-seen time out and passes both to the road's queue_answered
 * seam.
 */
#include "desktop/native/app/road/card_tables.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "desktop/native/app/road/road.hpp"

namespace tamboa::cards {
namespace {

// Never destroyed: tasks may still answer cards while statics go away.
struct FirstSeen {
  std::mutex mutex;
  // std::less<> lets find take a string_view without building a string.
  std::map<std::string, std::uint64_t, std::less<>> at;
};
FirstSeen& FIRST_SEEN() {
  static auto* table = new FirstSeen();
  return *table;
}

struct PaintedCard {
  std::string id;
  std::vector<std::string> offered;
};
struct Painted {
  std::mutex mutex;
  std::vector<PaintedCard> cards;
  // The caller must hold the mutex and drop the pointer before releasing it: a later push_back may
  // move the cards.
  const PaintedCard* find(std::string_view id) const {
    const auto found =
        std::find_if(cards.begin(), cards.end(), [&](const PaintedCard& c) { return c.id == id; });
    return found == cards.end() ? nullptr : &*found;
  }
};
Painted& PAINTED_IDS() {
  static auto* list = new Painted();
  return *list;
}

struct FrontListener {
  std::mutex mutex;
  std::function<void()> listener;
};
FrontListener& FRONT_LISTENER() {
  static auto* holder = new FrontListener();
  return *holder;
}

}  // namespace

// The first time stays: noting an id at 100 and again at 200 leaves 100.
void note_first_seen(const std::string& id, std::uint64_t unix_seconds) {
  auto& table = FIRST_SEEN();
  std::lock_guard held(table.mutex);
  table.at.try_emplace(id, unix_seconds);
}

std::optional<std::uint64_t> first_seen_at(std::string_view id) {
  auto& table = FIRST_SEEN();
  std::lock_guard held(table.mutex);
  const auto found = table.at.find(id);
  if (found == table.at.end()) return std::nullopt;
  return found->second;
}

// Found and erased under one lock, so of two callers with the same id only one gets the time.
std::optional<std::uint64_t> take_first_seen(std::string_view id) {
  auto& table = FIRST_SEEN();
  std::lock_guard held(table.mutex);
  const auto found = table.at.find(id);
  if (found == table.at.end()) return std::nullopt;
  const auto at = found->second;
  table.at.erase(found);
  return at;
}

// False for an id already painted; its first list of choices then stays and the new one is
// dropped.
bool note_painted(const std::string& id, std::vector<std::string> offered) {
  auto& list = PAINTED_IDS();
  std::lock_guard held(list.mutex);
  if (list.find(id) != nullptr) return false;
  list.cards.push_back({id, std::move(offered)});
  return true;
}

bool is_painted(std::string_view id) {
  auto& list = PAINTED_IDS();
  std::lock_guard held(list.mutex);
  return list.find(id) != nullptr;
}

// False for an unpainted card as well as for a choice outside its list, so a card painted with an
// empty list offers nothing.
bool page_offers(std::string_view id, std::string_view choice) {
  auto& list = PAINTED_IDS();
  std::lock_guard held(list.mutex);
  const PaintedCard* card = list.find(id);
  return card != nullptr &&
         std::find(card->offered.begin(), card->offered.end(), choice) != card->offered.end();
}

void set_front_listener(std::function<void()> listener) {
  auto& holder = FRONT_LISTENER();
  std::lock_guard held(holder.mutex);
  holder.listener = std::move(listener);
}

void notify_front_changed() {
  // Copied out and called after the lock is released, so the listener may itself call
  // set_front_listener without a deadlock.
  std::function<void()> listener;
  {
    auto& holder = FRONT_LISTENER();
    std::lock_guard held(holder.mutex);
    listener = holder.listener;
  }
  if (listener) listener();
}

}  // namespace tamboa::cards

namespace tamboa::pet {

void record_answered(const app::Road& road, const std::string& id) {
  // Taking the entry makes the report one-time: a second answer to the same id finds nothing. The
  // entry is used up even when an empty id, a time of 0 or an unset seam stops the report.
  const auto at = cards::take_first_seen(id);
  if (!at || id.empty() || *at == 0) return;
  if (road.seams.queue_answered) road.seams.queue_answered(id, *at);
}

}  // namespace tamboa::pet
