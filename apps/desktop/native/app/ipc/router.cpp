/*
 * Joins the subsystems' rows into one table and takes each call from lookup to reply. Dispatch
 * finds the route, numbers the call and refuses what a mirror window may not run; then a main
 * command is answered before dispatch returns, while a task command is spawned and answers when
 * its body ends. Routes with an arrival queue share one draining task, so their calls never
 * overlap. Tasks hold a pointer to their route, so the table must outlive them.
 */
#include "desktop/native/app/ipc/router.hpp"

#include "desktop/native/app/app_tasks.hpp"
#include "desktop/native/app/ipc/app_commands.hpp"
#include "desktop/native/app/visibility_commands.hpp"
#include "desktop/native/cards/road_commands.hpp"
#include "desktop/native/connect/agent_status_commands.hpp"
#include "desktop/native/connect/connect_commands.hpp"
#include "desktop/native/dorvel/dorvel_commands.hpp"
#include "desktop/native/dorvel/dorvel_style.hpp"
#include "desktop/native/dorvel/drag_drop.hpp"
#include "desktop/native/pet/pet_commands.hpp"
#include "desktop/native/settings/settings_commands.hpp"
#include "desktop/native/sound/sound_commands.hpp"
#include "desktop/native/jump/jump_commands.hpp"
#include "desktop/native/selftest/selftest_commands.hpp"
#include "desktop/native/updater/update_commands.hpp"
#include "desktop/native/onboard/onboard_commands.hpp"
#include "desktop/native/usage/usage_meter.hpp"
#include "desktop/native/relay/relay_commands.hpp"
#include "desktop/native/stats/card_commands.hpp"

#include <atomic>
#include <algorithm>
#include <deque>
#include <exception>
#include <mutex>

