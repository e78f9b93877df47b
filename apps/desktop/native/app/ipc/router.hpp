#pragma once
// The IPC command router: every page call of a program command comes here,
// is looked up by its exact name among the rows the subsystems export, and
// runs either within the call on the main thread or as its own task on the
// runtime; task replies come back in the order the tasks end.
#include "desktop/native/app/app_handle.hpp"
#include "desktop/native/app/ipc/reply.hpp"
#include "desktop/native/ipc/command.hpp"
#include "desktop/native/onboard/onboarding.hpp"
#include "desktop/native/pet/pet_record.hpp"
#include "desktop/native/selftest/selftest_host.hpp"
#include "desktop/native/sound/cue_player.hpp"
#include "desktop/native/relay/relay_record.hpp"
#include "desktop/native/stats/card_record.hpp"
#include "desktop/native/updater/updater_record.hpp"
#include "desktop/native/usage/usage_meter.hpp"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::ipc {

struct Call {
  Request request;
  app::AppHandle app;
  Reply reply;
};

// A subsystem's row with its owner found in the application: the owner's
// record, or none when this run has not made it.
struct ArrivalQueue;

struct Route {
  std::string_view name;
  RunMode mode = RunMode::main;
  ArgList args;
  std::function<Answer(app::AppHandle& app, const Request& request)> main;
  std::function<runtime::Task<Answer>(app::AppHandle app, Request request)> task;
  // Set for a task command whose calls run one at a time in arrival order:
  // the calls waiting their turn.
  std::shared_ptr<ArrivalQueue> arrivals{};
};

// A fresh queue for a route whose calls keep their arrival order.
std::shared_ptr<ArrivalQueue> make_arrival_queue();

// Where each owner of commands lives in the application.
inline app::AppHandle* owner_in(app::AppHandle& app, app::AppHandle*) { return &app; }
inline app::Road* owner_in(app::AppHandle& app, app::Road*) { return app.road; }
inline place::DorvelShell* owner_in(app::AppHandle& app, place::DorvelShell*) { return app.dorvel; }
inline connect::Connection* owner_in(app::AppHandle& app, connect::Connection*) { return app.connection; }
inline pet::PetRecord* owner_in(app::AppHandle& app, pet::PetRecord*) { return app.pet; }
inline settings::SettingsHost* owner_in(app::AppHandle& app, settings::SettingsHost*) { return app.settings; }
inline sound::CuePlayer* owner_in(app::AppHandle& app, sound::CuePlayer*) { return app.sound; }
inline jump::Jumper* owner_in(app::AppHandle& app, jump::Jumper*) { return app.jump; }
inline selftest::SelftestHost* owner_in(app::AppHandle& app, selftest::SelftestHost*) { return app.selftest; }
inline updater::UpdaterRecord* owner_in(app::AppHandle& app, updater::UpdaterRecord*) { return app.updater; }
inline onboard::Onboarding* owner_in(app::AppHandle& app, onboard::Onboarding*) { return app.onboarding; }
inline usage::UsageRecord* owner_in(app::AppHandle& app, usage::UsageRecord*) { return app.usage; }
inline relay::RelayRecord* owner_in(app::AppHandle& app, relay::RelayRecord*) { return app.relay; }
inline card::CardRecord* owner_in(app::AppHandle& app, card::CardRecord*) { return app.card; }

