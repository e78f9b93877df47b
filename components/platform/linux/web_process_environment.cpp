#include "platform/web_process_environment.hpp"

#include <unistd.h>  // environ

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace tamboa::platform {
namespace {

struct Setting {
  const char* name;
  const char* value;
  bool added = false;
};

// WebKit's allocator keeps a thread that wakes every 100 ms while a page does
// anything at all (the Dorvel page's clock runs every second), and only with
// it does WebKit's memory monitor read the web process's whole smaps every
// 30 s. With the system allocator neither runs. The web process then gets
// two heaps as main.cpp gives the program, so its many threads do not each
// keep a heap of freed pages (a fixed mmap threshold there cost the page's
// list handling more than it saved).
Setting allocator_settings[] = {
    {"Malloc", "1"},
    {"GLIBC_TUNABLES", "glibc.malloc.arena_max=2"},
};

// The drawing settings the window program adds; a fixed table, so that
// reading it allocates nothing.
std::array<Setting, 6> drawing_settings{};
std::size_t drawing_count = 0;

template <typename Visit>
void each_setting(Visit visit) {
  for (const Setting& s : allocator_settings) visit(s);
  for (std::size_t i = 0; i < drawing_count; ++i) visit(drawing_settings[i]);
}

// An environment entry ("NAME=value") that set_web_process_environment added.
bool web_process_only(std::string_view entry) {
  bool found = false;
  each_setting([&](const Setting& s) {
    if (found || !s.added || !entry.starts_with(s.name)) return;
    const std::string_view rest = entry.substr(std::string_view(s.name).size());
    found = rest.starts_with('=') && rest.substr(1) == s.value;
  });
  return found;
}

}  // namespace

void set_web_process_environment() {
  for (Setting& s : allocator_settings) {
    const char* own = std::getenv(s.name);
    s.added = own != nullptr ? std::string_view(own) == s.value : ::setenv(s.name, s.value, 0) == 0;
  }
}

void add_web_process_setting(const char* name, const char* value) {
  Setting* slot = nullptr;
  for (std::size_t i = 0; i < drawing_count; ++i) {
    if (std::strcmp(drawing_settings[i].name, name) == 0) slot = &drawing_settings[i];
  }
  if (slot == nullptr) {
    if (drawing_count == drawing_settings.size()) return;
    slot = &drawing_settings[drawing_count++];
  }
  *slot = Setting{name, value, std::getenv(name) == nullptr && ::setenv(name, value, 0) == 0};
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
  each_setting([&](const Setting& s) {
    if (s.added) names.emplace_back(s.name);
  });
  return names;
}

}  // namespace tamboa::platform
