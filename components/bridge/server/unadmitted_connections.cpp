/*
 * Keeps connections in a capped list, oldest first: entering appends at the back and evicts from
 * the front. A holder can go by eviction or through its ticket, in either order, so a ticket may
 * outlast its place.
 */
#include "bridge/server/unadmitted_connections.hpp"

namespace tamboa::server {

void UnadmittedConnections::Ticket::leave() {
  // Zero marks an empty, moved-from or already left ticket; ids start at 1, so no holder has it.
  if (id_ == 0) return;
  if (auto desk = desk_.lock()) desk->leave(id_);
  id_ = 0;
}

UnadmittedConnections::Ticket UnadmittedConnections::enter(Closer close) {
  std::list<Holder> evicted;
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    holders_.push_back({id, std::move(close)});
    while (holders_.size() > cap_) evicted.splice(evicted.end(), holders_, holders_.begin());
  }
  // Closers run after the mutex is released: one that drops a ticket re-enters leave, which locks
  // the same non-recursive mutex.
  for (auto& holder : evicted) holder.close();
  return Ticket(weak_from_this(), id);
}

bool UnadmittedConnections::close_oldest() {
  std::list<Holder> evicted;
  {
    std::lock_guard lock(mutex_);
    if (holders_.empty()) return false;
    // Splicing moves the list node itself, so the closer is neither copied nor destroyed under the
    // lock.
    evicted.splice(evicted.end(), holders_, holders_.begin());
  }
  evicted.front().close();
  return true;
}

std::size_t UnadmittedConnections::size() const {
  std::lock_guard lock(mutex_);
  return holders_.size();
}

void UnadmittedConnections::leave(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // Matches nothing when the holder was evicted earlier, which makes a late leave do nothing.
  holders_.remove_if([id](const Holder& holder) { return holder.id == id; });
}

}  // namespace tamboa::server
