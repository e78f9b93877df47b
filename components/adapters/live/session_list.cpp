/*
 * Finds rows through a map from id to position, kept beside a flag for restart rows. Both count
 * only while `indexed_` is set: appending and replacing keep them up to date, while changes that
 * may move rows make them stale until a rebuild.
 */
#include "adapters/live/session_list.hpp"

#include "adapters/live/session_state.hpp"

#include <algorithm>

namespace tamboa::live {
namespace {

bool is_restart_row(const LiveSession& row) { return row.state == state_word(SessionState::restart_to_link); }

}  // namespace

void SessionList::build_index() {
  first_at_.clear();
  first_at_.reserve(rows_.size());
  may_hold_restart_rows_ = false;
  for (std::size_t at = 0; at < rows_.size(); ++at) {
    // `try_emplace` keeps the earlier position when an id repeats: ids a, b, a leave a at 0.
    first_at_.try_emplace(rows_[at].id, at);
    may_hold_restart_rows_ |= is_restart_row(rows_[at]);
  }
  indexed_ = true;
}

const LiveSession* SessionList::find(std::string_view id) const {
  // A const call cannot build the index, so it scans and finds the same first row.
  if (!indexed_) {
    const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const LiveSession& row) { return row.id == id; });
    return it == rows_.end() ? nullptr : &*it;
  }
  const auto found = first_at_.find(id);
  return found == first_at_.end() ? nullptr : &rows_[found->second];
}

LiveSession* SessionList::find_to_change(std::string_view id) {
  if (!indexed_) build_index();
  const auto found = first_at_.find(id);
  return found == first_at_.end() ? nullptr : &rows_[found->second];
}

void SessionList::push_back(LiveSession row) {
  if (indexed_) {
    // The size before the append is the new row's position.
    first_at_.try_emplace(row.id, rows_.size());
    may_hold_restart_rows_ |= is_restart_row(row);
  }
  rows_.push_back(std::move(row));
}

void SessionList::replace(LiveSession& row, LiveSession next) {
  // The flag is only raised here, never cleared; a stale true costs one extra pass, a stale false
  // would leave restart rows behind.
  may_hold_restart_rows_ |= is_restart_row(next);
  row = std::move(next);
}

bool SessionList::drop_restart_rows(std::string_view agent) {
  if (!indexed_) build_index();
  if (!may_hold_restart_rows_) return false;
  if (live::drop_restart_rows(rows_, agent)) {
    // Positions moved; the rebuild also learns whether other agents'
    // restart rows remain.
    build_index();
    return true;
  }
  // This agent had none, so no row moved and the index stands; only the flag is learned anew.
  may_hold_restart_rows_ = std::any_of(rows_.begin(), rows_.end(), is_restart_row);
  return false;
}

}  // namespace tamboa::live
