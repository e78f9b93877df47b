#pragma once
// Starting another program: found only in the absolute folders of PATH,
// started by its absolute path with an argument vector (never a shell),
// every wait bounded, and always reaped. Nothing here throws; a program
// that cannot be started is a value like any other outcome.
#include <chrono>
#include <cstddef>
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
