/*
 * Guards the three label lists with one mutex, so a mark set on one thread can be read on another.
 */
#include "desktop/native/app/window_marks.hpp"

#include <algorithm>

namespace tamboa::windows {

void WindowMarks::set(std::vector<std::string>& list, std::string_view label, bool present) {
  std::lock_guard lock(mutex_);
  if (!present) {
    std::erase(list, label);
  } else if (std::find(list.begin(), list.end(), label) == list.end()) {
    list.emplace_back(label);
  }
}

bool WindowMarks::has(const std::vector<std::string>& list, std::string_view label) const {
  std::lock_guard lock(mutex_);
  return std::find(list.begin(), list.end(), label) != list.end();
}

// Test and removal share one lock, so of two callers only one gets true and reloads the page.
bool WindowMarks::take_page_dead(std::string_view label) {
  std::lock_guard lock(mutex_);
  return std::erase(dead_, label) > 0;
}

}  // namespace tamboa::windows