// What a command answers when this run has not made its owner: the road's
// commands fail; without a Dorvel window its commands have nothing to do,
// nor the sound command without a player.
Answer road_not_made(std::string_view name);
inline Answer without_owner(std::string_view name, app::Road*) { return road_not_made(name); }
inline Answer without_owner(std::string_view, place::DorvelShell*) { return success(); }
inline Answer without_owner(std::string_view, app::AppHandle*) { return success(); }
inline Answer without_owner(std::string_view name, connect::Connection*) { return road_not_made(name); }
Answer pet_not_made(std::string_view name);
inline Answer without_owner(std::string_view name, pet::PetRecord*) { return pet_not_made(name); }
Answer settings_not_made(std::string_view name);
inline Answer without_owner(std::string_view name, settings::SettingsHost*) { return settings_not_made(name); }
inline Answer without_owner(std::string_view, sound::CuePlayer*) { return success(); }
Answer jump_not_made(std::string_view name);
inline Answer without_owner(std::string_view name, jump::Jumper*) { return jump_not_made(name); }
Answer selftest_not_made(std::string_view name);
inline Answer without_owner(std::string_view name, selftest::SelftestHost*) { return selftest_not_made(name); }
Answer updater_not_made(std::string_view name);
inline Answer without_owner(std::string_view name, updater::UpdaterRecord*) { return updater_not_made(name); }
Answer onboarding_not_made(std::string_view name);
inline Answer without_owner(std::string_view name, onboard::Onboarding*) { return onboarding_not_made(name); }
Answer usage_not_made(std::string_view name);
inline Answer without_owner(std::string_view name, usage::UsageRecord*) { return usage_not_made(name); }
Answer relay_not_made(std::string_view name);
inline Answer without_owner(std::string_view name, relay::RelayRecord*) { return relay_not_made(name); }
Answer card_not_made(std::string_view name);
inline Answer without_owner(std::string_view name, card::CardRecord*) { return card_not_made(name); }

template <class Owner>
runtime::Task<Answer> run_owned(runtime::Task<Answer> (*body)(Owner&, Request), std::string_view name,
                                app::AppHandle app, Request request) {
  Owner* owner = owner_in(app, static_cast<Owner*>(nullptr));
  if (owner == nullptr) co_return without_owner(name, owner);
  co_return co_await body(*owner, std::move(request));
}

template <class Owner>
Route route(const Command<Owner>& row) {
  Route r{row.name, row.mode, row.args, {}, {}};
  const std::string_view name = row.name;
  if (row.main != nullptr) {
    r.main = [body = row.main, name](app::AppHandle& app, const Request& request) {
      Owner* owner = owner_in(app, static_cast<Owner*>(nullptr));
      return owner != nullptr ? body(*owner, request) : without_owner(name, owner);
    };
  } else {
    r.task = [body = row.task, name](app::AppHandle app, Request request) {
      return run_owned<Owner>(body, name, std::move(app), std::move(request));
    };
    if (row.in_arrival_order) r.arrivals = make_arrival_queue();
  }
  return r;
}

template <class Owner>
void add_routes(std::vector<Route>& routes, std::span<const Command<Owner>> rows) {
  for (const Command<Owner>& row : rows) routes.push_back(route(row));
}

// The program's routes, joined once from every subsystem's rows.
const std::vector<Route>& program_routes();

// The first name that two rows share; the router refuses to start then.
std::optional<std::string> repeated_name(std::span<const Route> routes);

// The route named exactly `name`: no trimming, no case folding.
const Route* find_route(std::string_view name, std::span<const Route> routes);

// True when the name is routed: the call now belongs to the command, which
// answers it. False: the call is released unanswered, and the caller
// answers "Command <name> not found". Main thread.
bool dispatch(Call call, std::span<const Route> routes);
bool dispatch(Call call);

// "Command <name> not found".
std::string not_found(std::string_view name);

// A mirror window (`dorvel-2` to `dorvel-8`) only shows what the main
// window shows: it may call only these commands, which change nothing.
inline constexpr std::array<std::string_view, 12> mirror_commands = {
    "current_cards", "current_sessions", "display_screens", "pet_screen",   "pet_stats",    "preview_marks",
    "preview_mode",  "preview_roster",   "preview_style",   "screen_shared", "settings_view", "usage_snapshot",
};
bool mirror_may_call(std::string_view window, std::string_view name);

}  // namespace tamboa::ipc
