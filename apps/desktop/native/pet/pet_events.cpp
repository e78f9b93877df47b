#include "desktop/native/pet/pet_events.hpp"

namespace tamboa::pet_events {

// Nothing is queued or sent: the pet's account side is not part of this
// build.
void record(const std::filesystem::path&, std::string_view) {}
void record_day_open(const std::filesystem::path&) {}
void queue_answered(const std::string&, std::uint64_t) {}
void start_sender() {}

}  // namespace tamboa::pet_events
