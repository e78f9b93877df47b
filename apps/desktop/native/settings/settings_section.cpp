/*
 * Maps a loosely written section name to one of the titles the page knows. A request stored by
 * set_pending_section stays behind the shared mutex until pending_section copies it and runs it
 * through canonical_section; with none stored, the environment variable takes the same path. The
 * preview helpers share its UTF-8 check, so a null or badly encoded value counts as empty text.
 */
#include "desktop/native/settings/settings_section.hpp"

#include "platform/text.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace tamboa::settings {
namespace {

struct Alias {
  std::string_view request;
  std::string_view title;
};

// Requests here must be lower case, because the key is lower-cased before an exact compare: " Feed
// Link " becomes "feed link" and gives "Feed link".
constexpr std::array<Alias, 19> aliases{{
    {"pet", "Your pet"},
    {"yourpet", "Your pet"},
    {"your pet", "Your pet"},
    {"pets", "Wardrobe"},
    {"wardrobe", "Wardrobe"},
    {"pets & wardrobe", "Wardrobe"},
    {"feed", "Feed link"},
    {"feed link", "Feed link"},
    {"agents", "Agents"},
    {"dorvel", "Dorvel"},
    {"display", "Dorvel"},
    {"sounds", "Sounds & alerts"},
    {"alerts", "Sounds & alerts"},
    {"notifications", "Sounds & alerts"},
    {"sounds & alerts", "Sounds & alerts"},
    {"general", "General"},
    {"feedback", "Feedback"},
    {"approvals", "Approvals"},
    {"", "Approvals"},
}};

std::string valid_variable(const char* value) {
  if (value == nullptr) return {};
  const std::string_view raw(value);
  return text::valid_utf8(raw) == raw ? std::string(raw) : std::string();
}

}  // namespace

std::string canonical_section(std::string_view request) {
  const std::string key = text::ascii_lower(text::trim(request));
  for (const Alias& alias : aliases) {
    if (alias.request == key) return std::string(alias.title);
  }
  return std::string(default_section);
}

void set_pending_section(PendingSection& pending, std::optional<std::string> section) {
  std::lock_guard lock(pending.mutex);
  pending.section = std::move(section);
}

// An empty or unknown pending request still wins over the variable and gives "Approvals". The lock
// covers just the copy.
std::string pending_section(PendingSection& pending) {
  std::optional<std::string> kept;
  {
    std::lock_guard lock(pending.mutex);
    kept = pending.section;
  }
  if (kept) return canonical_section(*kept);
  return canonical_section(valid_variable(std::getenv("TAM_BOA_SETTINGS_SECTION")));
}

std::uint32_t preview_roster_count(const char* value) {
  const std::string text = valid_variable(value);
  const auto number = text::parse_decimal(text::trim(text), UINT32_MAX);
  return number ? static_cast<std::uint32_t>(*number) : 0;
}

std::string preview_marks_word(const char* value) {
  return text::ascii_lower(text::trim(valid_variable(value)));
}

}  // namespace tamboa::settings
