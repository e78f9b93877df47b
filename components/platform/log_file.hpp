#pragma once
// The program's log files in the configuration folder's "logs": a closed
// set, so a caller names an entry and no other file is ever written.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tamboa::platform {

enum class LogFile : std::uint8_t { bridge, dorvel, hooks, diag };

struct LogFileRow {
  LogFile file;
  std::string_view name;
};

inline constexpr std::array<LogFileRow, 4> log_files{{
    {LogFile::bridge, "bridge.log"},
    {LogFile::dorvel, "dorvel.log"},
    {LogFile::hooks, "hooks.log"},
    {LogFile::diag, "diag.log"},
}};

constexpr bool log_files_in_enum_order() {
  for (std::size_t i = 0; i < log_files.size(); ++i) {
    if (static_cast<std::size_t>(log_files[i].file) != i) return false;
  }
  return true;
}
static_assert(log_files_in_enum_order());

constexpr std::string_view log_file_name(LogFile file) { return log_files[static_cast<std::size_t>(file)].name; }

}  // namespace tamboa::platform
