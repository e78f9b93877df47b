/*
 * Both loggers look up their environment variable anew on each call and pass the finished line to
 * append_to, which silently drops it when the file cannot be opened.
 */
#include "bridge/server/hook_logs.hpp"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "platform/text.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::server {
namespace {

// Opened for each line and closed again; only a regular file is taken, so
// a FIFO under the name cannot stall a request.
void append_to(const std::string& path, std::string_view line) {
  auto fd = platform::open_append_regular(path);
  if (!fd) return;
  (void)platform::append_line_whole(fd.get(), line);
}

bool holds_white_space(std::string_view s) {
  // The loop has no step of its own: next_char moves pos past the character it reads.
  for (std::size_t pos = 0; pos < s.size();) {
    if (text::is_white_space(text::next_char(s, pos))) return true;
  }
  return false;
}

std::mutex timing_mutex;
std::optional<std::chrono::steady_clock::time_point> timing_start;  // under timing_mutex

}  // namespace

void append_hook_log(std::string_view line) {
  const char* value = std::getenv("TAM_BOA_HOOK_LOG");
  if (value == nullptr) return;
  const std::string_view path = text::trim(value);
  if (path.empty()) return;
  append_to(std::string(path), line);
}

void timing_log(std::string_view phase, std::string_view detail) {
  if (detail.empty() || holds_white_space(detail)) return;
  // Held until the append is done, so lines from concurrent calls land in the order of their
  // times.
  std::lock_guard held(timing_mutex);
  const char* path = std::getenv("TAM_BOA_TIMING_LOG");
  if (path == nullptr || *path == '\0') return;
  const auto now = std::chrono::steady_clock::now();
  // Calls made while the variable is unset do not start the clock. The starting call logs 0, one
  // 1.5 seconds later 1500.
  if (!timing_start) timing_start = now;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - *timing_start).count();
  std::string line;
  line.append(phase).append(" ").append(detail).append(" ").append(std::to_string(ms)).append("\n");
  append_to(path, line);
}

}  // namespace tamboa::server
