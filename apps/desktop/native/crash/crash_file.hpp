#pragma once
// crash.txt in the configuration folder: at most one report, the latest.
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace tamboa::app {

inline constexpr std::string_view crash_file_name = "crash.txt";

// Does nothing for a blank line; otherwise creates the folder (missing
// parents too) and replaces crash.txt with exactly this line. Every error
// is ignored.
void write_crash_file(const std::filesystem::path& folder, std::string_view line);

// The same with async-signal-safe calls only, for the signal handlers:
// folder and line as plain bytes, nothing allocated. The line goes to a
// temporary file named for the calling thread and is renamed over
// crash.txt, so two threads that fail together never mix their lines.
void write_crash_line(const char* folder, const char* line, std::size_t size) noexcept;

}  // namespace tamboa::app
