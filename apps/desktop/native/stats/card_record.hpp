#pragma once
// What the card commands and open_url reach the rest of the program
// through. Made once by the application run (tests make their own); a
// seam left empty does nothing.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "desktop/native/stats/web_pages.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::card {

struct CardRecord {
  // Where the file reading, writing and opening runs.
  runtime::Executor blocking;
  Sites sites;
  // The configuration folder; none: no spans, and saving fails.
  std::function<std::optional<std::filesystem::path>()> config_dir;
  // Hands a checked web address to the desktop's browser; true when it
  // was taken.
  std::function<bool(const std::string& uri)> open_uri;
  // Un-hides the "card" window and brings it to the front; the main
  // thread's business, so the seam posts there.
  std::function<void()> show_window;
  // Starts the pet events sender after a quest was recorded.
  std::function<void(const std::filesystem::path& config)> start_pet_sender;
};

// Shows the card window through the record's seam; nothing without one.
void show_card_window(const CardRecord& record);

}  // namespace tamboa::card
