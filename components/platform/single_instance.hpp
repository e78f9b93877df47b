#pragma once
// One running copy per user: an flock on "<name>.lock" says who owns the
// instance, and the owner listens on the UNIX socket "<name>.sock" beside
// it, where a second start hands over its arguments and working folder
// before it ends. Only peers of the same user are heard.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tamboa::platform {

struct HandOver {
  std::string working_folder;
  std::vector<std::string> args;
};

// Where the lock and the socket live: XDG_RUNTIME_DIR when it is absolute,
// else the fallback folder (created 0700 when missing).
std::optional<std::string> instance_folder(const std::optional<std::string>& fallback);

class SingleInstance {
 public:
  enum class Role {
    owner,       // this copy holds the lock
    other_copy,  // another copy holds it: hand over and end
    alone,       // the lock could not be taken or asked: run without the facility
  };

  SingleInstance(const std::string& folder, const std::string& name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role role() const { return role_; }

  // Owner only: from now on each second start is read on a thread of its
  // own and passed to `on_hand_over` there (after the second copy has been
  // answered). Stops when this object goes.
  void serve(std::function<void(HandOver)> on_hand_over);

 private:
  struct Server;
  Role role_ = Role::alone;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::string socket_path_;
  std::unique_ptr<Server> server_;
};

// A second copy: gives its hand-over to the running copy. True when the
// running copy took it within `limit`.
bool hand_over(const std::string& folder, const std::string& name, const HandOver& what,
               std::chrono::milliseconds limit);

}  // namespace tamboa::platform
