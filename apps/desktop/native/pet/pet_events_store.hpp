#pragma once
// pet-events.json: the events waiting for the account service, the last
// day a day_open was queued, and the ids the service already took. Read
// leniently, written compact with its keys in alphabetical order.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::pet_events {

inline constexpr const char* EVENTS_FILE = "pet-events.json";
inline constexpr std::size_t queue_cap = 200;
inline constexpr std::size_t sent_cap = 200;

struct PetEventsStore {
  // Oldest first. Elements another writer left stay as they are, whatever
  // JSON they are.
  std::vector<nlohmann::ordered_json> events;
  std::string last_day;
  std::vector<std::string> sent;  // oldest first
};

// The store a text holds; none when it is not JSON or not an object. A
// member of the wrong kind reads as empty; `sent` keeps only its texts.
std::optional<PetEventsStore> parse_store(std::string_view text);

// {"events","lastDay","sent"}, compact.
std::string store_json(const PetEventsStore& store);

// The id of a queued element: its "id" when it is an object with a text
// one; none otherwise.
std::optional<std::string> event_id(const nlohmann::ordered_json& event);

// Appends the event unless it has no text id, or that id was sent or is
// queued already; past queue_cap the oldest event goes. True when it was
// appended.
bool queue_event(PetEventsStore& store, nlohmann::ordered_json event);

// Adds the id to `sent` unless it is there; past sent_cap the oldest goes.
void mark_sent(PetEventsStore& store, const std::string& id);

// The store in the folder; the empty store when the file is missing or
// cannot be read or parsed.
PetEventsStore load_store(const std::filesystem::path& config);

// Under the file's lock: reads the store, lets `change` alter it and, when
// it says so, replaces the file whole with one rename. A file that does not
// parse is moved aside to "pet-events.json.bad" (logged) before a new one
// is written. False when nothing was written. A look that changes nothing
// (`make_folder` false) never makes the folder.
bool update_store(const std::filesystem::path& config, const std::function<bool(PetEventsStore&)>& change,
                  bool make_folder = true);

}  // namespace tamboa::pet_events
