/*
 * Checks the conversion of payload timestamps, Windows file times and the system clock to
 * milliseconds since 1970. Payload values may be whole numbers or ISO-style text, and one table
 * runs both through the same parser. Unusable payload values give nullopt, while file times before
 * 1970 give 0, so the two conversions report out-of-range input differently.
 */
#include "adapters/live/timestamps.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace tamboa::live {
namespace {

using nlohmann::json;

// Expected values computed with Python's datetime and `date -u -d`.
struct TimestampRow {
  const char* name;
  json value;
  // Milliseconds since 1970 in UTC; nullopt means the value must be refused, which differs from a
  // valid result of 0.
  std::optional<std::int64_t> expected;
};

// Whole numbers up to 1000000000000 are seconds and get multiplied by 1000; larger ones are
// already milliseconds. An offset is subtracted: 05:00 at +01 is 04:00 UTC, or 14400000 ms.
// Fractions are padded or cut to three digits, so .5 adds 500 and .123456 adds 123. Day 31 passes
// in a short month and rolls over, as second 60 does, but results below zero are refused.
const TimestampRow timestamp_rows[] = {
    {"ten-digit seconds", 1714979289, 1714979289000},
    {"thirteen-digit milliseconds", 1714979289123ULL, 1714979289123},
    {"threshold itself counts as seconds", 1000000000000ULL, 1000000000000000},
    {"just above the threshold is milliseconds", 1000000000001ULL, 1000000000001},
    {"zero", 0, 0},
    {"negative integer", -5, std::nullopt},
    {"number with a fraction", 1714979289.5, std::nullopt},
    {"above signed range", 18446744073709551615ULL, std::nullopt},
    {"utc with Z", "2024-05-06T07:08:09Z", 1714979289000},
    {"same moment at +02:00", "2024-05-06T09:08:09+02:00", 1714979289000},
    {"same moment at -05:00", "2024-05-06T02:08:09-05:00", 1714979289000},
    {"no zone reads as utc", "2024-05-06T07:08:09", 1714979289000},
    {"several trailing Z", "2024-05-06T07:08:09ZZ", 1714979289000},
    {"blanks around", "  2024-05-06T07:08:09Z \n", 1714979289000},
    {"offset hours without minutes", "1970-01-01T05:00:00+01", 14400000},
    {"offset with half hour and plus year", "+2025-12-31T23:00:00+05:30", 1767202200000},
    {"31 February of a common year is 3 March", "2023-02-31T00:00:00Z", 1677801600000},
    {"one fraction digit is tenths", "2024-02-29T23:59:59.5Z", 1709251199500},
    {"six fraction digits keep three", "2024-02-29T23:59:59.123456", 1709251199123},
    {"leap second", "2000-01-01T00:00:60Z", 946684860000},
    {"epoch", "1970-01-01T00:00:00Z", 0},
    {"far year", "9999-12-31T23:59:59.999Z", 253402300799999},
    {"before 1970", "1600-03-01T00:00:00Z", std::nullopt},
    {"offset pushes below zero", "1970-01-01T00:30:00+01:00", std::nullopt},
    {"space instead of T", "2024-05-06 07:08:09Z", std::nullopt},
    {"lower-case t", "2024-05-06t07:08:09Z", std::nullopt},
    {"date only", "2024-05-06", std::nullopt},
    {"fourth date part", "2024-05-06-01T07:08:09Z", std::nullopt},
    {"month 13", "2024-13-06T07:08:09Z", std::nullopt},
    {"month 0", "2024-00-06T07:08:09Z", std::nullopt},
    {"day 32", "2024-05-32T07:08:09Z", std::nullopt},
    {"day 0", "2024-05-00T07:08:09Z", std::nullopt},
    {"hour 24", "2024-05-06T24:00:00Z", std::nullopt},
    {"minute 60", "2024-05-06T07:60:00Z", std::nullopt},
    {"second 61", "2024-05-06T07:08:61Z", std::nullopt},
    {"fourth time part", "2024-05-06T07:08:09:10Z", std::nullopt},
    {"missing seconds", "2024-05-06T07:08Z", std::nullopt},
    {"fraction not decimal", "2024-05-06T07:08:09.1aZ", std::nullopt},
    {"empty fraction", "2024-05-06T07:08:09.Z", std::nullopt},
    {"offset not decimal", "2024-05-06T07:08:09+xx:00", std::nullopt},
    {"empty offset", "2024-05-06T07:08:09+", std::nullopt},
    {"sign on month", "2024-+5-06T07:08:09Z", std::nullopt},
    {"empty text", "", std::nullopt},
    {"boolean", true, std::nullopt},
    {"null", nullptr, std::nullopt},
    {"object", json::object({{"t", 1}}), std::nullopt},
};

TEST(LiveTimestamps, PayloadTimestampForms) {
  // The value is wrapped under "timestamp" since the parser takes a whole payload, not a bare
  // value.
  for (const auto& row : timestamp_rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(parse_timestamp(json{{"timestamp", row.value}}), row.expected);
  }
}

// The text in the third check would parse as a field value, but a bare string is not an object and
// gives nullopt. A number under "time" is not picked up as a substitute.
TEST(LiveTimestamps, MissingFieldAndNonObjectPayloads) {
  EXPECT_EQ(parse_timestamp(json::object()), std::nullopt);
  EXPECT_EQ(parse_timestamp(json{{"time", 5}}), std::nullopt);
  EXPECT_EQ(parse_timestamp(json("2024-05-06T07:08:09Z")), std::nullopt);
  EXPECT_EQ(parse_timestamp(json::array({1, 2})), std::nullopt);
}

TEST(LiveTimestamps, FileTimeToUnixMilliseconds) {
  struct Row {
    std::uint64_t filetime;
    std::uint64_t ms;
  };
  // Python: (datetime(1601,1,1) + timedelta(microseconds=ft//10) - epoch) in ms.
  const Row rows[] = {
      {0, 0},
      {116444735999999999ULL, 0},
      {116444736000000000ULL, 0},
      {116444736000009999ULL, 0},
      {116444736000010000ULL, 1},
      {133000000000000000ULL, 1655526400000ULL},
      {133594185291234567ULL, 1714944929123ULL},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.filetime);
    EXPECT_EQ(filetime_to_unix_ms(row.filetime), row.ms);
  }
}

TEST(LiveTimestamps, NowLiesBetweenTwoReadingsOfTheSystemClock) {
  using namespace std::chrono;
  // Taken before and after now_ms, in this order, so its result must fall between them. The limits
  // are inclusive because the three readings often share a millisecond. The clock must not be set
  // back during the test.
  const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const auto now = now_ms();
  const auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // The cast matches the signed count from chrono and avoids a comparison of mixed signedness.
  EXPECT_GE(static_cast<std::int64_t>(now), before);
  EXPECT_LE(static_cast<std::int64_t>(now), after);
  // After 2024-01-01 (date -u -d 2024-01-01 +%s%3N).
  EXPECT_GT(now, 1704067200000ULL);
}

}  // namespace
}  // namespace tamboa::live
