#pragma once
// The page's pending call: answered at most once, from any thread; the
// answer reaches the page through the main thread. A reply that is never
// answered leaves the page's call waiting; the router answers every call
// that it takes.
#include "desktop/native/ipc/answer.hpp"
#include "platform/shell/main_loop.hpp"
#include "platform/shell/window_shell.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace tamboa::ipc {

class Reply {
 public:
  Reply() = default;
  Reply(shell::MainLoop* loop, shell::WindowShell* windows, std::string label, std::uint64_t id)
      : loop_(loop), windows_(windows), label_(std::move(label)), id_(id) {}
  Reply(Reply&& other) noexcept { *this = std::move(other); }
  Reply& operator=(Reply&& other) noexcept {
    loop_ = std::exchange(other.loop_, nullptr);
    windows_ = std::exchange(other.windows_, nullptr);
    label_ = std::move(other.label_);
    id_ = other.id_;
    return *this;
  }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  void answer(const Answer& answer);
  bool pending() const { return loop_ != nullptr; }
  std::uint64_t id() const { return id_; }

 private:
  shell::MainLoop* loop_ = nullptr;
  shell::WindowShell* windows_ = nullptr;
  std::string label_;
  std::uint64_t id_ = 0;
};

}  // namespace tamboa::ipc
