/*
 * Starts programs with posix_spawn, either to collect their output until they end or to talk to
 * them line by line. Both routes check the spec with usable(), go through spawn() into
 * spawn_child(), and finish a started child with kill_and_reap(). run_to_end() does this within
 * one call, while a ChildProcess owns the pid, both descriptors and the bytes read past the last
 * line. Limits are measured on the steady clock, so setting the wall clock does not stretch them.
 */
#include "platform/child_process.hpp"
#include "platform/web_process_environment.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace tamboa::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How long the reaping of a killed child may take before it is given up
// (it then stays a zombie rather than stall the caller).
constexpr std::chrono::milliseconds reap_bound{5000};

// An extra variable wins over an inherited one of the same name: with LANG=C inherited and LANG=de
// given, the inherited entry is dropped and LANG=de appended. Merely appending would leave two
// entries of one name.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> env;
  for (std::string& entry : child_environment()) {
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, value] : extra) replaced = replaced || key == name;
    if (!replaced) env.push_back(std::move(entry));
  }
  for (const auto& [key, value] : extra) env.push_back(key + "=" + value);
  return env;
}

// The pointers lead into the strings of `texts`, which must stay alive and unchanged until the
// spawn call is done. The closing null marks the end of the list for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// The program must be an absolute path, so the working directory plays no part in which file runs.
// A NUL would cut a C string short, and a "=" inside a key would shift the border between name and
// value.
bool usable(const ChildSpec& spec) {
  if (spec.argv.empty() || spec.argv.front().empty() || spec.argv.front().front() != '/') return false;
  for (const auto& arg : spec.argv) {
    if (arg.find('\0') != std::string::npos) return false;
  }
  for (const auto& [key, value] : spec.env) {
    if (key.empty() || key.find('=') != std::string::npos || key.find('\0') != std::string::npos ||
        value.find('\0') != std::string::npos) {
      return false;
    }
  }
  return true;
}

long spawn(const ChildSpec& spec, int in, int out) {
  SpawnRequest request;
  request.argv = spec.argv;
  request.env = spec.env;
  request.in = in >= 0 ? ChildStream::descriptor(in) : ChildStream::null_device();
  request.out = ChildStream::descriptor(out);
  return spawn_child(request);
}

