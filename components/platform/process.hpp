#pragma once
// What the programs need to know about processes and local listeners. The
// declarations are portable; each platform folder implements them. Every
// function answers "nothing" instead of failing.
#include <cstdint>
#include <optional>
#include <string>

namespace tamboa::platform {

using ProcessId = std::int64_t;

ProcessId current_process();
std::optional<ProcessId> parent_process(ProcessId pid);

// Full path of the program image the process runs.
std::optional<std::string> image_path(ProcessId pid);

// Replaces the current process with the program at `path`, run as that
// file (never looked up on PATH), with `argv` and the environment as they
// are. Returns only when it failed, with the errno value.
int replace_process(const std::string& path, char** argv);

// The process's arguments joined by blanks, as one command-line text.
std::optional<std::string> command_line(ProcessId pid);

// When the current process was created, in Unix milliseconds.
std::optional<std::int64_t> own_start_unix_ms();

struct ClockReadings {
  std::int64_t real_ms = 0;  // wall clock now
  std::int64_t boot_ms = 0;  // boot-time clock now
  long ticks_per_second = 0;
};
// The start time that a /proc/<pid>/stat line gives, placed against clocks
// read now; none for a line that is broken or whose numbers overflow.
std::optional<std::int64_t> start_unix_ms_from_stat(const std::string& stat, const ClockReadings& now);

// Whether every listener that accepts TCP connections to 127.0.0.1 at
// `port` belongs to the current user, and at least one exists. The bearer
// token goes to nobody else.
// Read from /proc, which walks every socket of the machine: the fallback
// where the socket-diagnostics interface (socket_owner.hpp) is refused.
bool loopback_listener_is_own(std::uint16_t port);

// The owner of the socket on 127.0.0.1 whose local port is `local_port`
// and whose peer is 127.0.0.1 at `remote_port`, from /proc; the same
// fallback.
std::optional<unsigned> loopback_connection_uid(std::uint16_t local_port, std::uint16_t remote_port);

// The shared temporary folder: TMPDIR when absolute, else /tmp.
std::string temp_dir();

}  // namespace tamboa::platform
