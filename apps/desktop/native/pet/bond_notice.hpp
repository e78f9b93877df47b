#pragma once
// The bond notice: a short text about what the pet learned or got, shown
// as a desktop notification that a newer one replaces in place and that is
// withdrawn a while after the last one. One withdraw timer, re-armed by
// every notice, so an earlier notice's time never closes a later one.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace tamboa::bond {

inline constexpr std::size_t notice_chars = 180;
inline constexpr std::string_view notice_title = "Tam Boa";

// Trimmed, control characters (U+0000-U+001F, U+007F-U+009F) dropped, at
// most 180 characters.
std::string clean_notice(std::string_view text);

struct NoticeTimings {
  std::chrono::milliseconds shown{10000};          // how long the server shows it
  std::chrono::milliseconds withdraw_after{8000};  // after the last notice
};

// The platform's notification; `show` true when the server took it.
// `on_notice_thread` runs the withdraw where the shows run (the main
// thread); empty: on the timer's own thread.
struct NoticeSeams {
  std::function<bool(std::string_view title, std::string_view body, std::chrono::milliseconds shown)> show;
  std::function<void()> withdraw;
  std::function<void(std::function<void()>)> on_notice_thread;
};

class NoticeBoard {
 public:
  explicit NoticeBoard(NoticeSeams seams, NoticeTimings timings = {});
  ~NoticeBoard();
  NoticeBoard(const NoticeBoard&) = delete;
  NoticeBoard& operator=(const NoticeBoard&) = delete;

  // The bond_notice body: false for a text empty after cleaning or one the
  // server did not take; otherwise shown and the withdraw timer re-armed.
  bool post(std::string_view text);

 private:
  void arm();
  void run_timer();
  void withdraw_if_last(std::uint64_t shown);

  NoticeSeams seams_;
  NoticeTimings timings_;
  // Held across a show and across a withdraw, so neither cuts into the
  // other; `shown_` counts the notices, so a withdraw meant for an earlier
  // one leaves a newer one alone.
  std::mutex notice_mutex_;
  std::uint64_t shown_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::chrono::steady_clock::time_point> due_;
  std::uint64_t due_for_ = 0;  // the notice count the timer was armed at
  bool stopping_ = false;
  std::thread timer_;
};

}  // namespace tamboa::bond
