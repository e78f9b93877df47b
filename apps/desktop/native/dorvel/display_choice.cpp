/*
 * Turns the settings' display mode word into a code and keeps it with the display id under one
 * mutex, so readers get both from the same save.
 */
#include "desktop/native/dorvel/display_choice.hpp"

#include <mutex>

namespace tamboa::dorvel {
namespace {

std::mutex choice_mutex;
DisplayChoice current_choice;

}  // namespace

std::uint8_t display_mode_code(std::string_view display_mode) {
  for (const auto& row : display_mode_rows) {
    if (row.word == display_mode) return row.code;
  }
  return 0;
}

void store_display_mode(const settings::UiSettings& settings) {
  // Built before locking, so the lock covers only the move.
  DisplayChoice next{display_mode_code(settings.display_mode), settings.display_id};
  const std::lock_guard held(choice_mutex);
  current_choice = std::move(next);
}

DisplayChoice display_choice() {
  const std::lock_guard held(choice_mutex);
  return current_choice;
}

}  // namespace tamboa::dorvel
