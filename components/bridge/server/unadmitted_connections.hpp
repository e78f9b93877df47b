#pragma once
// The connections that have not yet shown a head the server admits (the
// bridge token, or a route that needs none). Any local user can open them,
// so they are kept few: past the cap the oldest is closed, and when the
// process runs out of descriptors the oldest gives its own back.
//
//   UnadmittedConnections desk(64);
//   auto ticket = desk.enter([conn] { close it on its own strand });
//   ... // the head passed the route's gate:
//   ticket.leave();
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace tamboa::server {

class UnadmittedConnections : public std::enable_shared_from_this<UnadmittedConnections> {
 public:
  using Closer = std::function<void()>;

  // Holds one place; leaving (or dropping it) gives the place back.
  class Ticket {
   public:
    Ticket() = default;
    Ticket(std::weak_ptr<UnadmittedConnections> desk, std::uint64_t id) : desk_(std::move(desk)), id_(id) {}
    Ticket(Ticket&& other) noexcept : desk_(std::move(other.desk_)), id_(other.id_) { other.id_ = 0; }
    Ticket& operator=(Ticket&&) = delete;
    Ticket(const Ticket&) = delete;
    ~Ticket() { leave(); }
    void leave();

   private:
    std::weak_ptr<UnadmittedConnections> desk_;
    std::uint64_t id_ = 0;
  };

  explicit UnadmittedConnections(std::size_t cap) : cap_(cap) {}

  // Takes a place for a new connection; when that passes the cap, the
  // oldest holder's closer runs (outside the lock).
  Ticket enter(Closer close);
  // Closes the oldest holder; false when there is none.
  bool close_oldest();
  std::size_t size() const;

 private:
  struct Holder {
    std::uint64_t id;
    Closer close;
  };
  void leave(std::uint64_t id);

  const std::size_t cap_;
  mutable std::mutex mutex_;
  std::list<Holder> holders_;  // oldest first
  std::uint64_t next_id_ = 1;
};

}  // namespace tamboa::server
