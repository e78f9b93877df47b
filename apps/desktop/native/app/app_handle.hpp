#pragma once
// What every part of the running application reaches the shell and the
// shared state through. A copy is a clone: it names the same objects, which
// live until the process ends.
#include "desktop/native/app/app_state.hpp"
#include "desktop/native/app_config/app_config.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/key_grabs.hpp"
#include "platform/shell/main_loop.hpp"
#include "platform/shell/tray_shell.hpp"
#include "platform/shell/window_shell.hpp"

#include <chrono>

namespace tamboa::place {
struct DorvelShell;
}
namespace tamboa::connect {
struct Connection;
}
namespace tamboa::pet {
struct PetRecord;
}

namespace tamboa::settings {
struct SettingsHost;
}
namespace tamboa::sound {
class CuePlayer;
}
namespace tamboa::jump {
struct Jumper;
}
namespace tamboa::selftest {
struct SelftestHost;
}
namespace tamboa::updater {
struct UpdaterRecord;
}
namespace tamboa::onboard {
struct Onboarding;
}
namespace tamboa::usage {
struct UsageRecord;
}
namespace tamboa::relay {
struct RelayRecord;
}
namespace tamboa::card {
struct CardRecord;
}

namespace tamboa::app {

struct Road;

// The delays the window helpers and the main start fix; tests pass
// milliseconds.
struct AppTimings {
  std::chrono::milliseconds reshow{1500};  // a wanted window whose page never loaded
  std::chrono::milliseconds reveal{4000};  // the Dorvel window's delayed show
  std::chrono::milliseconds pointer_poll{20};  // the click-through pass over the pointer
  std::chrono::milliseconds pointer_poll_still{200};  // the same while the pointer rests over the compact bar
  // A decision chord acts only on a card the page has shown this long:
  // none decides a card before anyone could read it.
  std::chrono::milliseconds chord_shown{500};
};

struct AppHandle {
  shell::MainLoop& loop;
  AppState& state;
  // Set by the application run before set-up; none means there is no such
  // window, no task runtime or no configuration (then nothing is done).
  shell::WindowShell* windows = nullptr;
  runtime::Runtime* runtime = nullptr;
  const app_config::AppConfig* config = nullptr;
  AppTimings timings{};
  // The main start spawns the bridge start-up; tests of the window side
  // without a bridge turn it off.
  bool start_bridge = true;
  // The card, decision, session and page-signal road; made by the
  // application run, none in tests of other parts.
  Road* road = nullptr;
  // The Dorvel window's side of the shell (placement, attributes,
  // click-through); none: the Dorvel window code does nothing.
  place::DorvelShell* dorvel = nullptr;
  // The agent-connection commands' record; none: they are not answered.
  connect::Connection* connection = nullptr;
  // The pet commands' record; none: they fail as not made.
  pet::PetRecord* pet = nullptr;
  // The sound cues' player; none: no cue plays.
  sound::CuePlayer* sound = nullptr;
  // The jump to a session's terminal or window; none: the jump fails.
  jump::Jumper* jump = nullptr;
  // The self-test commands' record; none: they fail as not made.
  selftest::SelftestHost* selftest = nullptr;
  // The onboarding commands' record; none: they fail as not made.
  onboard::Onboarding* onboarding = nullptr;
  // Set by the application run; none means no tray icon or no key grabs.
  shell::TrayShell* tray = nullptr;
  shell::KeyGrabs* keys = nullptr;
  // The settings commands' record and seams; none: those commands fail and
  // the settings window opens without a section.
  settings::SettingsHost* settings = nullptr;
  // The update commands' and the background check's record; none: the
  // update commands fail as not made and no check runs.
  updater::UpdaterRecord* updater = nullptr;
  // The usage meter's record; none: the loop does not run and
  // usage_snapshot fails as not made.
  usage::UsageRecord* usage = nullptr;
  // The cloud relay's record; none: no worker starts and its commands fail
  // as not made.
  relay::RelayRecord* relay = nullptr;
  // The card commands' and open_url's record; none: they fail as not made
  // and the tray's card item does nothing.
  card::CardRecord* card = nullptr;
};

}  // namespace tamboa::app
