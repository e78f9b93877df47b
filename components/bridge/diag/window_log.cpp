/*
 * Turns one environment setting into a process-wide log that puts timestamped lines on standard
 * error or in a file. The constructor trims and classifies the setting once. A write builds its
 * line first, then takes the mutex, which covers the descriptor and the output. The file is opened
 * by the first write that needs it and stays open for later ones.
 */
#include "bridge/diag/window_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/text.hpp"
#include "bridge/diag/log_text.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::diag {
namespace {

std::string setting_from_environment() {
  const char* value = std::getenv("TAM_BOA_POINTER_LOG");
  if (value == nullptr) return {};
  const std::string_view raw(value);
  // A value that UTF-8 validation would change counts as unset, so no altered path is ever opened.
  if (text::valid_utf8(raw) != raw) return {};
  return std::string(raw);
}

}  // namespace

bool pointer_log_on() { return !text::trim(setting_from_environment()).empty(); }

WindowLog::WindowLog(std::string_view setting) : setting_(text::trim(setting)) {
  const std::string lower = text::ascii_lower(setting_);
  to_stderr_ = lower == "true" || lower == "1";
}

WindowLog::~WindowLog() {
  if (fd_ >= 0) ::close(fd_);
}

void WindowLog::write(std::string_view text) {
  if (setting_.empty()) return;
  std::string line = timestamp();
  line += ' ';
  line += text;
  line += '\n';
  std::lock_guard lock(mutex_);
  if (to_stderr_) {
    std::fputs("tam-boa-pointer ", stderr);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return;
  }
  if (fd_ < 0) {
    // A failed open keeps nothing, so the next call tries again.
    fd_ = platform::open_append_regular(setting_, true).release();
    if (fd_ < 0) return;
  }
  platform::append_line_whole(fd_, line);
}

namespace {

WindowLog& process_window_log() {
  // Allocated and not deleted, so a line logged while static objects are being destroyed still
  // finds a live object.
  static WindowLog* log = new WindowLog(setting_from_environment());
  return *log;
}

}  // namespace

void window_log_line(std::string_view text) { process_window_log().write(text); }

bool window_log_enabled() { return process_window_log().enabled(); }

}  // namespace tamboa::diag
