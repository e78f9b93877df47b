// Fails the way its first argument says, after installing the desktop
// program's failure hook (or none, with "none-" in front).
#include "desktop/native/crash/panic_hook.hpp"

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Sanitizers would report the null load themselves and exit; the test
// wants the real fault.
__attribute__((no_sanitize("undefined"), noinline)) int read_null() {
  volatile int* p = nullptr;
  return *p;
}

}  // namespace

int main(int argc, char** argv) {
  std::string how = argc > 1 ? argv[1] : "";
  if (how.rfind("none-", 0) == 0) {
    how = how.substr(5);
  } else {
    tamboa::app::install_panic_hook();
  }
  if (how == "fatal") tamboa::app::fatal("disk  is\n  gone");
  if (how == "throw") throw std::runtime_error("boom in\tthe   night");
  if (how == "throw-int") throw 42;
  if (how == "null") return read_null();
  if (how == "abort") std::abort();
  if (how == "fpe") std::raise(SIGFPE);
  if (how == "thread-throw") {
    std::thread([] { throw std::logic_error("worker gave up"); }).join();
  }
  return 0;
}
