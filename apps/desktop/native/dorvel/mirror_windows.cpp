/*
 * Carries out stored mirror plans, one plan per pass. schedule_mirror_pass starts a timer task,
 * mirror_followup waits and posts create_mirror_window to the main thread, and that pass builds
 * the front plan's window if it does not exist, places and raises it, drops the plan and schedules
 * another pass while plans remain. mirror_pass_scheduled keeps waits from piling up;
 * mirror_build_active and mirror_being_created mark a build in progress. Once the display mode is
 * no longer "every", a pass hides the mirrors and empties the plans instead.
 */
#include "desktop/native/dorvel/mirror_windows.hpp"

#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/dorvel/window_attributes.hpp"
#include "desktop/native/dorvel/window_geometry.hpp"
#include "desktop/native/settings/load.hpp"
#include "platform/posix_io.hpp"
#include "platform/runtime/runtime.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <unistd.h>

#include <algorithm>

namespace tamboa::dorvel {
namespace {

bool every_mode() { return settings::load_ui_settings().display_mode == "every"; }

void stop_mirrors(place::DorvelShell& d) {
  place::hide_mirrors(d);
  d.record.mirror_plans.set({});
}

// Gives an error text on failure and nullopt when the window was created, so a set value means
// there is no window.
std::optional<std::string> build(place::DorvelShell& d, std::string_view label) {
  std::optional<shell::WindowRecord> main = d.seams.dorvel_record ? d.seams.dorvel_record() : std::nullopt;
  if (!main) return std::string("the Dorvel window's record is not known");
  return d.windows.create_window(mirror_window_record(*main, label));
}

}  // namespace

shell::WindowRecord mirror_window_record(const shell::WindowRecord& main, std::string_view label) {
  shell::WindowRecord r = main;
  r.label = std::string(label);
  r.title = "Tam Boa";
  r.width = 708;
  r.height = 460;
  r.x = 0;
  r.y = 0;
  r.centered = false;
  // The newline keeps the flag from running into the last statement of the main window's own
  // script.
  if (!r.start_script.empty()) r.start_script += "\n";
  r.start_script += mirror_flag_script;
  return r;
}

void schedule_mirror_pass(place::DorvelShell& d) {
  if (d.seams.schedule_mirror_creation) {
    d.seams.schedule_mirror_creation();
    return;
  }
  // The exchange tests and sets in one step, so of two threads calling at once only one starts a
  // wait.
  if (d.record.mirror_pass_scheduled.exchange(true)) return;
  if (!d.tasks) {
    // No runtime to wait on: the plans stay for the next scheduling.
    d.record.mirror_pass_scheduled.store(false);
    return;
  }
  runtime::spawn(d.tasks, windows::mirror_followup(d));
}

void create_mirror_window(place::DorvelShell& d) {
  if (d.record.mirror_build_active.load()) {
    schedule_mirror_pass(d);
    return;
  }
  if (!every_mode()) return stop_mirrors(d);
  const auto plans = d.record.mirror_plans.get();
  if (plans.empty()) return;
  // A copy, because the list can be replaced while the window is being built.
  const place::MirrorPlan plan = plans.front();
  if (d.record.mirror_being_created.get() == plan.label) {
    schedule_mirror_pass(d);
    return;
  }
  bool have = d.windows.exists(plan.label);
  if (!have && !d.record.mirror_build_active.exchange(true)) {
    d.record.mirror_being_created.set(plan.label);
    if (auto error = build(d, plan.label)) {
      platform::write_all(STDERR_FILENO, "a copy of the dorvel was not created: " + *error + "\n");
    } else {
      have = true;
      post_window_refresh(d, plan.label);
      d.loop.run_on_main([&d, label = plan.label] { place::apply_dorvel_attributes(d, label); });
    }
    d.record.mirror_being_created.set(std::nullopt);
    d.record.mirror_build_active.store(false);
  }
  // The mode is read again because the setting may have changed during the build.
  if (!every_mode()) return stop_mirrors(d);
  // After a failed build the plan is still in the list, so the next pass tries it again.
  if (!have) {
    schedule_mirror_pass(d);
    return;
  }
  place::set_bounds(d, plan.label, plan.x, plan.y, plan.width, plan.height, "mirror-plan",
                    d.record.reveal_generation());
  place::raise_on_main_thread(d, plan.label);
  const bool more = d.record.mirror_plans.with([&](std::vector<place::MirrorPlan>& list) {
    // Erased by label and not by position, since the front entry may no longer be the plan that
    // was copied.
    std::erase_if(list, [&](const place::MirrorPlan& p) { return p.label == plan.label; });
    return !list.empty();
  });
  if (more) schedule_mirror_pass(d);
}

}  // namespace tamboa::dorvel

namespace tamboa::windows {

runtime::Task<void> mirror_followup(place::DorvelShell& d) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  timer.expires_after(d.record.mirror_pass_delay);
  co_await timer.async_wait(boost::asio::use_awaitable_t<runtime::Executor>{});
  // Cleared before the pass is posted; otherwise the pass could not schedule its successor.
  d.record.mirror_pass_scheduled.store(false);
  place::DorvelShell* shell = &d;
  d.loop.run_on_main([shell] { dorvel::create_mirror_window(*shell); });
}

}  // namespace tamboa::windows
