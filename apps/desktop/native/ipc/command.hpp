#pragma once
// One page command as its owner declares it: a row of name, run mode,
// argument keys and body. The body takes the owner's record and its decoded
// argument struct (and, when it asks for it, the request itself):
//
//   Answer set_typing(DorvelShell& d, const TypingArgs& args);
//   runtime::Task<Answer> decide(Road& road, DecideArgs args, const Request& request);
//
//   constexpr ipc::Command<Road> rows[] = {ipc::command<&decide>("decide"), ...};
//
// The run mode follows from the body: a task body runs on the task runtime,
// any other on the main thread within the call.
#include "desktop/native/ipc/answer.hpp"
#include "desktop/native/ipc/arguments.hpp"
#include "platform/runtime/task.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace tamboa::ipc {

enum class RunMode : std::uint8_t { main, task };

// A page's call as its body may read it.
struct Request {
  std::string name;     // exactly as the page sent it
  nlohmann::json args;  // an object; empty when the page passed none
  std::string window;   // the calling window's label
  // The call's place among all the pages' calls as the router received
  // them (1, 2, ...): task calls may start out of that order. 0 when it
  // did not come through the router.
  std::uint64_t arrival = 0;
};

template <class Owner>
struct Command {
  std::string_view name;
  RunMode mode = RunMode::main;
  ArgList args;
  Answer (*main)(Owner& owner, const Request& request) = nullptr;
  runtime::Task<Answer> (*task)(Owner& owner, Request request) = nullptr;
  // A task command whose calls run one at a time, in the order they
  // arrived: the next starts when the one before has answered.
  bool in_arrival_order = false;

  constexpr Command one_at_a_time() const {
    Command row = *this;
    row.in_arrival_order = true;
    return row;
  }
};

namespace detail {

template <class Body>
struct body_traits;
template <class R, class O, class A>
struct body_traits<R (*)(O&, A)> {
  using result = R;
  using owner = O;
  using args = std::remove_cvref_t<A>;
  static constexpr bool takes_request = false;
};
template <class R, class O, class A, class Q>
struct body_traits<R (*)(O&, A, Q)> : body_traits<R (*)(O&, A)> {
  static constexpr bool takes_request = true;
};

template <auto Body>
using traits = body_traits<decltype(Body)>;

template <auto Body>
Answer run_main(typename traits<Body>::owner& owner, const Request& request) {
  typename traits<Body>::args args{};
  if (auto error = decode(request.args, request.name, args)) return failure(std::move(*error));
  if constexpr (traits<Body>::takes_request) {
    return Body(owner, std::move(args), request);
  } else {
    return Body(owner, std::move(args));
  }
}

template <auto Body>
runtime::Task<Answer> run_task(typename traits<Body>::owner& owner, Request request) {
  typename traits<Body>::args args{};
  if (auto error = decode(request.args, request.name, args)) co_return failure(std::move(*error));
  // The request lives in this frame until the body has ended.
  if constexpr (traits<Body>::takes_request) {
    co_return co_await Body(owner, std::move(args), request);
  } else {
    co_return co_await Body(owner, std::move(args));
  }
}

}  // namespace detail

template <auto Body>
constexpr Command<typename detail::traits<Body>::owner> command(std::string_view name) {
  using T = detail::traits<Body>;
  Command<typename T::owner> row{name, RunMode::main, arg_list<typename T::args>()};
  if constexpr (std::is_same_v<typename T::result, runtime::Task<Answer>>) {
    row.mode = RunMode::task;
    row.task = &detail::run_task<Body>;
  } else {
    static_assert(std::is_same_v<typename T::result, Answer>, "a body answers an Answer or a task of one");
    row.main = &detail::run_main<Body>;
  }
  return row;
}

}  // namespace tamboa::ipc
