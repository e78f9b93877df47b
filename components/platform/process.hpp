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

// The process's arguments joined by blanks, as one command-line text.
std::optional<std::string> command_line(ProcessId pid);

// When the current process was created, in Unix milliseconds.
std::optional<std::int64_t> own_start_unix_ms();

// Whether every listener that accepts TCP connections to 127.0.0.1 at
// `port` belongs to the current user, and at least one exists. The bearer
// token goes to nobody else.
bool loopback_listener_is_own(std::uint16_t port);

// The shared temporary folder: TMPDIR when absolute, else /tmp.
std::string temp_dir();

}  // namespace tamboa::platform
