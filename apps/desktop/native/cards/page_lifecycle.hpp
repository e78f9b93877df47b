#pragma once
// How the web pages tell the native side that they live: ready, the Dorvel
// page's ready, heartbeat and stop, and its log lines. They drive the
// bridge's page flag (requests wait for the user only while it is on) and
// the Dorvel window record's page-live flag.
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/task.hpp"

namespace tamboa::app {

struct Road;

inline constexpr std::string_view ready_file_variable = "TAM_BOA_READY_FILE";
inline constexpr std::size_t max_ready_file_bytes = 260;
inline constexpr std::size_t max_page_log_bytes = 300;

// The readiness file's path from the variable's value: 1 to 260 bytes
// without control characters; none otherwise.
std::optional<std::string> ready_file_path(std::string_view value);

// Appends "<page>\n" to the readiness file for the settings, connect and
// Dorvel pages while the variable names one; failures are ignored.
void note_page_ready(std::string_view page);

// The text of a page's log line as dorvel.log stores it: line breaks made
// blanks, cut to 300 bytes at a character boundary, filtered word by word.
std::string page_log_text(std::string_view line);

// Each answers none (null) or the error text.
runtime::Task<std::optional<std::string>> page_ready(Road& road, std::string page);
runtime::Task<std::optional<std::string>> dorvel_ready(Road& road);
runtime::Task<void> dorvel_heartbeat(Road& road);
runtime::Task<void> dorvel_page_stopped(Road& road);
void dorvel_log(std::string_view line);

// The web process of a window died: for the Dorvel window this is the
// page's stop, so waiting requests go back to their hooks at once.
runtime::Task<void> web_process_terminated(Road& road, std::string label);

}  // namespace tamboa::app
