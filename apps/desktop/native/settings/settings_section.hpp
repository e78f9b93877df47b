#pragma once
// Which section the settings page shows: the one the last opening asked
// for, else TAM_BOA_SETTINGS_SECTION, by the section titles the page knows.
#include "desktop/native/settings/settings_host.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tamboa::settings {

inline constexpr std::string_view default_section = "Approvals";

// The section title for a request: trimmed, ASCII lower-cased, looked up
// whole among the aliases; "Approvals" for anything else.
std::string canonical_section(std::string_view request);

// Replaces the pending section (none clears it).
void set_pending_section(PendingSection& pending, std::optional<std::string> section);

// The title for the pending section, else for TAM_BOA_SETTINGS_SECTION
// (unset or not UTF-8 counts as empty). The pending section stays.
std::string pending_section(PendingSection& pending);

// TAM_BOA_ROSTER as an unsigned 32-bit number (one leading "+" allowed);
// 0 for anything else.
std::uint32_t preview_roster_count(const char* value);

// TAM_BOA_MARKS trimmed and ASCII lower-cased; empty when unset.
std::string preview_marks_word(const char* value);

}  // namespace tamboa::settings
