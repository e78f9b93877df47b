/*
 * Queues pet events in the store file and carries them to the account service in batches. The
 * recording functions build an event with a fixed id and pass it to update_store, where an id
 * already queued or sent is dropped. send_pending copies a batch out, posts it with the store
 * unlocked, then commits it and takes over the pet data in the reply. Because events leave the
 * queue after a 200 and not before, a failed request loses nothing. The file is the only link
 * between recorders and the sender thread.
 */
#include "desktop/native/pet/pet_events.hpp"

#include "account/pet/file_lock.hpp"
#include "account/pet/merge_reply.hpp"
#include "account/pet/pet_stats.hpp"
#include "account/pet/saved_pet.hpp"
#include "account/seal/seal_material.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/pet/pet_events_store.hpp"
#include "platform/text.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

namespace tamboa::pet_events {
namespace {

using OJson = nlohmann::ordered_json;

// Held for a whole run, so a second sender carries only what the first
// left; recorders never wait for it.
constexpr const char* SEND_TURN = "pet-events.json.send";

// Bytes that are not valid UTF-8 are replaced, since the default handler would throw.
std::string compact(const OJson& value) { return value.dump(-1, ' ', false, OJson::error_handler_t::replace); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Hands on queue_event's answer, so a duplicate leaves the file untouched.
void queue_one(const std::filesystem::path& config, OJson event) {
  (void)update_store(config, [&](PetEventsStore& store) { return queue_event(store, event); });
}

// The batch leaves the queue and its ids join `sent`. Elements are found by
// value, so events recorded while the batch was out stay queued.
void commit(PetEventsStore& store, const std::vector<OJson>& batch) {
  // With a, b, c queued and a, b in the batch, c stays and the ids of a and b join `sent`. An
  // element without a text id is removed too but leaves no id behind.
  for (const auto& sent : batch) {
    for (auto it = store.events.begin(); it != store.events.end(); ++it) {
      if (*it == sent) {
        store.events.erase(it);
        break;
      }
    }
    if (const auto id = event_id(sent)) mark_sent(store, *id);
  }
}

void take_reply(const std::filesystem::path& config, std::string_view body) {
  const auto reply = account::parse_strict_json(body, false);
  if (!reply || !reply->is_object()) return;
  const account::PetStats stats = account::bond_from_reply(*reply);
  {
    // The stats lock covers this save alone and is released before the merge below.
    const std::lock_guard hold(account::file_lock(config / account::PET_STATS_FILE));
    (void)account::save_pet_stats(config, stats);
  }
  (void)account::merge_pet_reply(config, account::seal_material(config), *reply, {});
}

}  // namespace

std::optional<std::string> fixed_local_date(std::string_view value) {
  const std::string_view date = text::trim(value);
  if (date.size() != 10) return std::nullopt;
  for (std::size_t i = 0; i < date.size(); ++i) {
    // Positions 4 and 7 must be dashes and the other eight digits, so 9999-99-99 passes.
    const bool ok = (i == 4 || i == 7) ? date[i] == '-' : is_digit(date[i]);
    if (!ok) return std::nullopt;
  }
  return std::string(date);
}

std::string local_date_at(std::time_t moment) {
  std::tm local{};
  if (::localtime_r(&moment, &local) == nullptr) return "1970-01-01";
  char out[32];
  // tm_year counts from 1900 and tm_mon from 0.
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return out;
}

std::string local_date() {
  if (const char* fixed = std::getenv("TAM_BOA_LOCAL_DATE")) {
    if (auto date = fixed_local_date(fixed)) return *date;
  }
  return local_date_at(std::time(nullptr));
}

void record(const std::filesystem::path& config, std::string_view name) {
  if (name == "answer-10") return;
  const std::string date = local_date();
  OJson event = OJson::object();
  // The id carries no date, so a quest recorded again is refused for as long as its id is queued
  // or remembered as sent.
  event["id"] = "quest-" + std::string(name);
  event["localDate"] = date;
  event["progress"] = 1;
  event["questId"] = std::string(name);
  event["type"] = "quest";
  queue_one(config, std::move(event));
}

void record_day_open(const std::filesystem::path& config) {
  const std::string date = local_date();
  const std::string id = "day-" + date;
  (void)update_store(config, [&](PetEventsStore& store) {
    // last_day stops a second opening on the same day. The look through `sent` covers a date that
    // comes back after another one was recorded, for instance when the clock is set back.
    if (store.last_day == date) return false;
    if (std::find(store.sent.begin(), store.sent.end(), id) != store.sent.end()) return false;
    OJson event = OJson::object();
    event["id"] = id;
    event["localDate"] = date;
    event["type"] = "day_open";
    // The result is ignored on purpose: if the id is queued already, the day must still be
    // recorded below.
    queue_event(store, std::move(event));
    store.last_day = date;
    return true;
  });
}

void queue_answered(const std::filesystem::path& config, const std::string& id, std::uint64_t appeared_at,
                    Surface surface) {
  if (id.empty() || appeared_at == 0) return;
  const std::string date = local_date();
  OJson event = OJson::object();
  event["appearedAt"] = appeared_at;
  // Built from the card's id, so one card gives one event however often its answer is reported.
  event["id"] = "answered-" + id;
  event["localDate"] = date;
  event["requestId"] = id;
  event["surface"] = surface == Surface::desk ? "desk" : "dorvel";
  event["type"] = "answered";
  queue_one(config, std::move(event));
}

void send_pending(const std::filesystem::path& config, const account::PetAccess& access) {
  if (config.empty()) return;
  // This lock is separate from the store's, so a slow request holds up other senders but not
  // recorders.
  const std::lock_guard turn(account::file_lock(config / SEND_TURN));
  for (;;) {
    // Copies up to 40 events and returns false, which leaves the file as it was. With 90 queued
    // the passes carry 40, 40 and 10, and the next finds nothing and ends the run.
    std::vector<OJson> batch;
    (void)update_store(
        config,
        [&](PetEventsStore& store) {
          const std::size_t n = std::min(store.events.size(), batch_size);
          batch.assign(store.events.begin(), store.events.begin() + static_cast<std::ptrdiff_t>(n));
          return false;
        },
        false);
    if (batch.empty()) return;
    OJson body = OJson::object();
    body["events"] = batch;
    const auto reply = account::pet_request("POST", "/pet/events", compact(body), access);
    // The batch is still in the file at this point, so returning is enough to keep it for a later
    // run.
    if (!reply || reply->status != 200) return;
    // A folder removed meanwhile is not made again.
    const bool committed = update_store(
        config,
        [&](PetEventsStore& store) {
          commit(store, batch);
          return true;
        },
        false);
    take_reply(config, reply->body);
    // A queue that cannot be written would send the same batch forever.
    if (!committed) return;
  }
}

void start_sender(const std::filesystem::path& config, const account::PetAccess& access) {
  try {
    // The thread is detached and may outlive the caller, so it owns copies of the folder and the
    // access. The inner catch is needed because an exception leaving a thread function ends the
    // process.
    std::thread([config, access] {
      ::pthread_setname_np(::pthread_self(), "pet-events");
      try {
        send_pending(config, access);
      } catch (const std::exception&) {
      }
    }).detach();
  } catch (const std::exception&) {
    // No thread: the queue waits for the next start.
  }
}

void start_sender() {
  if (const auto config = diag::config_dir()) start_sender(*config);
}

}  // namespace tamboa::pet_events
