#pragma once
// The failure hooks. Once installed, every unrecoverable failure of the
// process, on any thread, leaves its crash line in crash.txt before the
// failure goes on the way it would have gone:
// - an exception that nobody catches (std::terminate): its what() text,
//   location mod:0; then the terminate handler that was there before;
// - fatal(): its message and the caller's source location; then the
//   message on standard error and abort;
// - SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT: the signal's name, location
//   signal:0, written with async-signal-safe calls only; then the earlier
//   action is put back and the signal raised again.
// A failure reaches the hook once: the abort that ends a terminate or a
// fatal writes no second line.
#include <cstdint>
#include <source_location>
#include <string_view>

namespace tamboa::app {

struct Failure {
  std::string_view message;  // "panic" when the failure has no text
  std::string_view file;
  std::uint32_t line = 0;
};

// Writes the crash line for the failure into the configuration folder.
// Never throws.
void panic_hook(const Failure& failure) noexcept;

// The desktop program's hook: installs the handlers above, keeping the
// ones installed before. The configuration folder for the signal handlers
// is resolved here; the other failures resolve it when they happen.
void install_panic_hook();

// An unrecoverable error of the program itself.
[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace tamboa::app

namespace tamboa::hook_mode {

// The hook program's hook: the same line in the same file, by the same rules.
void install_panic_hook();

}  // namespace tamboa::hook_mode
