#pragma once
// One page call of a program command as the router sees it: the name, the
// arguments object, the calling window, the application, and the reply that
// answers the page exactly once.
#include "desktop/native/app/app_handle.hpp"
#include "platform/runtime/task.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <string>
#include <string_view>

namespace tamboa::ipc {

// A command's outcome: a JSON value, or an error text for the page.
struct Answer {
  bool ok = true;
  nlohmann::json value;
};
inline Answer success(nlohmann::json value = nullptr) { return {true, std::move(value)}; }
inline Answer failure(std::string text) { return {false, nlohmann::json(std::move(text))}; }

// The page's pending call. Answered at most once, from any thread: the
// answer reaches the page through the main thread. A reply that is never
// answered leaves the page's call waiting; the router answers every call
// that it takes.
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

struct Call {
  std::string name;      // exactly as the page sent it
  nlohmann::json args;   // an object; empty when the page passed none
  std::string label;     // the calling window
  app::AppHandle app;
  Reply reply;
};

enum class RunMode : std::uint8_t { main, task };

enum class ArgKind : std::uint8_t {
  text,
  boolean,
  number,
  optional_text,  // a missing key or null gives none
  record,         // any JSON value; the command decodes it
  optional_record,  // the same, and a missing key is the command's to read
};

struct ArgSpec {
  std::string_view key;
  ArgKind kind = ArgKind::text;
};

// A row's argument keys in the order they are read; written in place, so a
// command's row is one line of the table.
class ArgList {
 public:
  static constexpr std::size_t capacity = 16;
  constexpr ArgList() = default;
  constexpr ArgList(std::initializer_list<ArgSpec> specs) {
    for (const ArgSpec& s : specs) {
      if (count_ < capacity) items_[count_++] = s;
    }
  }
  constexpr const ArgSpec* begin() const { return items_.data(); }
  constexpr const ArgSpec* end() const { return items_.data() + count_; }
  constexpr std::size_t size() const { return count_; }

 private:
  std::array<ArgSpec, capacity> items_{};
  std::size_t count_ = 0;
};

using MainBody = Answer (*)(Call& call);
using TaskBody = runtime::Task<Answer> (*)(Call& call);

// One row of the command table. The arguments are checked in this order
// before the body runs.
struct CommandRow {
  std::string_view name;
  RunMode mode;
  ArgList args;
  MainBody main_body = nullptr;
  TaskBody task_body = nullptr;
};

}  // namespace tamboa::ipc
