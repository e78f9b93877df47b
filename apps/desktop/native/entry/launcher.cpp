/*
 * Starts the desktop program: a hook run is handled inside this process, and for every other mode
 * the process is replaced by the window program from the same folder. The arguments are handed on
 * unchanged, so that program can read the mode from them itself. Exit code 127 means that it could
 * not be found or started.
 */
#include "desktop/native/entry/launcher.hpp"

#include "desktop/native/crash/panic_hook.hpp"
#include "desktop/native/entry/entry.hpp"
#include "desktop/native/hook_mode/run.hpp"
#include "platform/process.hpp"
#include "platform/web_process_environment.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tamboa::main {

// Keeps the slash, so "/opt/a/launcher" gives "/opt/a/" plus window_program_file. A path without a
// slash gives an empty string, which launcher_main treats as not found.
std::string window_program_beside(std::string_view own_image) {
  const auto slash = own_image.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(own_image.substr(0, slash + 1)) + std::string(window_program_file);
}

int launcher_main(int argc, char** argv) {
  // Leaves out the program name; the min keeps the range valid when argc is 0.
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  if (decide_mode(args, std::getenv("TAM_BOA_HOOK")) == Mode::hook) {
    hook_mode::program_main(argc, argv, {.limits = {}, .install_crash_hook = app::install_panic_hook});
  }
  // The image, not argv[0]: what the caller named the program must not
  // choose which file runs.
  const auto own = platform::image_path(platform::current_process());
  const std::string program = own ? window_program_beside(*own) : std::string();
  if (program.empty()) {
    std::fputs("tam-boa-desktop: cannot find its own program file\n", stderr);
    return 127;
  }
  // The window program's WebKit reads these before its main runs.
  platform::set_web_process_environment();
  const int error = platform::replace_process(program, argv);
  std::fprintf(stderr, "tam-boa-desktop: cannot start %s: %s\n", program.c_str(), std::strerror(error));
  return 127;
}

}  // namespace tamboa::main
