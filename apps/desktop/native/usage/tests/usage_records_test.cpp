/*
 * Checks the shared usage records: the JSON forms of a snapshot and a warning, the conversions
 * from floating point to shown numbers, and the pass that decides which warnings are due. The
 * warning tests feed a series of snapshots through one table, which remembers what has already
 * been warned about. Their steps therefore depend on order, and each test starts with a fresh
 * table.
 */
#include "desktop/native/usage/usage_snapshot.hpp"
#include "desktop/native/usage/usage_warnings.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tamboa::usage {
namespace {

TEST(UsageSnapshot, TheThreeFormsWithKeysInByteOrder) {
  EXPECT_EQ(usage_snapshot("codex", {{"5h", 43, 1700000000}, {"week", 7, 1700500000}}).dump(),
            R"({"agent":"codex","windows":[{"kind":"5h","pct":43,"resetsAt":1700000000},)"
            R"({"kind":"week","pct":7,"resetsAt":1700500000}]})");
  // An empty list of windows turns into the unknown form instead of an empty windows array.
  EXPECT_EQ(usage_snapshot("claude-code", {}).dump(), R"({"agent":"claude-code","unknown":true})");
  EXPECT_EQ(own_statusline_snapshot().dump(), R"({"agent":"claude-code","claudeUsage":"own-statusline","unknown":true})");
  EXPECT_EQ(warning_json({"codex", 90, "5h", 95, 1700000000}).dump(),
            R"({"agent":"codex","at":90,"kind":"5h","pct":95,"resetsAt":1700000000})");
}

TEST(UsageSnapshot, ShownPercentageRoundsHalvesAwayAndClamps) {
  // 0.5 and 42.5 tell this rounding from rounding to even, which would give 0 and 42. Negative
  // values end at 0, values over 100 at 100, and NaN, which fails every ordered comparison, must
  // also come out as 0.
  const std::pair<double, std::int64_t> cases[] = {
      {130, 100}, {-4, 0}, {99.5, 100}, {0.4, 0}, {0.5, 1}, {41.5, 42}, {7.2, 7},
      {12.4, 12}, {-3, 0}, {150, 100}, {42.5, 43}, {std::nan(""), 0}, {-0.5, 0},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(shown_percentage(in), out) << in;
}

TEST(UsageSnapshot, SaturatingConversion) {
  // Fractions are cut off, not rounded, so 0.99 gives 0. 18446744073709551616 is 2 to the 64th,
  // the first value out of range; converting it with a plain cast would be undefined behaviour, so
  // the limits must be tested before the cast.
  const std::pair<double, std::uint64_t> cases[] = {
      {1700000000.9, 1700000000},       {-5, 0}, {std::nan(""), 0}, {18446744073709551616.0, UINT64_MAX},
      {1e30, UINT64_MAX},               {0.99, 0},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(saturating_u64(in), out) << in;
}

nlohmann::json codex(std::vector<UsageWindow> windows) { return usage_snapshot("codex", windows); }

// The table is taken by reference and updated by the pass, so successive calls in a test act like
// successive cycles of the loop.
std::vector<std::string> warned(WarnedLevels& table, const nlohmann::json& snapshot, std::vector<std::uint8_t> levels) {
  std::vector<std::string> out;
  for (const auto& w : warning_pass(table, snapshot, levels)) out.push_back(warning_json(w).dump());
  return out;
}

TEST(WarningPass, EachKindAndLevelWarnsOncePerReset) {
  WarnedLevels table;
  EXPECT_EQ(warned(table, codex({{"5h", 95, 1000}}), {75, 90}),
            (std::vector<std::string>{R"({"agent":"codex","at":75,"kind":"5h","pct":95,"resetsAt":1000})",
                                      R"({"agent":"codex","at":90,"kind":"5h","pct":95,"resetsAt":1000})"}));
  EXPECT_TRUE(warned(table, codex({{"5h", 95, 1000}}), {75, 90}).empty()) << "the same resetsAt never twice";
  // The reset time is part of what the table remembers, so moving from 1000 to 2000 makes both
  // levels due again.
  EXPECT_EQ(warned(table, codex({{"5h", 95, 2000}}), {75, 90}).size(), 2u) << "a new reset arms the levels again";
}

TEST(WarningPass, LevelsWithinOneWindow) {
  WarnedLevels table;
  EXPECT_EQ(warned(table, codex({{"5h", 80, 1000}}), {75, 90}),
            (std::vector<std::string>{R"({"agent":"codex","at":75,"kind":"5h","pct":80,"resetsAt":1000})"}));
  EXPECT_TRUE(warned(table, codex({{"5h", 60, 1000}}), {75, 90}).empty()) << "a drop re-arms nothing";
  // 96 passes both levels, but 75 was already used at 80 percent for this reset, so 90 is the one
  // that remains.
  EXPECT_EQ(warned(table, codex({{"5h", 96, 1000}}), {75, 90}),
            (std::vector<std::string>{R"({"agent":"codex","at":90,"kind":"5h","pct":96,"resetsAt":1000})"}));
  // The week window has the same reset time as the 5h window and still warns at 90, because levels
  // are remembered per kind.
  EXPECT_EQ(warned(table, codex({{"week", 90, 1000}}), {90}),
            (std::vector<std::string>{R"({"agent":"codex","at":90,"kind":"week","pct":90,"resetsAt":1000})"}))
      << "pct equal to the level warns";
}

TEST(WarningPass, WindowsInOrderAndWindowsThatNeverWarn) {
  WarnedLevels table;
  EXPECT_EQ(warned(table, codex({{"5h", 80, 10}, {"week", 80, 20}}), {75}),
            (std::vector<std::string>{R"({"agent":"codex","at":75,"kind":"5h","pct":80,"resetsAt":10})",
                                      R"({"agent":"codex","at":75,"kind":"week","pct":80,"resetsAt":20})"}));
  // A reset time of 0 means there is none, and such a window stays silent even at 100 percent.
  EXPECT_TRUE(warned(table, codex({{"5h", 100, 0}}), {50}).empty()) << "no reset time";
  EXPECT_TRUE(warned(table, codex({}), {50}).empty()) << "the unknown form";
  // With a level of 50, the first window counts as 0 percent and stays below it, the second has no
  // usable reset time, and the third warns at 60.
  const auto odd = nlohmann::json::parse(R"({"agent":"codex","windows":[{"kind":"5h","pct":99.5,"resetsAt":5},)"
                                         R"({"pct":60,"resetsAt":-1},{"pct":60,"resetsAt":7}]})");
  EXPECT_EQ(warned(table, odd, {50}),
            (std::vector<std::string>{R"({"agent":"codex","at":50,"kind":"","pct":60,"resetsAt":7})"}))
      << "a fractional pct reads as 0, a negative resetsAt as 0, a missing kind as empty";
}

}  // namespace
}  // namespace tamboa::usage
