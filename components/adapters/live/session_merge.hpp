#pragma once
// Folds one update into the live session list. The caller holds the list's
// lock; the precise clock is read at the moment a row changes.
#include "adapters/live/live_session.hpp"
#include "adapters/live/live_update.hpp"

#include <cstdint>
#include <vector>

namespace tamboa::live {

// True when the list changed, rows that aged out included. `now` is in Unix
// seconds. A `Nothing` update only ages the list.
bool merge_live_event(std::vector<LiveSession>& list, const LiveUpdate& update, std::uint64_t now);

}  // namespace tamboa::live
