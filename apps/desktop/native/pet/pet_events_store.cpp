/*
 * Keeps the event queue in one JSON file and applies the rules for what may enter it. Reads and
 * writes both go through update_store, which locks, parses, runs the caller's change on a copy in
 * memory and writes it back if asked. The functions that take a PetEventsStore work on memory
 * alone, so they are meant to be called inside such a change. An id moves from `events` to `sent`,
 * and queue_event checks both lists.
 */
#include "desktop/native/pet/pet_events_store.hpp"

#include "account/pet/file_lock.hpp"
#include "bridge/diag/config_dir.hpp"
#include "bridge/diag/log_writer.hpp"
#include "platform/files.hpp"

#include <algorithm>

namespace tamboa::pet_events {
namespace {

using OJson = nlohmann::ordered_json;

std::string compact_dump(const OJson& value) {
  return value.dump(-1, ' ', false, OJson::error_handler_t::replace);
}

// An element without a text id has an empty optional here, which equals no id, so it cannot block
// an event.
bool is_queued(const PetEventsStore& store, const std::string& id) {
  return std::any_of(store.events.begin(), store.events.end(),
                     [&](const OJson& e) { return event_id(e) == id; });
}

}  // namespace

std::optional<PetEventsStore> parse_store(std::string_view text) {
  // With exceptions turned off, bad JSON comes back as a discarded value and is tested for below.
  OJson value = OJson::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  PetEventsStore store;
  if (const auto it = value.find("events"); it != value.end() && it->is_array()) {
    for (auto& e : *it) store.events.push_back(std::move(e));
  }
  if (const auto it = value.find("lastDay"); it != value.end() && it->is_string()) {
    store.last_day = it->get<std::string>();
  }
  if (const auto it = value.find("sent"); it != value.end() && it->is_array()) {
    for (const auto& id : *it) {
      if (id.is_string()) store.sent.push_back(id.get<std::string>());
    }
  }
  return store;
}

std::string store_json(const PetEventsStore& store) {
  // ordered_json writes keys in the order they are added, so the order of these lines is the order
  // in the file.
  OJson out = OJson::object();
  out["events"] = OJson::array();
  for (const auto& e : store.events) out["events"].push_back(e);
  out["lastDay"] = store.last_day;
  out["sent"] = store.sent;
  return compact_dump(out);
}

std::optional<std::string> event_id(const OJson& event) {
  if (!event.is_object()) return std::nullopt;
  const auto it = event.find("id");
  if (it == event.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The event is checked before anything is added, so a refused one pushes nothing out. With 200
// queued, a new event removes the first. A removed event's id does not join `sent`, so that id can
// be queued again later.
bool queue_event(PetEventsStore& store, OJson event) {
  const auto id = event_id(event);
  if (!id) return false;
  if (std::find(store.sent.begin(), store.sent.end(), *id) != store.sent.end()) return false;
  if (is_queued(store, *id)) return false;
  store.events.push_back(std::move(event));
  while (store.events.size() > queue_cap) store.events.erase(store.events.begin());
  return true;
}

// Once 200 newer ids have pushed an id out, queue_event no longer recognises it as sent.
void mark_sent(PetEventsStore& store, const std::string& id) {
  if (std::find(store.sent.begin(), store.sent.end(), id) != store.sent.end()) return;
  store.sent.push_back(id);
  while (store.sent.size() > sent_cap) store.sent.erase(store.sent.begin());
}

PetEventsStore load_store(const std::filesystem::path& config) {
  PetEventsStore store;
  (void)update_store(
      config,
      [&](PetEventsStore& current) {
        store = current;
        return false;
      },
      false);
  return store;
}

bool update_store(const std::filesystem::path& config, const std::function<bool(PetEventsStore&)>& change,
                  bool make_folder) {
  if (config.empty()) return false;
  std::error_code ec;
  // A caller that may not make the folder stops here when it is missing, so a folder deleted
  // during a run stays deleted.
  if (make_folder ? static_cast<bool>(diag::create_private_dirs(config)) : !std::filesystem::is_directory(config, ec)) {
    return false;
  }
  const std::string path = (config / EVENTS_FILE).string();
  platform::StateFileOptions options;
  options.move_links_aside = true;
  options.moved_aside = [&path](const std::string& moved_to) {
    diag::append_log(diag::LogFile::dorvel, "pet events moved unreadable " + path + " to " + moved_to);
  };
  // Held from reading to writing, so two updates cannot both start from the same content and lose
  // one of the changes. The change runs under this lock and should stay short.
  const std::lock_guard hold(account::file_lock(config / EVENTS_FILE));
  const auto result = platform::update_state_file(path, options, [&](const std::optional<std::string>& bytes) {
    PetEventsStore store;
    if (bytes) {
      auto parsed = parse_store(*bytes);
      // Stops before the change runs, so unreadable text is not mistaken for an empty queue.
      if (!parsed) return platform::StateChange::unreadable();
      store = std::move(*parsed);
    }
    // Whatever the change did to the store in memory is dropped when it returns false.
    if (!change(store)) return platform::StateChange::leave();
    return platform::StateChange::write(store_json(store));
  });
  // False covers a change that declined as well as a failed write, so a caller that needs to tell
  // a failure must return true from its change.
  return result == platform::StateResult::written;
}

}  // namespace tamboa::pet_events
