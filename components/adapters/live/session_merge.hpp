#pragma once
// Folds one update into the live session list. The caller holds the list's
// lock; the precise clock is read at the moment a row changes.
#include "adapters/live/live_session.hpp"
#include "adapters/live/session_list.hpp"
#include "adapters/live/live_update.hpp"

#include <cstdint>
#include <vector>

namespace tamboa::live {

// True when the list changed, rows that aged out included. `now` is in Unix
// seconds. A `Nothing` update only ages the list.
bool merge_live_event(std::vector<LiveSession>& list, const LiveUpdate& update, std::uint64_t now);

// The same for a caller that remembers the second it last aged the list
// (`aged_at`, updated here): within one second a row cannot age out, so
// the whole list is looked at once a second, not once per update.
bool merge_live_event(std::vector<LiveSession>& list, const LiveUpdate& update, std::uint64_t now,
                      std::uint64_t& aged_at);

// The bridge's own: a row is found by its id and the restart rows are
// looked for only while the list may hold any, so an update costs no pass
// over the rows.
bool merge_live_event(SessionList& list, const LiveUpdate& update, std::uint64_t now, std::uint64_t& aged_at);

}  // namespace tamboa::live
