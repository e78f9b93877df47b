#pragma once
// One desktop notification of the program's own, through the desktop's
// notification server (org.freedesktop.Notifications): showing again
// replaces the one on screen in place, withdrawing closes it. Calls are
// taken one at a time; each waits for the server's answer.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tamboa::platform {

class DesktopNotice {
 public:
  explicit DesktopNotice(std::string app_name);
  ~DesktopNotice();
  DesktopNotice(const DesktopNotice&) = delete;
  DesktopNotice& operator=(const DesktopNotice&) = delete;

  // Shows the text (plain, never markup) for `expire` with the information
  // icon; false when there is no server or it refused.
  bool show(std::string_view title, std::string_view body, std::chrono::milliseconds expire);

  // Closes the notification shown last, when there is one.
  void withdraw();

 private:
  struct Shown;
  std::mutex mutex_;
  std::string app_name_;
  std::unique_ptr<Shown> shown_;
};

}  // namespace tamboa::platform
