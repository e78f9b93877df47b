// The bond statistics of a reply, their text, and their cache file.
#include "account/pet/pet_stats.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

namespace tamboa::account {
namespace {

using OJson = nlohmann::ordered_json;

// A level in the reply wins over the one its points would give: level 3 with 500 points stays at 3
// with full progress and 0 days to go, and level 5 with only 100 points shows progress 0.0. Levels
// are held between 1 and 10, so 25 becomes 10; at level 10 there is no next level and daysToNext
// is null.
TEST(Bond, FromReplyTable) {
  struct Row {
    const char* reply;
    const char* stats;  // the written record
  };
  // The first row comes to 59 points. Level 2 starts at 50 and level 3 at 120, so progress is 9 /
  // 70 = 0.128..., and the missing 61 points at ten a day round up to 7 days. A daysToNext in the
  // reply replaces this figure but is capped, so 50000 becomes 10000.
  const Row rows[] = {
      {R"({"sources":{"days":3,"foodKg":1,"answers":4}})",
       R"({"daysTogether":3,"since":"","foodKg":1,"requestsAnswered":4,"level":2,"levelProgress":0.12857142857142856,"daysToNext":7,"unlocked":[1,2],"newLevel":null})"},
      {R"({"bond":{"points":1700}})",
       R"({"daysTogether":0,"since":"","foodKg":0,"requestsAnswered":0,"level":10,"levelProgress":1.0,"daysToNext":null,"unlocked":[1,2,3,4,5,6,7,8,9,10],"newLevel":null})"},
      {R"({"bond":{"level":3,"points":500}})",
       R"({"daysTogether":0,"since":"","foodKg":0,"requestsAnswered":0,"level":3,"levelProgress":1.0,"daysToNext":0,"unlocked":[1,2,3],"newLevel":null})"},
      {R"({"bond":{"level":5,"points":100}})",
       R"({"daysTogether":0,"since":"","foodKg":0,"requestsAnswered":0,"level":5,"levelProgress":0.0,"daysToNext":44,"unlocked":[1,2,3,4,5],"newLevel":null})"},
      {R"({"bond":{"level":25}})",
       R"({"daysTogether":0,"since":"","foodKg":0,"requestsAnswered":0,"level":10,"levelProgress":1.0,"daysToNext":null,"unlocked":[1,2,3,4,5,6,7,8,9,10],"newLevel":null})"},
      {R"({"bond":{"level":0,"points":49}})",
       R"({"daysTogether":0,"since":"","foodKg":0,"requestsAnswered":0,"level":1,"levelProgress":0.98,"daysToNext":1,"unlocked":[1],"newLevel":null})"},
      {R"({"bond":{"points":50},"progress":{"daysToNext":50000}})",
       R"({"daysTogether":0,"since":"","foodKg":0,"requestsAnswered":0,"level":2,"levelProgress":0.0,"daysToNext":10000,"unlocked":[1,2],"newLevel":null})"},
      {R"({"bond":{"points":119},"progress":{"daysToNext":0}})",
       R"({"daysTogether":0,"since":"","foodKg":0,"requestsAnswered":0,"level":2,"levelProgress":0.9857142857142858,"daysToNext":0,"unlocked":[1,2],"newLevel":null})"},
      // The cap: 5,000,000 days count as 1,000,000, worth 10,000,000 points.
      {R"({"sources":{"days":5000000,"foodKg":2.5,"answers":-3},"pet":{"chosenAt":1700000000}})",
       R"({"daysTogether":1000000,"since":"Nov 14","foodKg":0,"requestsAnswered":0,"level":10,"levelProgress":1.0,"daysToNext":null,"unlocked":[1,2,3,4,5,6,7,8,9,10],"newLevel":null})"},
      // Points beyond 32 bits keep their low 32 bits: 2^32 + 60.
      {R"({"bond":{"points":4294967356},"pet":{"chosenAt":0}})",
       R"({"daysTogether":0,"since":"","foodKg":0,"requestsAnswered":0,"level":2,"levelProgress":0.14285714285714285,"daysToNext":6,"unlocked":[1,2],"newLevel":null})"},
      {R"({"bond":{"points":"900","level":4.0}})",
       R"({"daysTogether":0,"since":"","foodKg":0,"requestsAnswered":0,"level":1,"levelProgress":0.0,"daysToNext":5,"unlocked":[1],"newLevel":null})"},
      {R"({"pet":{"chosenAt":1709769600}})",
       R"({"daysTogether":0,"since":"","foodKg":0,"requestsAnswered":0,"level":1,"levelProgress":0.0,"daysToNext":5,"unlocked":[1],"newLevel":null})"},
      {R"([1,2])",
       R"({"daysTogether":0,"since":"","foodKg":0,"requestsAnswered":0,"level":1,"levelProgress":0.0,"daysToNext":5,"unlocked":[1],"newLevel":null})"},
      {R"({"sources":{},"pet":{"chosenAt":1709769600}})",
       R"({"daysTogether":0,"since":"Mar 7","foodKg":0,"requestsAnswered":0,"level":1,"levelProgress":0.0,"daysToNext":5,"unlocked":[1],"newLevel":null})"},
  };
  // Values of the wrong kind count as missing: the text "900", the level 4.0, 2.5 kg and -3
  // answers all leave the default. The same chosenAt gives a date only when the reply has sources.
  // 1709769600 is midnight UTC, so a conversion in a zone behind UTC would show Mar 6.
  for (const Row& row : rows) {
    // Whole texts are compared, so key order, spacing and number forms such as 1.0 are part of the
    // check.
    EXPECT_EQ(pet_stats_view(bond_from_reply(OJson::parse(row.reply))), row.stats) << row.reply;
  }
}

TEST(Bond, DefaultRecordAndItsKeyOrder) {
  EXPECT_EQ(pet_stats_view(PetStats{}),
            R"({"daysTogether":0,"since":"","foodKg":0,"requestsAnswered":0,"level":1,"levelProgress":0.0,"daysToNext":5,"unlocked":[1],"newLevel":null})");
  PetStats raised;
  raised.level = 4;
  raised.level_progress = 0.25;
  raised.days_to_next = std::nullopt;
  raised.unlocked = {1, 2, 3, 4};
  raised.new_level = 4;
  // The fields are written as they were set, with nothing derived again from the level, and an
  // absent optional becomes null rather than a missing key.
  EXPECT_EQ(pet_stats_view(raised),
            R"({"daysTogether":0,"since":"","foodKg":0,"requestsAnswered":0,"level":4,"levelProgress":0.25,"daysToNext":null,"unlocked":[1,2,3,4],"newLevel":4})");
  EXPECT_EQ(serialize_unlocked({1, 2, 3}), "[1,2,3]");
}

TEST(Bond, CacheReading) {
  PetStats full = bond_from_reply(OJson::parse(R"({"sources":{"days":3,"foodKg":1,"answers":4}})"));
  // Set by hand, as the table above shows newLevel as null for replies; the round trip then covers
  // this field too.
  full.new_level = 2;
  EXPECT_EQ(parse_pet_stats(pet_stats_view(full)), full);
  // daysToNext and newLevel may be missing and then read as none, and a whole number is accepted
  // for levelProgress. The unlocked list is not checked against the level: 10 goes with [1] here.
  const auto lean = parse_pet_stats(
      R"({"daysTogether":1,"since":"","foodKg":0,"requestsAnswered":0,"level":10,"levelProgress":1,"unlocked":[1]})");
  ASSERT_TRUE(lean);
  EXPECT_EQ(lean->days_to_next, std::nullopt);
  EXPECT_EQ(lean->new_level, std::nullopt);
  // One fault in each text: a missing daysTogether, a negative count, a number and a list entry
  // given as text, a value that is no object, and no JSON at all. Each has to give none without an
  // exception.
  for (const char* bad : {
           R"({"since":"","foodKg":0,"requestsAnswered":0,"level":1,"levelProgress":0,"unlocked":[1]})",
           R"({"daysTogether":-1,"since":"","foodKg":0,"requestsAnswered":0,"level":1,"levelProgress":0,"unlocked":[1]})",
           R"({"daysTogether":0,"since":"","foodKg":0,"requestsAnswered":0,"level":1,"levelProgress":"0","unlocked":[1]})",
           R"({"daysTogether":0,"since":"","foodKg":0,"requestsAnswered":0,"level":1,"levelProgress":0,"unlocked":["1"]})",
           "[]", "not json"}) {
    EXPECT_FALSE(parse_pet_stats(bad)) << bad;
  }
}

// Inside this namespace the name testing finds tamboa::testing, not the test library's ::testing.
class PetStatsFile : public testing::TempHome {};

TEST_F(PetStatsFile, SavedWholeAndPrivate) {
  // The return value is the failure text, so none means saved.
  ASSERT_EQ(save_pet_stats(config, PetStats{}), std::nullopt);
  EXPECT_EQ(testing::read_bytes(config / "pet-stats.json"), pet_stats_view(PetStats{}));
  EXPECT_EQ(testing::mode_of(config / "pet-stats.json"), 0600u);
  EXPECT_EQ(load_pet_stats(config), PetStats{});
  // A plain file stands where a parent folder is needed, so the folder below it cannot be made and
  // the save has to fail.
  testing::write_bytes(home / "file", "x");
  EXPECT_EQ(save_pet_stats(home / "file" / "config", PetStats{}), "Your pet could not be saved on this computer.");
}

}  // namespace
}  // namespace tamboa::account