namespace tamboa::ipc {

// Calls of one route waiting for their turn. The mutex guards both fields, because dispatch adds
// calls while the draining task removes them.
struct ArrivalQueue {
  std::mutex mutex;
  std::deque<Call> calls;
  // True from the moment a drain is due to start until it finds the queue empty; at most one drain
  // runs per queue.
  bool draining = false;
};

std::shared_ptr<ArrivalQueue> make_arrival_queue() { return std::make_shared<ArrivalQueue>(); }

namespace {

std::string failed_text(std::string_view name, const char* what) {
  return "command " + std::string(name) + " failed: " + (what != nullptr ? what : "unknown error");
}

// A std::exception from the body becomes a failure, so the page still gets its answer.
Answer run_main(const Route& route, Call& call) {
  try {
    return route.main(call.app, call.request);
  } catch (const std::exception& e) {
    return failure(failed_text(route.name, e.what()));
  }
}

// Owns the call for the whole run, which keeps the reply alive across the await. The body is both
// created and awaited inside the try, so a std::exception from either step ends up as the answer.
runtime::Task<void> run_task(const Route* route, Call call) {
  Answer answer;
  try {
    auto body = route->task(call.app, call.request);
    answer = co_await std::move(body);
  } catch (const std::exception& e) {
    answer = failure(failed_text(route->name, e.what()));
  }
  call.reply.answer(answer);
}

// Runs the queued calls one after another until none is left.
runtime::Task<void> drain_arrivals(const Route* route, std::shared_ptr<ArrivalQueue> queue) {
  for (;;) {
    std::optional<Call> next;
    {
      std::lock_guard lock(queue->mutex);
      if (queue->calls.empty()) {
        // Cleared under the same lock that saw the queue empty. Were the lock released in between,
        // a call could arrive, see a drain still marked as running, start none and be left
        // waiting.
        queue->draining = false;
        co_return;
      }
      next.emplace(std::move(queue->calls.front()));
      queue->calls.pop_front();
    }
    // Awaited outside the lock, so new calls can queue up meanwhile. The next call is taken only
    // after this one has been answered, and a body that throws a std::exception does not stop the
    // drain.
    co_await run_task(route, std::move(*next));
  }
}

std::vector<Route> join_routes() {
  std::vector<Route> routes;
  add_routes(routes, app::app_commands());
  add_routes(routes, app::visibility_commands());
  add_routes(routes, app::road_commands());
  add_routes(routes, dorvel::dorvel_commands());
  add_routes(routes, dorvel::style_commands());
  add_routes(routes, pointer::drag_commands());
  add_routes(routes, connect::connect_commands());
  add_routes(routes, connect::agent_status_commands());
  add_routes(routes, pet::pet_commands());
  add_routes(routes, settings::settings_commands());
  add_routes(routes, sound::sound_commands());
  add_routes(routes, jump::jump_commands());
  add_routes(routes, selftest::selftest_commands());
  add_routes(routes, updater::update_commands());
  add_routes(routes, onboard::onboard_commands());
  add_routes(routes, usage::usage_commands());
  add_routes(routes, relay::relay_commands());
  add_routes(routes, card::card_commands());
  // Lookup is a linear search and does not rely on this order. The sort does not settle which of
  // two equal names comes first, so names must be unique.
  std::sort(routes.begin(), routes.end(), [](const Route& a, const Route& b) { return a.name < b.name; });
  return routes;
}

}  // namespace

std::string not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

// These texts serve the without_owner overloads, for example "command decide failed: the program's
// road is not made".
Answer road_not_made(std::string_view name) { return failure(failed_text(name, "the program's road is not made")); }

Answer pet_not_made(std::string_view name) { return failure(failed_text(name, "the pet's record is not made")); }
Answer settings_not_made(std::string_view name) { return failure(failed_text(name, "the settings are not made")); }
Answer jump_not_made(std::string_view name) { return failure(failed_text(name, "the window search is not made")); }
Answer selftest_not_made(std::string_view name) { return failure(failed_text(name, "the self-test's record is not made")); }
Answer updater_not_made(std::string_view name) { return failure(failed_text(name, "the updater is not made")); }
Answer usage_not_made(std::string_view name) { return failure(failed_text(name, "the usage meter is not made")); }
Answer relay_not_made(std::string_view name) { return failure(failed_text(name, "the relay is not made")); }
Answer card_not_made(std::string_view name) { return failure(failed_text(name, "the card's record is not made")); }
Answer onboarding_not_made(std::string_view name) {
  return failure(failed_text(name, "the onboarding's record is not made"));
}

const std::vector<Route>& program_routes() {
  // Built on the first call and constant afterwards, so route pointers taken from it stay valid
  // for later tasks.
  static const std::vector<Route> routes = join_routes();
  return routes;
}

// Compares every pair, so it works on an unsorted table as well; an empty one gives none.
std::optional<std::string> repeated_name(std::span<const Route> routes) {
  for (std::size_t i = 0; i < routes.size(); ++i) {
    for (std::size_t k = i + 1; k < routes.size(); ++k) {
      if (routes[i].name == routes[k].name) return "command " + std::string(routes[i].name) + " is declared twice";
    }
  }
  return std::nullopt;
}

const Route* find_route(std::string_view name, std::span<const Route> routes) {
  for (const Route& route : routes) {
    if (route.name == name) return &route;
  }
  return nullptr;
}

bool mirror_may_call(std::string_view window, std::string_view name) {
  // The hyphen matters: "dorvel-2" is held to the list, while "dorvel" and other labels may call
  // everything.
  if (!window.starts_with("dorvel-")) return true;
  return std::find(mirror_commands.begin(), mirror_commands.end(), name) != mirror_commands.end();
}

bool dispatch(Call call, std::span<const Route> routes) {
  const Route* route = find_route(call.request.name, routes);
  if (route == nullptr) return false;
  static std::atomic<std::uint64_t> arrivals{0};
  // The first routed call gets 1, and the count runs across all routes. A call refused below still
  // uses up a number; an unknown name does not.
  call.request.arrival = arrivals.fetch_add(1) + 1;
  if (!mirror_may_call(call.request.window, route->name)) {
    // The page refrains as well; this holds even when it does not.
    call.reply.answer(failure("Command " + std::string(route->name) + " is not for a mirror window"));
    return true;
  }
  if (route->mode == RunMode::main) {
    const Answer answer = run_main(*route, call);
    call.reply.answer(answer);
    return true;
  }
  // Checked after the main commands, which therefore work without a runtime.
  if (call.app.runtime == nullptr) {
    call.reply.answer(failure(failed_text(route->name, "the task runtime is not running")));
    return true;
  }
  // Copied first, because the call is moved away before the spawn that needs the handle.
  app::AppHandle app = call.app;
  if (route->arrivals) {
    // Queued on the main thread, so the order is the pages' order.
    bool start = false;
    {
      std::lock_guard lock(route->arrivals->mutex);
      route->arrivals->calls.push_back(std::move(call));
      // The exchange returns the former state: the first call finds false and starts a drain, a
      // second one during that drain finds true and is only queued.
      start = !std::exchange(route->arrivals->draining, true);
    }
    if (start) app::spawn_task(app, drain_arrivals(route, route->arrivals));
    return true;
  }
  // Without a queue, calls of the same command may overlap and finish in any order.
  app::spawn_task(app, run_task(route, std::move(call)));
  return true;
}

bool dispatch(Call call) { return dispatch(std::move(call), program_routes()); }

}  // namespace tamboa::ipc
