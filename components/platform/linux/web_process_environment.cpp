#include "platform/web_process_environment.hpp"

#include <unistd.h>  // environ

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::platform {
namespace {

struct Setting {
  const char* name;
  const char* value;
};

// WebKit's allocator keeps a thread that wakes every 100 ms while a page does
// anything at all (the Dorvel page's clock runs every second), and only with
// it does WebKit's memory monitor read the web process's whole smaps every
// 30 s. With the system allocator neither runs. The web process then gets
// two heaps as main.cpp gives the program, so its many threads do not each
// keep a heap of freed pages (a fixed mmap threshold there cost the page's
// list handling more than it saved).
constexpr Setting allocator_settings[] = {
    {"Malloc", "1"},
    {"GLIBC_TUNABLES", "glibc.malloc.arena_max=2"},
};

// What this process added to its environment, in the order added.
std::vector<Setting>& added() {
  static std::vector<Setting> settings;
  return settings;
}

// The setting leaves the list; when `kept`, it comes back at its end.
void note(const Setting& setting, bool kept) {
  std::erase_if(added(), [&](const Setting& s) { return std::strcmp(s.name, setting.name) == 0; });
  if (kept) added().push_back(setting);
}

// An environment entry ("NAME=value") that this process added.
bool web_process_only(std::string_view entry) {
  for (const Setting& s : added()) {
    if (!entry.starts_with(s.name)) continue;
    const std::string_view rest = entry.substr(std::string_view(s.name).size());
    if (rest.starts_with('=') && rest.substr(1) == s.value) return true;
  }
  return false;
}

}  // namespace

void set_web_process_environment() {
  for (const Setting& s : allocator_settings) {
    const char* own = std::getenv(s.name);
    note(s, own != nullptr ? std::string_view(own) == s.value : ::setenv(s.name, s.value, 0) == 0);
  }
}

void add_web_process_setting(const char* name, const char* value) {
  note({name, value}, std::getenv(name) == nullptr && ::setenv(name, value, 0) == 0);
}

std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (!web_process_only(*e)) env.emplace_back(*e);
  }
  return env;
}

std::vector<std::string> web_process_names() {
  std::vector<std::string> names;
  for (const Setting& s : added()) names.emplace_back(s.name);
  return names;
}

}  // namespace tamboa::platform
