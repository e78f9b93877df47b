// The hook program's run sequence with a fault right after its crash hook
// is installed: test tooling only, never the real hook program.
#include "desktop/native/crash/panic_hook.hpp"
#include "desktop/native/hook_mode/run.hpp"

namespace {

__attribute__((no_sanitize("undefined"), noinline)) void fault() {
  volatile int* p = nullptr;
  *p = 1;
}

void install_then_fault() {
  tamboa::hook_mode::install_panic_hook();
  fault();
}

}  // namespace

int main(int argc, char** argv) { tamboa::hook_mode::program_main(argc, argv, {.limits = {}, .install_crash_hook = install_then_fault}); }
