#pragma once
// Who started this hook run: the chain of processes above it, the parent's
// command line for the log, and the Cursor payload file that the wrapper
// names after -literalpath.
#include "platform/process.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::hook_mode {

inline constexpr std::size_t max_ancestors = 8;
// What the log lines name of the chain: the parent and the grandparent.
inline constexpr std::size_t logged_ancestors = 2;

struct Caller {
  std::vector<std::string> ancestors;  // nearest first
  std::string parent = "none";
  std::string grandparent = "none";
  std::optional<platform::ProcessId> parent_id;
  std::string full_cmdline = "none";
  std::string cmdline = "none";  // logged form
  std::optional<std::string> payload_file;
};

// What identify_caller reads of the system; tests pass their own.
struct ProcessView {
  std::optional<platform::ProcessId> (*parent)(platform::ProcessId) = platform::parent_process;
  std::optional<std::string> (*image)(platform::ProcessId) = platform::image_path;
  std::optional<std::string> (*cmdline)(platform::ProcessId) = platform::command_line;
};

// Walks at most `depth` ancestors (at most max_ancestors): only a run that
// looks for Cursor above it needs more than the logged two.
Caller identify_caller(std::size_t depth = max_ancestors);
Caller identify_caller(platform::ProcessId self, const ProcessView& view,
                       const std::vector<std::string>& homes, std::string_view temp_dir,
                       std::size_t depth = max_ancestors);

// The image file name: after the last \ or /, trimmed.
std::string image_file_name(std::string_view path);

std::string flatten_field(std::string_view s, char32_t a, char32_t b, char32_t c);
std::string tilde_home(std::string_view s, std::string_view home);

// USERPROFILE then HOME, trimmed, trailing separators removed, at least 3 bytes.
std::vector<std::string> home_candidates();

// The logged form of a full command line.
std::string logged_cmdline(std::string_view full, const std::vector<std::string>& homes);

// The payload file named after -literalpath, when it qualifies.
std::optional<std::string> cursor_payload_file(std::string_view full, std::string_view temp_dir);
bool payload_file_qualifies(std::string_view path, std::string_view temp_dir);

}  // namespace tamboa::hook_mode