void add_stream(posix_spawn_file_actions_t& actions, const ChildStream& stream, int number) {
  switch (stream.kind) {
    case ChildStream::Kind::null_device:
      posix_spawn_file_actions_addopen(&actions, number, "/dev/null", number == 0 ? O_RDONLY : O_WRONLY, 0);
      break;
    case ChildStream::Kind::descriptor:
      posix_spawn_file_actions_adddup2(&actions, stream.fd, number);
      break;
    case ChildStream::Kind::append_file:
      posix_spawn_file_actions_addopen(&actions, number, stream.path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      break;
    case ChildStream::Kind::closed:
      posix_spawn_file_actions_addclose(&actions, number);
      break;
  }
}

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Whether the child has ended; its exit code when it exited by itself.
bool reaped(long pid, int& exit_code) {
  int status = 0;
  // With WNOHANG a result of 0 means the child still runs, so the caller has to ask again.
  const pid_t r = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
  if (r == static_cast<pid_t>(pid)) {
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }
  // ECHILD means there is no such child left to wait for; it counts as ended and leaves exit_code
  // as it was.
  return r < 0 && errno == ECHILD;
}

// Kills the child's whole group and waits for the child, bounded.
void kill_and_reap(long pid) {
  ::kill(static_cast<pid_t>(-pid), SIGKILL);
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  int ignored = 0;
  const auto until = Clock::now() + reap_bound;
  while (!reaped(pid, ignored) && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Not negative, because poll() takes a negative timeout as no limit at all. Part milliseconds are
// cut off, so 0.4 ms left gives 0 and poll() returns at once.
int poll_ms(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

}  // namespace

long spawn_child(const SpawnRequest& request) {
  if (request.argv.empty() || request.argv.front().empty()) return -1;
  for (const auto& arg : request.argv) {
    if (has_nul(arg)) return -1;
  }
  for (const auto& [key, value] : request.env) {
    if (has_nul(key) || has_nul(value)) return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  add_stream(actions, request.in, 0);
  add_stream(actions, request.out, 1);
  add_stream(actions, request.err, 2);
  for (const auto& [from, to] : request.extra_fds) posix_spawn_file_actions_adddup2(&actions, from, to);
  // Ignored signals and the signal mask survive exec, so the mask is emptied and these five
  // signals are reset for the child. Process group 0 means a new group whose id is the child's own
  // pid, which lets kill_and_reap() reach grandchildren through the negative pid.
  if (request.own_group) {
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  std::vector<std::string> args = request.argv;
  std::vector<std::string> env;
  if (request.inherit_environment) {
    env = environment_with(request.env);
  } else {
    for (const auto& [key, value] : request.env) env.push_back(key + "=" + value);
  }
  auto argv = pointers(args);
  auto envp = pointers(env);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, args.front().c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? static_cast<long>(pid) : -1;
}

bool executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> find_in_path(std::string_view path_value, std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
      name == "." || name == "..") {
    return std::nullopt;
  }
  // Empty and relative entries are skipped, so the working directory is not searched on their
  // account. In "/usr/bin::/bin" stop is 8, 9 and 14: the first folder is tried, the empty one
  // passed over, then /bin is tried.
  for (std::size_t start = 0; start <= path_value.size();) {
    const auto colon = path_value.find(':', start);
    const std::size_t stop = colon == std::string_view::npos ? path_value.size() : colon;
    std::string folder(path_value.substr(start, stop - start));
    start = stop + 1;
    if (folder.empty() || folder.front() != '/' || folder.find('\0') != std::string::npos) continue;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string candidate = (folder == "/" ? "" : folder) + "/" + std::string(name);
    if (executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
  }
  return std::nullopt;
}

std::optional<std::string> find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  return find_in_path(path, name);
}

RunResult run_to_end(const ChildSpec& spec, std::chrono::milliseconds limit, std::size_t output_limit) {
  RunResult result;
  if (!usable(spec)) return result;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  UniqueFd read_end(out[0]);
  // The parent's copy of the write end has to go right after the spawn; while it is open, read()
  // would not report the end of the output.
  const long pid = spawn(spec, -1, out[1]);
  ::close(out[1]);
  if (pid < 0) return result;
  result.started = true;
  const auto until = Clock::now() + limit;
  bool open = true;
  bool ended = false;
  while (true) {
    if (!ended) ended = reaped(pid, result.exit_code);
    if (ended && !open) break;
    // The limit covers the child and its output together. A child that ended in time while
    // something else keeps the pipe busy is no timeout, and its exit code stands.
    if (Clock::now() >= until) {
      result.timed_out = !ended;
      break;
    }
    pollfd fd{read_end.get(), POLLIN, 0};
    // At most 20 ms per poll, so the child's end is noticed soon even when the pipe stays silent
    // and open.
    const int ready = open ? ::poll(&fd, 1, std::min(poll_ms(until), 20)) : 0;
    if (!open) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (ready <= 0) {
      // The child is gone and nothing more came: a grandchild may hold
      // the pipe open, which is no reason to wait on.
      if (ended && ready == 0) break;
      continue;
    }
    char buf[8192];
    const ssize_t n = ::read(read_end.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      open = false;
      continue;
    }
    // Output beyond the limit is still read but dropped, since a full pipe would block the child.
    // With a limit of 10000 and 8192 bytes kept, a second read of 8192 adds 1808.
    const std::size_t room = output_limit > result.out.size() ? output_limit - result.out.size() : 0;
    result.out.append(buf, std::min(room, static_cast<std::size_t>(n)));
  }
  if (result.timed_out) result.exit_code = -1;
  kill_and_reap(pid);
  return result;
}

std::optional<ChildProcess> ChildProcess::start(const ChildSpec& spec) {
  if (!usable(spec)) return std::nullopt;
  int in[2];
  int out[2];
  // A socket pair rather than a pipe for the input, because write() relies on send(), which works
  // on sockets only.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return std::nullopt;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return std::nullopt;
  }
  UniqueFd input(in[0]);
  UniqueFd output(out[0]);
  const long pid = spawn(spec, in[1], out[1]);
  ::close(in[1]);
  ::close(out[1]);
  if (pid < 0) return std::nullopt;
  return ChildProcess(pid, std::move(input), std::move(output));
}

// The source gives up its pid, so its destructor has no child to kill.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      input_(std::move(other.input_)),
      output_(std::move(other.output_)),
      pending_(std::move(other.pending_)),
      output_closed_(other.output_closed_) {}

ChildProcess::~ChildProcess() { end(); }

bool ChildProcess::write(std::string_view bytes) {
  if (!input_) return false;
  const auto until = Clock::now() + std::chrono::milliseconds(2000);
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a vanished reader into an error instead of SIGPIPE, and MSG_DONTWAIT
    // keeps a child that does not read from blocking the caller. After a false return, a first
    // part of the bytes may already have been sent.
    const ssize_t n = ::send(input_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (Clock::now() >= until) return false;
      pollfd fd{input_.get(), POLLOUT, 0};
      ::poll(&fd, 1, std::min(poll_ms(until), 50));
      continue;
    }
    return false;
  }
  return true;
}

// Hands out one line without its LF or CRLF; what was read beyond it waits in pending_ for the
// next call. Buffered lines are served first, so those that arrived before the child closed its
// output are still delivered. More than line_limit bytes without a line feed are reported as
// closed.
ChildProcess::Read ChildProcess::read_line(std::string& line, std::chrono::milliseconds wait, std::size_t line_limit) {
  const auto until = Clock::now() + wait;
  while (true) {
    if (const auto lf = pending_.find('\n'); lf != std::string::npos) {
      line = pending_.substr(0, lf);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending_.erase(0, lf + 1);
      return Read::line;
    }
    if (output_closed_ || !output_ || pending_.size() > line_limit) return Read::closed;
    pollfd fd{output_.get(), POLLIN, 0};
    const int ready = ::poll(&fd, 1, poll_ms(until));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Read::timeout;
    char buf[8192];
    const ssize_t n = ::read(output_.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      output_closed_ = true;
      continue;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

// Setting pid_ to -1 keeps a second call, such as the destructor's after an explicit end(), from
// signalling a process that has since got the same number.
void ChildProcess::end() {
  input_ = UniqueFd();
  if (pid_ > 0) kill_and_reap(pid_);
  pid_ = -1;
  output_ = UniqueFd();
}

}  // namespace tamboa::platform
