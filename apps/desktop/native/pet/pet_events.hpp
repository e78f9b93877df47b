#pragma once
// The pet events queued for the account service, and the "pet-events"
// thread that sends them. Nothing here fails to the caller.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamboa::pet_events {

// Queues the quest event for `name` (duplicates dropped).
void record(const std::filesystem::path& config, std::string_view name);

// Once per local day queues the "day_open" event and records the day.
void record_day_open(const std::filesystem::path& config);

// Queues the "answered" event of the card `id`, which first appeared at
// `appeared_at` (Unix seconds).
void queue_answered(const std::string& id, std::uint64_t appeared_at);

// Starts the sending thread; returns at once.
void start_sender();

}  // namespace tamboa::pet_events
