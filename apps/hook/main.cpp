/*
 * Runs the hook-mode sequence with default limits and the real crash-hook installer.
 */
#include "desktop/native/crash/panic_hook.hpp"
#include "desktop/native/hook_mode/run.hpp"

int main(int argc, char** argv) {
  tamboa::hook_mode::program_main(argc, argv, {.limits = {}, .install_crash_hook = tamboa::hook_mode::install_panic_hook});
}
