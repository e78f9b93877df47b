/*
 * Shows short pet notices and takes the last one down after a delay. A post shows the text, counts
 * it and re-arms one timer thread, which starts with the first notice. When the time runs out, the
 * thread hands back the count it was armed with, and the notice is withdrawn only if that count is
 * still the newest.
 */
#include "desktop/native/pet/bond_notice.hpp"

#include "platform/text.hpp"

#include <pthread.h>

#include <exception>

namespace tamboa::bond {

std::string clean_notice(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  std::string out;
  std::size_t taken = 0;
  // The limit counts characters, not bytes, and dropped control characters do not use it up.
  for (std::size_t pos = 0; pos < trimmed.size() && taken < notice_chars;) {
    const char32_t c = text::next_char(trimmed, pos);
    if (text::is_control(c)) continue;
    text::append_utf8(out, c);
    ++taken;
  }
  return out;
}

NoticeBoard::NoticeBoard(NoticeSeams seams, NoticeTimings timings)
    : seams_(std::move(seams)), timings_(timings) {}

NoticeBoard::~NoticeBoard() {
  {
    const std::lock_guard hold(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (timer_.joinable()) timer_.join();
}

bool NoticeBoard::post(std::string_view text) {
  const std::string body = clean_notice(text);
  if (body.empty() || !seams_.show) return false;
  const std::lock_guard notice(notice_mutex_);
  if (!seams_.show(notice_title, body, timings_.shown)) return false;
  ++shown_;
  arm();
  return true;
}

void NoticeBoard::withdraw_if_last(std::uint64_t shown) {
  const std::lock_guard notice(notice_mutex_);
  if (shown == shown_ && seams_.withdraw) seams_.withdraw();
}

void NoticeBoard::arm() {
  const std::lock_guard hold(mutex_);
  due_ = std::chrono::steady_clock::now() + timings_.withdraw_after;
  due_for_ = shown_;
  if (!timer_.joinable()) {
    try {
      timer_ = std::thread([this] { run_timer(); });
    } catch (const std::exception&) {
      // No timer: the server's own time-out takes the notice away.
      due_.reset();
      return;
    }
  }
  wake_.notify_all();
}

void NoticeBoard::run_timer() {
  ::pthread_setname_np(::pthread_self(), "bond-notice");
  std::unique_lock hold(mutex_);
  while (!stopping_) {
    if (!due_) {
      wake_.wait(hold);
      continue;
    }
    const auto due = *due_;
    // A notice posted while the timer was waking moves due_, so the old deadline is ignored and
    // the wait starts over.
    if (wake_.wait_until(hold, due) == std::cv_status::timeout && due_ == due) {
      due_.reset();
      const std::uint64_t shown = due_for_;
      // post takes notice_mutex_ and then mutex_; withdrawing with mutex_ still held would take
      // them the other way round and could deadlock.
      hold.unlock();
      auto withdraw = [this, shown] { withdraw_if_last(shown); };
      if (seams_.on_notice_thread) {
        seams_.on_notice_thread(std::move(withdraw));
      } else {
        withdraw();
      }
      hold.lock();
    }
  }
}

}  // namespace tamboa::bond
