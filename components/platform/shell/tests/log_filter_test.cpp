/*
 * Checks how a log setting becomes a list of directives and how that list then decides on a
 * message. log_filter_from turns text into domain and level pairs, an empty domain being the
 * general one, and log_enabled looks up a domain and level in the result.
 */
#include "platform/shell/log_filter.hpp"

#include <gtest/gtest.h>

namespace tamboa::shell {
namespace {

// The fallback for an unset or unusable value.
const LogFilter info_only{{{"", LogLevel::info}}};

TEST(LogFilter, ValuesAndTheirFilters) {
  struct Case {
    const char* value;
    LogFilter filter;
  };
  // Blanks around names and levels are dropped and empty pieces skipped; two general directives
  // are both kept, in their order.
  const Case cases[] = {
      {"debug", {{{"", LogLevel::debug}}}},
      {"WARN,Gtk=trace", {{{"", LogLevel::warn}, {"Gtk", LogLevel::trace}}}},
      {" GLib-GIO = off , error ", {{{"GLib-GIO", LogLevel::off}, {"", LogLevel::error}}}},
      {"info,,debug", {{{"", LogLevel::info}, {"", LogLevel::debug}}}},
      {"", {}},
      {"   ", {}},
      // One bad directive and the whole value is ignored.
      {"debug,loud", info_only},
      {"Gtk=", info_only},
      {"=debug", info_only},
      {"Gtk[span]=debug", info_only},
      {"caf\xC3\xA9=debug", info_only},
      {"\xFF", info_only},
  };
  for (const auto& c : cases) EXPECT_EQ(log_filter_from(c.value), c.filter) << c.value;
  // Null falls back to info, while an empty string gives no directives at all.
  EXPECT_EQ(log_filter_from(nullptr), info_only);
}

TEST(LogFilter, DomainDirectiveDecidesOverTheGeneralOne) {
  const auto filter = log_filter_from("warn,Gtk=debug,Gdk=off");
  EXPECT_TRUE(log_enabled(filter, "Gtk", LogLevel::debug));
  EXPECT_FALSE(log_enabled(filter, "Gtk", LogLevel::trace));
  // Off silences even errors.
  EXPECT_FALSE(log_enabled(filter, "Gdk", LogLevel::error));
  EXPECT_TRUE(log_enabled(filter, "GLib", LogLevel::warn));
  EXPECT_FALSE(log_enabled(filter, "GLib", LogLevel::info));
  EXPECT_FALSE(log_enabled(filter, "gtk", LogLevel::debug)) << "domains are exact names";
}

TEST(LogFilter, WithoutDirectivesOnlyErrorsPass) {
  const LogFilter none;
  EXPECT_TRUE(log_enabled(none, "Gtk", LogLevel::error));
  EXPECT_FALSE(log_enabled(none, "Gtk", LogLevel::warn));
  const auto only_gtk = log_filter_from("Gtk=info");
  EXPECT_TRUE(log_enabled(only_gtk, "Gtk", LogLevel::info));
  // Without a general directive, GLib passes errors alone.
  EXPECT_FALSE(log_enabled(only_gtk, "GLib", LogLevel::warn));
}

TEST(LogFilter, Colours) {
  EXPECT_TRUE(log_colours(nullptr));
  EXPECT_TRUE(log_colours(""));
  // A non-empty value turns colours off whatever it says, "0" included.
  EXPECT_FALSE(log_colours("1"));
  EXPECT_FALSE(log_colours("0"));
}

}  // namespace
}  // namespace tamboa::shell
