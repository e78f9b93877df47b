#pragma once
// The card forwarder's tables: when each real card was first seen (the
// pet's answer record takes entries out), which ids the page has reported
// painted, and the listener that follows the front card. Each behind its
// own lock, held for one look-up; one record per road.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::app {
struct Road;
}

namespace tamboa::cards {

class CardTables {
 public:
  // Adds the id with the time unless it has an entry; an entry keeps its time.
  void note_first_seen(const std::string& id, std::uint64_t unix_seconds);

  // The stored time of the id, without taking it out.
  std::optional<std::uint64_t> first_seen_at(std::string_view id) const;

  // Takes the id's entry out of the table; its time when there was one.
  std::optional<std::uint64_t> take_first_seen(std::string_view id);

  // Adds the id to the painted list with the choices the page offers on it
  // ("allow", "allow_session", "deny": the card's buttons); false when it
  // was listed already, and then the first list of choices stays.
  // The time of the report is kept: `now`, the steady clock's.
  bool note_painted(const std::string& id, std::vector<std::string> offered,
                    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

  // Whether the page has reported the id painted.
  bool is_painted(std::string_view id) const;

  // Whether the page painted the id with a button for the choice: the page
  // alone decides which buttons a card shows, so what it offers is the fact.
  bool page_offers(std::string_view id, std::string_view choice) const;

  // Whether the page reported the id painted at least `least` before `now`:
  // a card counts as read only once it has been on screen that long.
  bool shown_for(std::string_view id, std::chrono::milliseconds least,
                 std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) const;

  // Called (on whatever thread made the change) after a new card list was
  // stored or a card was first painted; the global shortcuts follow the
  // front card through it. One listener; setting another replaces it.
  void set_front_listener(std::function<void()> listener);
  void notify_front_changed() const;

 private:
  struct PaintedCard {
    std::string id;
    std::vector<std::string> offered;
    std::chrono::steady_clock::time_point at;
  };
  const PaintedCard* find_painted(std::string_view id) const;

  mutable std::mutex first_seen_mutex_;
  std::map<std::string, std::uint64_t, std::less<>> first_seen_;
  mutable std::mutex painted_mutex_;
  std::vector<PaintedCard> painted_;
  mutable std::mutex listener_mutex_;
  std::function<void()> front_listener_;
};

}  // namespace tamboa::cards

namespace tamboa::pet {

// The card was answered: its first-seen entry leaves the table, and only
// when there was one the pet's answer recorder hears of it (which queues
// nothing for an empty id or a time of 0, and starts the sender). Never
// fails to the caller.
void record_answered(app::Road& road, const std::string& id);

}  // namespace tamboa::pet
