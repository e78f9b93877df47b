#pragma once
// The pet events queued for the account service (quests, the first opening
// of a day, answers to cards that waited for the user), and the
// "pet-events" thread that sends them in batches. Nothing here fails to the
// caller: a failure keeps the queue for a later run.
#include "account/pet/pet_request.hpp"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::pet_events {

inline constexpr std::size_t batch_size = 40;

// Where the Dorvel window stood when a card was answered.
enum class Surface { dorvel, desk };

// TAM_BOA_LOCAL_DATE when it reads YYYY-MM-DD (digits, trimmed; the values
// are not checked), else the local date now.
std::string local_date();
// The local date of a moment, zero-filled.
std::string local_date_at(std::time_t moment);
// The variable's form of a date; none for any other text.
std::optional<std::string> fixed_local_date(std::string_view value);

// Queues the quest event for `name`; "answer-10" is refused.
void record(const std::filesystem::path& config, std::string_view name);

// Once per local day queues the "day_open" event and records the day; not
// again on a day whose event the account already took.
void record_day_open(const std::filesystem::path& config);

// Queues the "answered" event of the card `id`, first forwarded at
// `appeared_at` (Unix seconds); nothing for an empty id or a time of 0.
void queue_answered(const std::filesystem::path& config, const std::string& id, std::uint64_t appeared_at,
                    Surface surface);

// One run of the sender: batches of at most 40 events, oldest first, to
// POST /pet/events until the queue is empty or a request does not come
// back 200. The file's lock is held only to take a batch and to commit it,
// never across a request; runs in the same process take turns.
void send_pending(const std::filesystem::path& config, const account::PetAccess& access = {});

// Starts a "pet-events" thread running send_pending; returns at once. The
// form without arguments sends from the configuration folder with the
// build's account service.
void start_sender(const std::filesystem::path& config, const account::PetAccess& access = {});
void start_sender();

}  // namespace tamboa::pet_events
