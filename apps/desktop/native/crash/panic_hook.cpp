/*
 * Turns a terminate, a fatal call or a fatal signal into one crash line and then lets the process
 * die. Terminate and fatal go through panic_hook, which may allocate; signals take a separate path
 * that only writes out text built at install time. The per-thread reporting flag joins the two:
 * the first failure on a thread writes, and the abort that follows finds the flag set and goes
 * straight to the earlier action.
 */
#include "desktop/native/crash/panic_hook.hpp"

#include "bridge/diag/config_dir.hpp"
#include "desktop/native/crash/crash_file.hpp"
#include "desktop/native/crash/crash_report.hpp"
#include "platform/posix_io.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace tamboa::app {
namespace {

struct SignalEntry {
  int number;
  const char* name;
};

constexpr std::array<SignalEntry, 5> fatal_signals = {{
    {SIGSEGV, "SIGSEGV"},
    {SIGBUS, "SIGBUS"},
    {SIGILL, "SIGILL"},
    {SIGFPE, "SIGFPE"},
    {SIGABRT, "SIGABRT"},
}};

// Everything a signal handler needs, prepared at install time: it may not
// allocate or read the environment.
constexpr std::size_t line_room = 256;
struct SignalState {
  char folder[4096] = {};
  std::array<char[line_room], fatal_signals.size()> lines = {};
  std::array<std::size_t, fatal_signals.size()> sizes = {};
  std::array<struct sigaction, fatal_signals.size()> earlier = {};
};

// The folder and lines are filled before the first handler goes in and only read afterwards, so
// handlers on several threads share them without a lock.
SignalState signal_state;
std::atomic<bool> installed{false};
std::terminate_handler earlier_terminate = nullptr;

// Set on the thread that is reporting a failure, so the abort that follows
// (or a second fault inside the hook) does not write again.
thread_local volatile sig_atomic_t reporting = 0;

// Room for the main thread's handler when its stack has overflowed.
alignas(16) char alternate_stack[64 * 1024];

// Without SA_NODEFER the signal stays blocked while this runs, so the raise at the end is held
// back until the return and then meets the action just restored.
void on_signal(int number) {
  std::size_t index = 0;
  while (index < fatal_signals.size() && fatal_signals[index].number != number) ++index;
  if (index == fatal_signals.size()) return;
  if (!reporting) {
    reporting = 1;
    write_crash_line(signal_state.folder, signal_state.lines[index], signal_state.sizes[index]);
  }
  ::sigaction(number, &signal_state.earlier[index], nullptr);
  ::raise(number);
}

void on_terminate() {
  const bool first = !reporting;
  reporting = 1;
  if (first) {
    std::string message = "panic";
    if (const auto current = std::current_exception()) {
      // Rethrowing is how the text is reached; a thrown value that is no std::exception, such as
      // an int, keeps "panic".
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        try {
          message = e.what();
        } catch (...) {
        }
      } catch (...) {
      }
    }
    // The empty file name turns into "mod", which gives loc=mod:0.
    panic_hook({message, "", 0});
  }
  if (earlier_terminate != nullptr) earlier_terminate();
  std::abort();
}

void prepare_signal_lines() {
  if (const auto folder = diag::config_dir()) {
    const std::string text = folder->string();
    // 4095 bytes still fit with their terminator; a longer path, or no folder, leaves the buffer
    // empty.
    if (text.size() < sizeof signal_state.folder) std::memcpy(signal_state.folder, text.c_str(), text.size() + 1);
  }
  for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
    const std::string line = crash_report("signal", 0, fatal_signals[i].name, false);
    // At most 255 bytes are copied into a zeroed buffer, so a terminator still follows a cut line.
    const std::size_t size = std::min(line.size(), line_room - 1);
    std::memcpy(signal_state.lines[i], line.data(), size);
    signal_state.sizes[i] = size;
  }
}

void install_signal_handlers() {
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  // An alternate stack belongs to the calling thread alone; other threads run the handler on their
  // own stack.
  stack.ss_size = sizeof alternate_stack;
  ::sigaltstack(&stack, nullptr);
  for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(fatal_signals[i].number, &action, &signal_state.earlier[i]);
  }
}

}  // namespace

void panic_hook(const Failure& failure) noexcept {
  try {
    const auto folder = diag::config_dir();
    if (!folder) return;
    const std::string_view message = failure.message.empty() ? std::string_view("panic") : failure.message;
    write_crash_file(*folder, crash_report(failure.file, failure.line, message, false));
  } catch (...) {
    // Out of memory while failing: the report is lost, the failure goes on.
  }
}

void install_panic_hook() {
  // A second installation would save on_terminate as its own earlier handler, and a terminate
  // would then call itself without end.
  if (installed.exchange(true)) return;
  prepare_signal_lines();
  earlier_terminate = std::set_terminate(on_terminate);
  install_signal_handlers();
}

void fatal(std::string_view message, std::source_location where) {
  // The flag goes up before the abort below, so the SIGABRT handler does not replace this message
  // with its own line.
  const bool first = !reporting;
  reporting = 1;
  if (first && installed.load()) panic_hook({message, where.file_name(), where.line()});
  std::string text = "fatal error: ";
  text += message;
  text += " (";
  text += where.file_name();
  text += ':';
  text += std::to_string(where.line());
  text += ")\n";
  platform::write_all(STDERR_FILENO, text);
  std::abort();
}

}  // namespace tamboa::app

namespace tamboa::hook_mode {

void install_panic_hook() { app::install_panic_hook(); }

}  // namespace tamboa::hook_mode
