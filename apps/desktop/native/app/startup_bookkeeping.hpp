#pragma once
// What a start leaves in the configuration folder before any window
// exists: the report for a run that did not end through the event loop,
// the run-open marker, the first start of a new version and the line that
// names who started the program. Every file error is ignored.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::app {

inline constexpr std::string_view run_open_file = "run-open";
inline constexpr std::string_view started_version_file = "started-version";  // in "updates"

// A run-open marker left behind is deleted; unless crash.txt is already
// there, the previous-run report takes its place.
void check_previous_run(const std::filesystem::path& config);

// Creates the folder and writes run-open with "1".
void mark_run_open(const std::filesystem::path& config);

// Deleted when the event loop has ended.
void clear_run_open(const std::filesystem::path& config);

// When updates/started-version (trimmed) is not this version, logs
// "update step=first-start" and writes the version there.
void note_version_start(const std::filesystem::path& config, std::string_view version);

// The parent's image name as the caller line shows it: after the last
// separator, trimmed; "none" when empty, when it still holds ':', '\' or
// '/', or when the parent cannot be found.
std::string parent_name(const std::optional<std::string>& parent_image);

// Logs "start parent=<name>" for the process that started this one.
void log_start_parent();

}  // namespace tamboa::app
