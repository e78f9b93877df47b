/*
 * Checks that the five display mode words give codes 0 to 4, that matching is exact, with case and
 * spaces counting and other words giving 0, and that the stored choice, shared between calls, is
 * replaced whole, so no old display id survives a mode change.
 */
#include "desktop/native/dorvel/display_choice.hpp"

#include <gtest/gtest.h>

namespace tamboa::dorvel {
namespace {

TEST(DisplayChoice, ModeWordsGiveTheirCodes) {
  struct Case {
    const char* word;
    std::uint8_t code;
  };
  for (const Case& c : {Case{"primary", 0}, Case{"mouse", 1}, Case{"agent", 2}, Case{"screen", 3},
                        Case{"every", 4}, Case{"Screen", 0}, Case{"", 0}, Case{" mouse", 0}, Case{"other", 0}}) {
    EXPECT_EQ(display_mode_code(c.word), c.code) << '"' << c.word << '"';
  }
}

TEST(DisplayChoice, StoreReplacesBothValues) {
  settings::UiSettings s;
  s.display_mode = "screen";
  s.display_id = "HDMI-1";
  store_display_mode(s);
  EXPECT_EQ(display_choice(), (DisplayChoice{3, "HDMI-1"}));
  s.display_mode = "primary";
  s.display_id.clear();
  store_display_mode(s);
  EXPECT_EQ(display_choice(), (DisplayChoice{0, ""}));
}

}  // namespace
}  // namespace tamboa::dorvel
