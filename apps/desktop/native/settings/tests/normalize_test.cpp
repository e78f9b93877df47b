/*
 * Checks how settings already held in memory are brought to allowed values: clock times, agent
 * modes and then the whole UiSettings through normalize_settings_json. Most cases sit in one
 * table, where each row starts from default settings, changes a few fields and looks only at the
 * normalized result. Separate tests cover the list of desk spots, where the order of filtering and
 * cutting matters, and the rule that normalizing twice equals normalizing once.
 */
#include "desktop/native/settings/normalize.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tamboa::settings {
namespace {

using Strings = std::vector<std::string>;

// Outer blanks are trimmed, but a blank before the colon is refused. The hour may have a plus sign
// and any number of leading zeros; the minute must be exactly two characters, so "+5" passes as 05
// while "5" and "005" fail. 4294967296 is 2 to the 32nd power and would become hour 0 if it
// wrapped around; it has to give the fallback instead.
TEST(ParseHhMm, AcceptsOnlyTwoPiecesInRange) {
  const std::pair<std::string, std::string> rows[] = {
      {" 7:05 ", "07:05"},   {"007:30", "07:30"}, {"08:00", "08:00"}, {"23:59", "23:59"},
      {"+7:05", "07:05"},    {"0:00", "00:00"},   {"7:+5", "07:05"},  {"\t12:34\n", "12:34"},
      {"24:00", "23:00"},    {"7:5", "23:00"},    {"07:005", "23:00"}, {"7:05:00", "23:00"},
      {"", "23:00"},         {":", "23:00"},      {"7:60", "23:00"},  {"-1:00", "23:00"},
      {"++7:00", "23:00"},   {"+:00", "23:00"},   {"7 :00", "23:00"}, {"4294967296:00", "23:00"},
      {"00000000007:00", "07:00"}, {"7:0a", "23:00"}, {"٧:05", "23:00"},
  };
  for (const auto& [text, want] : rows) EXPECT_EQ(parse_hh_mm(text, "23:00"), want) << '"' << text << '"';
  // The fallback is the caller's, so the start and the end of the quiet hours can have different
  // ones.
  EXPECT_EQ(parse_hh_mm("nonsense", "08:00"), "08:00");
}

// Neither case nor outer blanks are forgiven here, unlike in the clock times above.
TEST(NormalizeAgentMode, KeepsOnlyTheFourWordsExactly) {
  for (const char* word : {"Use default", "Ask every time", "Smart", "Full auto"}) {
    EXPECT_EQ(normalize_agent_mode(word), word);
  }
  for (const char* word : {"smart", "Full Auto", " Smart", "ask", "", "full"}) {
    EXPECT_EQ(normalize_agent_mode(word), "Use default") << word;
  }
}

// The name labels failures, given edits a default UiSettings, and check receives the normalized
// copy.
struct Case {
  const char* name;
  std::function<void(UiSettings&)> given;
  std::function<void(const UiSettings&)> check;
};

// Most words must match exactly, but when_closed, agent names and the language are matched without
// regard to case. Boolean lists get a fixed length: {false} for safety takes its other four values
// from the defaults by position, and seven entries are cut to five. Warning levels lose unknown
// values and repeats but keep their order, so {90, 75, 90, 60, 95} becomes {90, 75, 95}; if
// nothing is left, the result is {75, 90}.
TEST(NormalizeSettings, BringsEveryValueIntoItsSet) {
  const Case cases[] = {
      {"style is case-sensitive", [](UiSettings& s) { s.style = "Desk"; },
       [](const UiSettings& s) { EXPECT_EQ(s.style, "attached"); }},
      {"floating stays", [](UiSettings& s) { s.style = "floating"; },
       [](const UiSettings& s) { EXPECT_EQ(s.style, "floating"); }},
      {"mode Full", [](UiSettings& s) { s.mode = "Full"; }, [](const UiSettings& s) { EXPECT_EQ(s.mode, "smart"); }},
      {"mode ask", [](UiSettings& s) { s.mode = "ask"; }, [](const UiSettings& s) { EXPECT_EQ(s.mode, "ask"); }},
      {"dorvel words",
       [](UiSettings& s) {
         s.dorvel.float_gap = "near";
         s.dorvel.attached_width = "Wide";
         s.dorvel.desk_size = "huge";
         s.dorvel.pet_look = "retro";
       },
       [](const UiSettings& s) {
         // Each word falls back to the default of its own field, and the valid "retro" beside them
         // is untouched.
         EXPECT_EQ(s.dorvel.float_gap, "medium");
         EXPECT_EQ(s.dorvel.attached_width, "compact");
         EXPECT_EQ(s.dorvel.desk_size, "medium");
         EXPECT_EQ(s.dorvel.pet_look, "retro");
       }},
      {"stay keeps left",
       [](UiSettings& s) {
         // With "stay" the side is a value of its own, so left is kept and only an unknown word
         // such as "middle" becomes right.
         s.dorvel.desk_home = "stay";
         s.dorvel.desk_side = "left";
       },
       [](const UiSettings& s) { EXPECT_EQ(s.dorvel.desk_side, "left"); }},
      {"stay with middle",
       [](UiSettings& s) {
         s.dorvel.desk_home = "stay";
         s.dorvel.desk_side = "middle";
       },
       [](const UiSettings& s) { EXPECT_EQ(s.dorvel.desk_side, "right"); }},
      {"left home moves the side",
       [](UiSettings& s) {
         // A home of left or right dictates the side, whatever was stored there.
         s.dorvel.desk_home = "left";
         s.dorvel.desk_side = "right";
       },
       [](const UiSettings& s) { EXPECT_EQ(s.dorvel.desk_side, "left"); }},
      {"unknown home",
       [](UiSettings& s) {
         s.dorvel.desk_home = "top";
         s.dorvel.desk_side = "left";
       },
       [](const UiSettings& s) {
         // The home is corrected first and the side follows from the corrected value; in the other
         // order the stored left would remain beside a home of right.
         EXPECT_EQ(s.dorvel.desk_home, "right");
         EXPECT_EQ(s.dorvel.desk_side, "right");
       }},
      {"float x not finite", [](UiSettings& s) { s.dorvel.float_x = std::numeric_limits<double>::quiet_NaN(); },
       [](const UiSettings& s) { EXPECT_FALSE(s.dorvel.float_x.has_value()); }},
      {"float x finite", [](UiSettings& s) { s.dorvel.float_x = -12.5; },
       [](const UiSettings& s) { EXPECT_EQ(s.dorvel.float_x, -12.5); }},
      {"short safety", [](UiSettings& s) { s.safety = {false}; },
       [](const UiSettings& s) { EXPECT_EQ(s.safety, (std::vector<bool>{false, true, true, false, false})); }},
      {"long safety", [](UiSettings& s) { s.safety = {false, false, false, true, true, true, true}; },
       [](const UiSettings& s) { EXPECT_EQ(s.safety, (std::vector<bool>{false, false, false, true, true})); }},
      {"finish by position", [](UiSettings& s) { s.finish = {false, true, false, false, false}; },
       [](const UiSettings& s) { EXPECT_EQ(s.finish, (std::vector<bool>{false, true, false, false})); }},
      {"empty finish", [](UiSettings& s) { s.finish = {}; },
       [](const UiSettings& s) { EXPECT_EQ(s.finish, (std::vector<bool>{true, true, true, true})); }},
      {"slot modes", [](UiSettings& s) { s.agent_modes = {"Smart", "smart", "Full auto"}; },
       [](const UiSettings& s) {
         // The list is filled up to five slots, one for each of the agents that have a position.
         EXPECT_EQ(s.agent_modes, (Strings{"Smart", "Use default", "Full auto", "Use default", "Use default"}));
       }},
      {"mode map",
       [](UiSettings& s) {
         // Keys must match exactly, so "Claude" and the unknown "amp" are dropped. The unknown
         // word "fast" removes kilo's entry instead of turning it into "Use default".
         s.agent_mode_map = {{"claude", "Smart"}, {"Claude", "Smart"}, {"grok", "Full auto"},
                             {"amp", "Smart"},    {"kilo", "fast"}};
         // For the five agents with a slot the list wins over the map, which is why claude ends as
         // "Use default" although the map says "Smart". Agents without a slot, such as grok, have
         // only the map.
         s.agent_modes = Strings(5, "Use default");
       },
       [](const UiSettings& s) {
         const std::map<std::string, std::string> want = {
             {"claude", "Use default"}, {"codex", "Use default"},  {"cursor", "Use default"},
             {"gemini", "Use default"}, {"copilot", "Use default"}, {"grok", "Full auto"}};
         EXPECT_EQ(s.agent_mode_map, want);
       }},
      {"marks", [](UiSettings& s) { s.marks = "Logos"; }, [](const UiSettings& s) { EXPECT_EQ(s.marks, "pets"); }},
      {"screen without an id",
       [](UiSettings& s) {
         s.display_mode = "screen";
         s.display_id = "  ";
       },
       [](const UiSettings& s) {
         // An id of blanks trims to nothing, and "screen" without an id names no display, so the
         // mode falls back as well.
         EXPECT_EQ(s.display_mode, "primary");
         EXPECT_EQ(s.display_id, "");
       }},
      {"screen with an id",
       [](UiSettings& s) {
         s.display_mode = "screen";
         s.display_id = " \\\\.\\DISPLAY2 ";
       },
       [](const UiSettings& s) {
         EXPECT_EQ(s.display_mode, "screen");
         // Only the outer blanks go; the backslashes belong to the id.
         EXPECT_EQ(s.display_id, "\\\\.\\DISPLAY2");
       }},
      {"unknown display mode", [](UiSettings& s) { s.display_mode = "Every"; },
       [](const UiSettings& s) { EXPECT_EQ(s.display_mode, "primary"); }},
      {"alert words",
       [](UiSettings& s) {
         s.alerts.sound_pack = "loud";
         s.alerts.needs_sound = "Off";
       },
       [](const UiSettings& s) {
         EXPECT_EQ(s.alerts.sound_pack, "soft");
         // "Off" is not "off": with the wrong case the sound falls back to its default and is not
         // silenced.
         EXPECT_EQ(s.alerts.needs_sound, "soft-knock");
       }},
      {"volume 255", [](UiSettings& s) { s.alerts.volume = 255; },
       [](const UiSettings& s) { EXPECT_EQ(s.alerts.volume, 100); }},
      {"volume 0", [](UiSettings& s) { s.alerts.volume = 0; },
       [](const UiSettings& s) { EXPECT_EQ(s.alerts.volume, 0); }},
      {"quiet hours",
       [](UiSettings& s) {
         s.alerts.quiet_start = " 7:05 ";
         s.alerts.quiet_end = "25:00";
       },
       [](const UiSettings& s) {
         EXPECT_EQ(s.alerts.quiet_start, "07:05");
         // Start and end are judged separately, so the bad end takes its own default while the
         // start is kept and padded.
         EXPECT_EQ(s.alerts.quiet_end, "08:00");
       }},
      {"warning levels", [](UiSettings& s) { s.alerts.usage_warn.at = {90, 75, 90, 60, 95}; },
       [](const UiSettings& s) { EXPECT_EQ(s.alerts.usage_warn.at, (std::vector<std::uint8_t>{90, 75, 95})); }},
      {"unknown levels only", [](UiSettings& s) { s.alerts.usage_warn.at = {60}; },
       [](const UiSettings& s) { EXPECT_EQ(s.alerts.usage_warn.at, (std::vector<std::uint8_t>{75, 90})); }},
      {"no levels", [](UiSettings& s) { s.alerts.usage_warn.at = {}; },
       [](const UiSettings& s) { EXPECT_EQ(s.alerts.usage_warn.at, (std::vector<std::uint8_t>{75, 90})); }},
      {"when closed in capitals", [](UiSettings& s) { s.when_closed = "ALLOW WHEN CLOSED"; },
       [](const UiSettings& s) { EXPECT_EQ(s.when_closed, "allow"); }},
      {"when closed block", [](UiSettings& s) { s.when_closed = "block"; },
       [](const UiSettings& s) { EXPECT_EQ(s.when_closed, "prompt"); }},
      {"auto run by alias once", [](UiSettings& s) { s.auto_run = {"claude-code", "codex", "Claude", "nobody"}; },
       [](const UiSettings& s) { EXPECT_EQ(s.auto_run, (Strings{"claude", "codex"})); }},
      {"language", [](UiSettings& s) { s.general.language = " DE "; },
       [](const UiSettings& s) { EXPECT_EQ(s.general.language, "de"); }},
      {"language spelling", [](UiSettings& s) { s.general.language = "pt-br"; },
       [](const UiSettings& s) { EXPECT_EQ(s.general.language, "pt-BR"); }},
      {"unknown language", [](UiSettings& s) { s.general.language = "klingon"; },
       [](const UiSettings& s) { EXPECT_EQ(s.general.language, "system"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object per row keeps one row's changes out of the next.
    UiSettings s;
    c.given(s);
    c.check(normalize_settings_json(s));
  }
}

// Only the id and x decide the cases below, so y and the side are fixed at valid values.
DeskSpotSaved spot(std::string id, double x) { return {std::move(id), x, 10, false}; }

TEST(NormalizeSettings, DropsInvalidDeskSpotsBeforeKeepingTheNewestEight) {
  UiSettings s;
  for (int i = 0; i < 8; ++i) s.dorvel.desk_spots.push_back(spot("d" + std::to_string(i), i));
  // The second insert counts from the list as already lengthened, which gives d0, d1, bad, d2,
  // blank, d3 to d7. Cutting these ten to the last eight first would lose d0 and d1 and leave six
  // valid spots; filtering first leaves all eight.
  s.dorvel.desk_spots.insert(s.dorvel.desk_spots.begin() + 2, spot("bad", INFINITY));
  s.dorvel.desk_spots.insert(s.dorvel.desk_spots.begin() + 4, spot(" \t", 1));
  const auto out = normalize_settings_json(s).dorvel.desk_spots;
  ASSERT_EQ(out.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i].id, "d" + std::to_string(i));

  UiSettings ten;
  // Spots are appended in order of age, so the cut takes id0 and id1 from the front. The leading
  // blank shows that trimming serves just to detect an empty id.
  for (int i = 0; i < 10; ++i) ten.dorvel.desk_spots.push_back(spot(" id" + std::to_string(i), i));
  const auto kept = normalize_settings_json(ten).dorvel.desk_spots;
  ASSERT_EQ(kept.size(), 8u);
  // The newest eight: the last spot is the latest drop's.
  EXPECT_EQ(kept.front().id, " id2");
  EXPECT_EQ(kept.back().id, " id9");  // the id stays as written
}

// Nearly every field starts in a form that the first pass has to change, such as volume 180 to
// 100, "1:30" to "01:30" and the levels {95, 95, 50} to {95}. The second pass must then find
// nothing to do, or settings would shift with each round of loading and saving.
TEST(NormalizeSettings, IsIdempotent) {
  UiSettings s;
  s.when_closed = "Allow";
  s.auto_run = {"gemini-cli", "kilocode"};
  s.style = "desk";
  s.safety = {false};
  s.agent_modes = {"Smart", "bad"};
  s.agent_mode_map = {{"opencode", "Full auto"}, {"x", "Smart"}};
  s.display_mode = "screen";
  s.display_id = " two ";
  s.dorvel.desk_home = "stay";
  s.dorvel.desk_spots = {spot("a", 1), spot("", 2)};
  s.alerts.volume = 180;
  s.alerts.quiet_start = "1:30";
  s.alerts.usage_warn.at = {95, 95, 50};
  s.general.language = "ZH-tw";
  const UiSettings once = normalize_settings_json(s);
  EXPECT_EQ(normalize_settings_json(once), once);
  // The default mode map must itself be in normal form; otherwise untouched settings would differ
  // from the defaults after a pass.
  EXPECT_EQ(normalize_settings_json(UiSettings{}).agent_mode_map, UiSettings{}.agent_mode_map);
}

}  // namespace
}  // namespace tamboa::settings
