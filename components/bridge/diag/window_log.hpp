#pragma once
// Window and pointer diagnostics: a side log outside the log writer, written
// on the caller's thread and never rotated. TAM_BOA_POINTER_LOG switches it
// on: "true" or "1" means standard error, anything else is a file path.
#include <mutex>
#include <string>
#include <string_view>

namespace tamboa::diag {

class WindowLog {
 public:
  // The setting as read from the environment; empty means off.
  explicit WindowLog(std::string_view setting);
  ~WindowLog();
  WindowLog(const WindowLog&) = delete;
  WindowLog& operator=(const WindowLog&) = delete;

  void write(std::string_view text);
  bool enabled() const { return !setting_.empty(); }

 private:
  std::string setting_;
  bool to_stderr_ = false;
  std::mutex mutex_;
  int fd_ = -1;
};

// The process-wide side log; its setting is read once, on the first call.
void window_log_line(std::string_view text);
// Whether the side log is on: the diagnostics that only feed it are skipped
// otherwise.
bool window_log_enabled();

// Whether TAM_BOA_POINTER_LOG is set and not blank: the window diagnostics
// (frame captures, the paint check) run only then.
bool pointer_log_on();

}  // namespace tamboa::diag
