#pragma once
// The bridge's session list: the rows in first-seen order, and what finds a
// row by its id and tells whether any restart row may be held, so that a
// hook event costs no pass over thousands of rows. Callers hold the list's
// lock. Code other than the merge changes rows through erase_if, push_back,
// find_to_change or edit; edit lets the index go, and the next lookup
// builds it again.
#include "adapters/live/live_session.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tamboa::live {

class SessionList {
 public:
  SessionList() = default;
  explicit SessionList(std::vector<LiveSession> rows) : rows_(std::move(rows)) {}
  SessionList& operator=(std::vector<LiveSession> rows) {
    rows_ = std::move(rows);
    indexed_ = false;
    return *this;
  }

  const std::vector<LiveSession>& rows() const { return rows_; }
  std::size_t size() const { return rows_.size(); }

  // For a change the other members do not cover. The rows may be changed in
  // any way until the next call of another member.
  std::vector<LiveSession>& edit() {
    indexed_ = false;
    return rows_;
  }

  // The first row with that id.
  const LiveSession* find(std::string_view id) const;
  // The same, to change: the row keeps its id and does not become a restart
  // row through it (a restart row comes in by push_back).
  LiveSession* find_to_change(std::string_view id);

  void push_back(LiveSession row);
  // Puts `next` in place of `row` (from find_to_change): the same id.
  void replace(LiveSession& row, LiveSession next);

  template <class Pred>
  std::size_t erase_if(Pred pred) {
    const std::size_t removed = std::erase_if(rows_, pred);
    if (removed > 0) indexed_ = false;
    return removed;
  }

  // Removes the restart rows of one agent; true when any was removed. No
  // pass over the rows while the list is known to hold none.
  bool drop_restart_rows(std::string_view agent);

 private:
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };

  void build_index();

  std::vector<LiveSession> rows_;
  // Each id's first row, and whether a restart row may be held (false only
  // once a pass found none); both hold only while indexed_.
  std::unordered_map<std::string, std::size_t, IdHash, std::equal_to<>> first_at_;
  bool may_hold_restart_rows_ = true;
  bool indexed_ = false;
};

}  // namespace tamboa::live
