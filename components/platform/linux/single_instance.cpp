/*
 * Lets one copy of the program own a folder and name, and lets later starts pass their working
 * folder and arguments to it. A file lock decides who the owner is; a Unix socket beside it
 * carries the messages. The owner's constructor takes the lock and binds the socket, then serve
 * starts a thread that reads one connection at a time and calls back. A later start uses
 * hand_over, which succeeds only once the owner has answered. Both sides check that the other runs
 * as the same user.
 */
#include "platform/single_instance.hpp"

#include "platform/files.hpp"
#include "platform/posix_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tamboa::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view greeting = "tamboa-hand-over 1\n";
constexpr std::string_view answer = "ok\n";
constexpr std::size_t message_limit = 1 << 20;
// How long the owner gives one second start to send its hand-over.
constexpr std::chrono::milliseconds read_limit{2000};

// Rounds up, so 0.4 ms left gives 1 and poll does not spin on zero timeouts. A passed deadline
// gives 0, because a negative timeout would make poll wait forever.
int ms_left(Clock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  return static_cast<int>(std::max<std::int64_t>(0, left));
}

bool socket_address(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The terminating zero must fit too: with Linux's 108-byte sun_path, 107 characters are the
  // most.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Waits for the descriptor to be ready until the deadline; false on timeout.
bool wait_ready(int fd, short events, Clock::time_point until) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, ms_left(until));
    // An error or hang-up also counts as ready; the read or send that follows reports it.
    if (rc > 0) return true;
    if (rc == 0 || errno != EINTR) return false;
  }
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// Takes the greeting, then fields that each end in a zero byte: "/home\0a\0b\0" gives the working
// folder "/home" and the arguments "a" and "b". An unfinished last field or no field at all
// refuses the whole message, while empty fields are kept as empty arguments.
std::optional<HandOver> parse(std::string_view bytes) {
  if (!bytes.starts_with(greeting)) return std::nullopt;
  bytes.remove_prefix(greeting.size());
  std::vector<std::string> fields;
  while (!bytes.empty()) {
    const auto end = bytes.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    fields.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  if (fields.empty()) return std::nullopt;
  HandOver what;
  what.working_folder = std::move(fields.front());
  what.args.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
  return what;
}

// Reads one hand-over from an accepted connection and answers it.
std::optional<HandOver> read_hand_over(int fd) {
  if (!same_user(fd)) return std::nullopt;
  // One deadline for the whole message, not one per read, so a sender that trickles bytes cannot
  // hold the serving thread longer.
  const auto until = Clock::now() + read_limit;
  std::string bytes;
  for (;;) {
    if (!wait_ready(fd, POLLIN, until)) return std::nullopt;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    // End of file marks the end of the message, which is why the sender must shut down its writing
    // side before it waits for the answer.
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    if (bytes.size() > message_limit) return std::nullopt;
  }
  auto what = parse(bytes);
  // The answer means the message was read and understood; the callback has not run yet. A refused
  // message gets no answer, just a closed connection.
  if (what) write_all(fd, answer);
  return what;
}

}  // namespace

std::optional<std::string> instance_folder(const std::optional<std::string>& fallback) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime);
  if (!fallback || fallback->empty() || (*fallback)[0] != '/') return std::nullopt;
  // A true result here means the folders could not be made.
  if (create_private_dirs(*fallback)) return std::nullopt;
  return fallback;
}

// The serving thread and the eventfd that wakes it. Destroying it writes to the eventfd, which
// ends the thread's endless poll, and then waits for the thread.
struct SingleInstance::Server {
  UniqueFd stop{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  std::thread thread;

  ~Server() {
    const std::uint64_t one = 1;
    if (stop && ::write(stop.get(), &one, sizeof one) < 0) {
      // The thread then ends with the process.
    }
    // Waits for a running callback too, so the callback must not destroy the SingleInstance: the
    // thread would be joining itself.
    if (thread.joinable()) thread.join();
  }
};

SingleInstance::SingleInstance(const std::string& folder, const std::string& name) {
  const std::string lock_path = folder + "/" + name + ".lock";
  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) return;
  while (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // EWOULDBLOCK means another open copy holds the lock. Any other failure says nothing about
    // other copies, so this one runs alone.
    role_ = errno == EWOULDBLOCK ? Role::other_copy : Role::alone;
    ::close(lock_fd_);
    lock_fd_ = -1;
    return;
  }
  role_ = Role::owner;
  // A socket left by a copy that was killed is stale: the lock says so.
  socket_path_ = folder + "/" + name + ".sock";
  sockaddr_un address;
  // With a path too long for a socket this copy stays owner but has no listener, and serve then
  // does nothing.
  if (!socket_address(socket_path_, address)) return;
  ::unlink(socket_path_.c_str());
  // Non-blocking, so a client that vanishes between poll and accept4 cannot leave the thread stuck
  // in accept4, deaf to the stop signal.
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0) return;
  if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
  }
}

SingleInstance::~SingleInstance() {
  // The order matters: the thread uses listen_fd_, so it ends first. The lock goes last, because a
  // new owner could otherwise bind its socket and have it unlinked here.
  server_.reset();
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

// Starts the thread at most once, and only for an owner with a listening socket. The callback runs
// on that thread, one hand-over after another, so it must do its own locking for shared state.
void SingleInstance::serve(std::function<void(HandOver)> on_hand_over) {
  if (role_ != Role::owner || listen_fd_ < 0 || server_) return;
  server_ = std::make_unique<Server>();
  if (!server_->stop) return;
  server_->thread = std::thread([listen = listen_fd_, stop = server_->stop.get(), on_hand_over = std::move(on_hand_over)] {
    for (;;) {
      pollfd fds[2] = {{listen, POLLIN, 0}, {stop, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Checked before the listener, so stopping wins over clients still in the queue.
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      UniqueFd client(::accept4(listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!client) continue;
      auto what = read_hand_over(client.get());
      client = UniqueFd();
      if (what) on_hand_over(std::move(*what));
    }
  });
}

bool hand_over(const std::string& folder, const std::string& name, const HandOver& what,
               std::chrono::milliseconds limit) {
  sockaddr_un address;
  if (!socket_address(folder + "/" + name + ".sock", address)) return false;
  std::string message(greeting);
  message += what.working_folder;
  message += '\0';
  for (const auto& arg : what.args) {
    message += arg;
    message += '\0';
  }
  const auto until = Clock::now() + limit;
  // The owner may hold the lock a moment before its socket is bound.
  UniqueFd fd;
  for (;;) {
    // A fresh socket for each try, since one whose connect failed is not reliably usable again.
    fd = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return false;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    // These errors can pass while the owner is still starting or its queue is full; others end the
    // attempt at once.
    if (errno != ENOENT && errno != ECONNREFUSED && errno != EAGAIN && errno != EINTR) return false;
    if (Clock::now() >= until) return false;
    ::usleep(20'000);
  }
  // Checked before a byte is sent, so the folder and arguments do not reach another user's
  // process.
  if (!same_user(fd.get())) return false;
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
  std::size_t sent = 0;
  while (sent < message.size()) {
    if (!wait_ready(fd.get(), POLLOUT, until)) return false;
    // The socket is non-blocking and may take only part of the message, so sent keeps the place.
    // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that would end the
    // program.
    const ssize_t n = ::send(fd.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd.get(), SHUT_WR);
  std::string reply;
  while (reply.size() < answer.size()) {
    if (!wait_ready(fd.get(), POLLIN, until)) return false;
    char buf[16];
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // The owner closed early; the short reply then fails the comparison below.
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
  }
  return reply == answer;
}

}  // namespace tamboa::platform
