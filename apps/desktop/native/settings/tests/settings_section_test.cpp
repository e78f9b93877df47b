// The section the settings page opens at, and the two preview switches.
#include "desktop/native/settings/settings_section.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace tamboa::settings {
namespace {

// Outer white space and case are ignored, but the rest must match a whole alias: "pet" and "pets"
// lead to different sections, and "wardrobes", or "your  pet" with two spaces inside, match
// nothing. Whatever matches nothing, the empty text included, opens Approvals.
TEST(CanonicalSection, TheAliasTable) {
  const std::pair<const char*, const char*> rows[] = {
      {"pet", "Your pet"},
      {"yourpet", "Your pet"},
      {"Your Pet", "Your pet"},
      {"pets", "Wardrobe"},
      {"wardrobe", "Wardrobe"},
      {"Pets & Wardrobe", "Wardrobe"},
      {"feed", "Feed link"},
      {" feed link\t", "Feed link"},
      {"AGENTS", "Agents"},
      {"dorvel", "Dorvel"},
      {"display", "Dorvel"},
      {"sounds", "Sounds & alerts"},
      {"alerts", "Sounds & alerts"},
      {"notifications", "Sounds & alerts"},
      {"  Sounds & Alerts  ", "Sounds & alerts"},
      {"general", "General"},
      {"Feedback", "Feedback"},
      {"approvals", "Approvals"},
      {"", "Approvals"},
      {"wardrobes", "Approvals"},
      {"your  pet", "Approvals"},
      {"sounds&alerts", "Approvals"},
  };
  for (const auto& [request, title] : rows) EXPECT_EQ(canonical_section(request), title) << '"' << request << '"';
}

// The variable is looked up at each reading and not once at the start, so setting it after pending
// was built still takes effect. A stored opening hides it.
TEST(PendingSection, AnOpeningWinsOverTheVariableUntilTheNextOpening) {
  ::unsetenv("TAM_BOA_SETTINGS_SECTION");
  PendingSection pending;
  EXPECT_EQ(pending_section(pending), "Approvals");
  ::setenv("TAM_BOA_SETTINGS_SECTION", "agents", 1);
  EXPECT_EQ(pending_section(pending), "Agents");
  set_pending_section(pending, "Feedback");
  EXPECT_EQ(pending_section(pending), "Feedback");
  EXPECT_EQ(pending_section(pending), "Feedback") << "reading keeps it";
  // An opening that names no section drops the stored one, and the variable counts again.
  set_pending_section(pending, std::nullopt);
  EXPECT_EQ(pending_section(pending), "Agents");
  ::setenv("TAM_BOA_SETTINGS_SECTION", "\xff", 1);
  EXPECT_EQ(pending_section(pending), "Approvals") << "not UTF-8 counts as empty";
  ::unsetenv("TAM_BOA_SETTINGS_SECTION");
}

TEST(PreviewSwitches, RosterNumbersAndMarksWords) {
  // Outer spaces and a single plus are accepted. 4294967295 is the largest value that fits the
  // 32-bit result; one more does not fit and gives 0, as do a negative number, trailing letters
  // and a second plus.
  const std::pair<const char*, std::uint32_t> roster[] = {
      {nullptr, 0}, {"", 0}, {"12", 12}, {" +12 ", 12}, {"-3", 0}, {"12a", 0},
      {"4294967295", 4294967295u}, {"4294967296", 0}, {"++1", 0},
  };
  for (const auto& [value, want] : roster) EXPECT_EQ(preview_roster_count(value), want) << (value ? value : "unset");
  EXPECT_EQ(preview_marks_word(nullptr), "");
  EXPECT_EQ(preview_marks_word("  LoGoS "), "logos");
}

}  // namespace
}  // namespace tamboa::settings
