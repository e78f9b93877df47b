// The bond plan's rules in their order, the notice branch and its texts,
// and the refusal of an ask that does not decode.
#include "desktop/native/pet/bond_plan.hpp"
#include "desktop/native/pet/pet_commands.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

namespace tamboa::pet_test {
namespace {

using bond::BondAsk;
using bond::BondPlan;

// The ids a rule looks for in `enabled`. A rule whose id is absent is passed over and the next one
// gets its turn: a first open with only "sleepy-nap" enabled and 300 s idle gives "nap" and not
// "wave".
const std::vector<std::string> every_behaviour = {"hello-wave",  "victory-dance", "stretch",   "happy-chirp",
                                                  "pet-the-pet", "night-light",   "sleepy-nap"};

// A quiet afternoon with everything enabled: no rule applies.
BondAsk quiet() {
  BondAsk a;
  // An empty queue lets a notice through, so a case that adds a pending label needs no other
  // change.
  a.queue_empty = true;
  a.name = "Mochi";
  a.enabled = every_behaviour;
  // Leaves 1000 s since the last notice, far more than the 10 s a new one has to wait.
  a.last_notice_at = 1000;
  a.now = 2000;
  // An hour before 22, so the glow stays out of cases that are not about it.
  a.hour = 15;
  return a;
}

class BondPlanRules : public testing::TempHome {};

// Most thresholds are tried at the value and one below it: 600 s for the dance, 120 s for the
// stretch, 1000 ms for the smile, hour 22 for the glow and 300 s for the nap. Cases that meet two
// rules fix their order: wave before dance, stretch before chirp, chirp before smile, smile before
// glow, glow before nap.
TEST_F(BondPlanRules, TheFirstRuleThatAppliesWins) {
  struct Case {
    const char* what;
    void (*change)(BondAsk&);
    const char* moment;
  };
  // The failed run is muted as well, since having just finished with the sound on would give
  // "chirp" and hide what the case is about. The two pending cases show what holds a notice back:
  // a queue that is not empty, or only 9 s since the last one.
  const Case cases[] = {
      {"nothing", [](BondAsk&) {}, "none"},
      {"first open today", [](BondAsk& a) { a.first_open_today = true; a.finish_secs = 900; a.finish_ok = true; }, "wave"},
      {"a 600 s run that went well", [](BondAsk& a) { a.finish_secs = 600; a.finish_ok = true; }, "dance"},
      {"a 599 s run", [](BondAsk& a) { a.finish_secs = 599; a.finish_ok = true; }, "none"},
      {"a long run that failed", [](BondAsk& a) { a.finish_secs = 900; a.just_finished = true; a.muted = true; }, "none"},
      {"answered after 120 s", [](BondAsk& a) { a.answered_secs = 120; a.just_finished = true; }, "stretch"},
      {"answered after 119 s", [](BondAsk& a) { a.answered_secs = 119; }, "none"},
      {"just finished, sound on", [](BondAsk& a) { a.just_finished = true; a.hover_ms = 5000; }, "chirp"},
      {"just finished, muted", [](BondAsk& a) { a.just_finished = true; a.muted = true; }, "none"},
      {"hover 1000 ms", [](BondAsk& a) { a.hover_ms = 1000; a.hour = 23; }, "smile"},
      {"hover 999 ms", [](BondAsk& a) { a.hover_ms = 999; }, "none"},
      {"hour 22", [](BondAsk& a) { a.hour = 22; a.idle_secs = 400; }, "glow"},
      {"hour 23", [](BondAsk& a) { a.hour = 23; }, "glow"},
      {"hour 21", [](BondAsk& a) { a.hour = 21; }, "none"},
      {"idle 300 s", [](BondAsk& a) { a.idle_secs = 300; }, "nap"},
      {"idle 299 s", [](BondAsk& a) { a.idle_secs = 299; }, "none"},
      {"first open without hello-wave",
       [](BondAsk& a) { a.first_open_today = true; a.idle_secs = 300; a.enabled = {"sleepy-nap"}; }, "nap"},
      {"nothing enabled", [](BondAsk& a) { a.first_open_today = true; a.hour = 23; a.enabled.clear(); }, "none"},
      {"pending, but a card waits",
       [](BondAsk& a) { a.queue_empty = false; a.pending_items = {"Party hat"}; a.hour = 22; }, "glow"},
      {"pending, 9 s after the last notice",
       [](BondAsk& a) { a.pending_items = {"Party hat"}; a.now = 1009; }, "none"},
  };
  for (const auto& c : cases) {
    BondAsk ask = quiet();
    c.change(ask);
    // No notice is made in these cases, so the time of the last one comes back unchanged as 1000.
    EXPECT_EQ(bond::bond_plan(ask), (BondPlan{c.moment, "", 1000})) << c.what;
  }
}

// The last notice was at 1990 and now is 2000, so exactly 10 s is enough; with the 9 s case above
// this fixes the limit from both sides. The plan then carries 2000 as the new notice time.
TEST_F(BondPlanRules, NewUnlocksAndItemsSparkleWithTheirNotice) {
  struct Case {
    const char* what;
    std::vector<std::string> unlocks;
    std::vector<std::string> items;
    const char* name;
    const char* notice;
  };
  // The name is trimmed, and a blank one becomes "Your pet". Labels that are all empty still give
  // the sparkle and move the notice time, but with no text.
  const Case cases[] = {
      {"one of each, three items", {"wave hello"}, {"Party hat", "Bow tie", "Little cape"}, "Mochi",
       "Mochi learned to wave hello and got a Party hat, Bow tie and Little cape"},
      {"two unlocks", {"wave hello", "nap"}, {}, "  Mochi ", "Mochi learned to wave hello and nap"},
      {"an item, blank name", {}, {"Bow tie"}, "   ", "Your pet got a Bow tie"},
      {"only empty labels", {"", ""}, {}, "Mochi", ""},
  };
  for (const auto& c : cases) {
    BondAsk ask = quiet();
    ask.first_open_today = true;  // the notice goes first
    ask.pending_unlocks = c.unlocks;
    ask.pending_items = c.items;
    ask.name = c.name;
    ask.last_notice_at = 1990;
    EXPECT_EQ(bond::bond_plan(ask), (BondPlan{"sparkle", c.notice, 2000})) << c.what;
  }
  // A last notice "in the future" counts as no time gone by.
  BondAsk later = quiet();
  later.pending_items = {"Bow tie"};
  // Last notice 5000 and now 2000 must count as 0 s, which is under 10. A plain unsigned
  // difference would wrap to a huge gap and let the notice through.
  later.last_notice_at = 5000;
  EXPECT_EQ(bond::bond_plan(later).moment, "none");
}

// Empty labels are dropped before the joining, so they leave neither a comma nor an "and" behind.
TEST_F(BondPlanRules, LabelsJoinAsOneTwoOrAList) {
  EXPECT_EQ(bond::notice_text({}), "");
  EXPECT_EQ(bond::notice_text({"", "a"}), "a");
  EXPECT_EQ(bond::notice_text({"a", "", "b"}), "a and b");
  EXPECT_EQ(bond::notice_text({"a", "b", "c", "d"}), "a, b, c and d");
}

// A missing row throws, which fails the test, so callers may use the reference unchecked.
const ipc::Command<pet::PetRecord>& row(std::string_view name) {
  for (const auto& r : pet::pet_commands()) {
    if (r.name == name) return r;
  }
  throw std::runtime_error("no row");
}

TEST_F(BondPlanRules, TheCommandAnswersThePlanOrRefusesABadAsk) {
  pet::PetRecord record;
  const auto& plan = row("bond_plan");
  // The row has to be one that runs on the main thread, because the test calls its `main` directly
  // without a runtime.
  ASSERT_EQ(plan.mode, ipc::RunMode::main);
  // Every field is present, so each bad ask below is wrong in one place only. At hour 22 with
  // "night-light" enabled the plan is the glow, and without a notice lastNoticeAt 7 comes back as
  // noticeAt.
  nlohmann::json ask = nlohmann::json::parse(
      R"({"queueEmpty":true,"name":"Mochi","enabled":["night-light"],"pendingUnlocks":[],"pendingItems":[],)"
      R"("lastNoticeAt":7,"now":2000,"firstOpenToday":false,"idleSecs":0,"justFinished":false,"finishOk":false,)"
      R"("finishSecs":0,"answeredSecs":0,"hour":22,"hoverMs":0,"muted":false})");
  const ipc::Answer ok = plan.main(record, ipc::Request{"bond_plan", {{"ask", ask}}, "dorvel"});
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(ipc::answer_json(ok), R"({"moment":"glow","notice":"","noticeAt":7})");

  // A null stands for leaving out "muted"; the other values are put into "idleSecs", which takes
  // whole numbers from zero up.
  const std::pair<const char*, nlohmann::json> bad[] = {
      {"missing field `muted`", nullptr},
      {"invalid value: integer `-1`, expected u64", -1},
      {"invalid type: floating point `1.5`, expected u64", 1.5},
  };
  for (const auto& [reason, value] : bad) {
    // A fresh copy each round, so one round's damage does not reach the next.
    nlohmann::json changed = ask;
    if (value.is_null()) {
      changed.erase("muted");
    } else {
      changed["idleSecs"] = value;
    }
    const ipc::Answer refused = plan.main(record, ipc::Request{"bond_plan", {{"ask", changed}}, "dorvel"});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, std::string("invalid args `ask` for command `bond_plan`: ") + reason);
  }
}

}  // namespace
}  // namespace tamboa::pet_test
