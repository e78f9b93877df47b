/*
 * Gathers the program's real operations into an EntryActions and hands it to main::run_entry
 * together with the arguments and the value of TAM_BOA_HOOK, which is null when unset. The
 * process's exit code is what run_entry returns.
 */
#include "desktop/native/app/program_entry.hpp"

#include "desktop/native/app/earlier_copy.hpp"
#include "desktop/native/entry/entry.hpp"
#include "desktop/native/app/run.hpp"
#include "desktop/native/connect/remove_hooks.hpp"
#include "desktop/native/crash/panic_hook.hpp"
#include "desktop/native/hook_mode/run.hpp"
#include "desktop/native/updater/finishing.hpp"
#include "desktop/native/usage/statusline_mode.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace tamboa::app {

int desktop_main(int argc, char** argv) {
  // std::min skips the program name without stepping past the end: argc 3 gives two arguments,
  // argc 0 gives none.
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  main::EntryActions actions;
  actions.statusline = usage::statusline_mode;
  // program_main must not come back: the lambda promises an int and has no return after the call.
  actions.hook_run = [argc, argv]() -> int {
    hook_mode::program_main(argc, argv, {.limits = {}, .install_crash_hook = install_panic_hook});
  };
  actions.remove_all_hooks = connect::remove_agent_hooks_mode;
  actions.finish_update = [](std::uint32_t pid) { return updater::finish_update(pid); };
  actions.finish_rollback = [](std::uint32_t pid) { return updater::finish_rollback(pid); };
  actions.wait_for_process = [](std::uint32_t pid) { wait_for_earlier_copy(pid); };
  actions.set_env = [](const char* name, const char* value) { return ::setenv(name, value, 1) == 0; };
  // args is held by reference, so this may run only while desktop_main does. Like program_main
  // above, run must not return.
  actions.app_run = [&args]() -> int { run(args); };
  actions.own_pid = static_cast<std::uint32_t>(::getpid());
  return main::run_entry(args, std::getenv("TAM_BOA_HOOK"), actions);
}

}  // namespace tamboa::app
