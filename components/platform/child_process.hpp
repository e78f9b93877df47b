#pragma once
// Starting another program: found only in the absolute folders of PATH,
// started by its absolute path with an argument vector (never a shell),
// every wait bounded, and always reaped. Nothing here throws; a program
// that cannot be started is a value like any other outcome.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix_io.hpp"

namespace tamboa::platform {

// A regular file (links followed) that this user may execute.
bool executable_file(const std::string& path);

// The first executable regular file of that name in the absolute folders
// of a PATH value (empty and relative entries skipped, so the working
// folder is never searched). A name holding "/" is never looked up.
std::optional<std::string> find_in_path(std::string_view path_value, std::string_view name);

// The same with the PATH of the environment; none when PATH is unset.
std::optional<std::string> find_program(std::string_view name);

struct ChildSpec {
  std::vector<std::string> argv;  // argv[0]: an absolute path
  // Set in the child's environment on top of the inherited one.
  std::vector<std::pair<std::string, std::string>> env;
};

// One standard stream of a child being started.
struct ChildStream {
  enum class Kind : std::uint8_t { null_device, descriptor, append_file, closed };
  Kind kind = Kind::null_device;
  int fd = -1;       // descriptor: one of the caller's, which the child gets a copy of
  std::string path;  // append_file: opened for appending, made 0600 when missing

  static ChildStream null_device() { return {}; }
  static ChildStream descriptor(int fd) { return {Kind::descriptor, fd, {}}; }
  static ChildStream append_to(std::string path) { return {Kind::append_file, -1, std::move(path)}; }
  static ChildStream closed() { return {Kind::closed, -1, {}}; }
};

// Everything about how one child starts; the one place children are
// started from, for the programs and their tests alike.
struct SpawnRequest {
  std::vector<std::string> argv;  // argv[0]: the program's path
  std::vector<std::pair<std::string, std::string>> env;
  bool inherit_environment = true;  // false: `env` is the child's whole environment
  ChildStream in, out, err;
  std::vector<std::pair<int, int>> extra_fds;  // {caller's descriptor, the child's number}
  // A process group of its own and default handling of the usual signals,
  // so that ending it reaches what it started.
  bool own_group = true;
};

// Starts the child; its id, or -1 when it could not be started (an empty
// argument vector or one holding a NUL byte among them). The caller reaps it.
long spawn_child(const SpawnRequest& request);

struct RunResult {
  bool started = false;
  bool timed_out = false;  // killed at the limit
  int exit_code = -1;      // -1 unless the child exited by itself
  std::string out;         // standard output, cut at the output limit
};

// Runs the child to its end with no standard input and its error output
// discarded, collecting standard output. At the limit the child is killed;
// either way it is reaped before this returns.
RunResult run_to_end(const ChildSpec& spec, std::chrono::milliseconds limit, std::size_t output_limit = 1u << 20);

// A child that talks over its standard input and output, line by line.
// Its error output is discarded. Going away ends the child and reaps it.
class ChildProcess {
 public:
  static std::optional<ChildProcess> start(const ChildSpec& spec);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();

  // All bytes to the child's input; false once the child stopped reading.
  // Never raises SIGPIPE.
  bool write(std::string_view bytes);

  enum class Read { line, timeout, closed };
  // Waits at most `wait` for one more line of output (its line feed and a
  // carriage return before it dropped). Output after `line_limit` bytes
  // without a line feed counts as closed.
  Read read_line(std::string& line, std::chrono::milliseconds wait, std::size_t line_limit = 1u << 20);

  // Closes its input, kills it and waits for it (bounded); idempotent.
  void end();

  long pid() const { return pid_; }

 private:
  ChildProcess(long pid, UniqueFd input, UniqueFd output) : pid_(pid), input_(std::move(input)), output_(std::move(output)) {}

  long pid_ = -1;
  UniqueFd input_;
  UniqueFd output_;
  std::string pending_;
  bool output_closed_ = false;
};

}  // namespace tamboa::platform
