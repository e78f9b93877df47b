#pragma once
// The style command: the Dorvel window between its top-edge, floating and
// desk styles, saved in ui.json, and the one way events reach the Dorvel
// pages.
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/ipc/command.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamboa::dorvel {

struct StyleSaved {
  std::string previous;  // the style stored before
  std::string saved;     // the style written, as normalised
};

// Loads, changes, normalises and writes the settings; the write's error
// text when it failed.
struct StyleOutcome {
  std::optional<StyleSaved> saved;
  std::string error;
};
StyleOutcome save_dorvel_style(std::string_view style);

// Emits once through the first Dorvel window that exists (leaving out a
// mirror still being built); like every native event it reaches every
// page, the settings page too. From any thread; nothing when no Dorvel
// window exists. (windows::emit_to_all_dorvel_windows, for the session and
// usage events, sends to each Dorvel page but the one being built.)
void emit_to_all_dorvel_windows(place::DorvelShell& d, std::string_view event, std::string payload);

std::span<const ipc::Command<place::DorvelShell>> style_commands();

}  // namespace tamboa::dorvel
