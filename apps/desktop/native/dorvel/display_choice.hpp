#pragma once
// Which display the Dorvel window goes to: a mode code and a display id,
// process-wide behind a lock of their own. Set from the settings at start-up
// and after each save; read by the window placement.
#include "desktop/native/settings/ui_settings.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamboa::dorvel {

struct DisplayModeRow {
  std::string_view word;  // the settings' displayMode, matched exactly
  std::uint8_t code;
};

// "primary" and any other word give 0.
inline constexpr std::array<DisplayModeRow, 5> display_mode_rows = {{
    {"primary", 0},
    {"mouse", 1},
    {"agent", 2},
    {"screen", 3},
    {"every", 4},
}};

std::uint8_t display_mode_code(std::string_view display_mode);

struct DisplayChoice {
  std::uint8_t mode = 0;
  std::string display_id;
  bool operator==(const DisplayChoice&) const = default;
};

// Replaces both values at once. Never fails.
void store_display_mode(const settings::UiSettings& settings);

// A copy of the current choice.
DisplayChoice display_choice();

}  // namespace tamboa::dorvel
