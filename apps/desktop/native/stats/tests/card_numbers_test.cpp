/*
 * Checks the card's figures by giving card_figures spans built in memory and a fixed clock, so no
 * file and no real time are involved. The small builders fill in an ask and a span with neutral
 * values, and figures() runs the call in English and hands back the card as JSON for comparison.
 * Most tests are tables in which neighbouring rows sit on either side of a limit: a second, a
 * minute, a day or a token. token_text, unix_now and has_private_key are also called directly.
 */
#include "desktop/native/stats/card_numbers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamboa::card {
namespace {

using stats::SpanRecord;

// Wednesday 2026-03-04 12:00 UTC; its week began Monday 2026-03-02 00:00 UTC.
constexpr std::int64_t wednesday_noon = 1772625600;
// 216000 seconds before wednesday_noon, which is two and a half days.
constexpr std::int64_t monday = 1772409600;
constexpr std::int64_t hour = 3600, day = 86400;

// The parameters come in another order than the fields of CardAsk, offset before pet. The default
// pet "hop" has no lines of its own, so such a card carries no line1 or line2.
CardAsk ask(std::string period = "week", std::int32_t offset = 0, std::string pet = "hop", std::string look = "night") {
  return {std::move(period), std::move(pet), std::move(look), offset, std::nullopt};
}

// Tokens and answer times stay empty and requests are 0 unless given; tests that need them build
// the record themselves.
SpanRecord span(std::string agent, std::int64_t start, std::int64_t end, std::uint32_t requests = 0) {
  return {std::move(agent), start, end, std::nullopt, requests, {}};
}

nlohmann::json figures(const CardAsk& a, const std::vector<SpanRecord>& spans, std::int64_t now = wednesday_noon) {
  const auto got = card_figures(a, spans, now, "en");
  // The message, and with it error(), is evaluated only when the expectation fails. A failure then
  // yields a null JSON value, so the caller's comparison fails too instead of reading a missing
  // result.
  EXPECT_TRUE(got) << got.error();
  return got ? *got : nlohmann::json();
}

TEST(CardFigures, ChecksRunInOrderAndTheFirstFailureNamesItsKey) {
  struct Case {
    CardAsk ask;
    std::optional<std::int64_t> now;
    std::string expected;  // the error key, or the trimmed "pet/look" of an answer
  };
  // Rows with several faults pin the order: offset, period, clock and pet are all wrong in the
  // fourth, and the offset is named. The clock and the pet share one key, so these rows cannot
  // tell which of the two was checked first. The period must match exactly, "week " fails, while
  // pet and look are trimmed, U+00A0 included. A pet name may hold 32 characters, not 33.
  const Case cases[] = {
      {ask("week", 64800), wednesday_noon, "hop/night"},
      {ask("week", -64800), wednesday_noon, "hop/night"},
      {ask("week", 64801), wednesday_noon, "err.timezone"},
      {ask("Week", -64801, "Clay"), std::nullopt, "err.timezone"},
      {ask("Week"), wednesday_noon, "err.period"},
      {ask("week "), wednesday_noon, "err.period"},
      {ask(""), wednesday_noon, "err.period"},
      {ask("all", 0, "Clay"), std::nullopt, "err.cardRead"},
      {ask("all"), std::nullopt, "err.cardRead"},
      {ask("month", 0, " clay "), wednesday_noon, "clay/night"},
      {ask("all", 0, "Clay"), wednesday_noon, "err.cardRead"},
      {ask("all", 0, ""), wednesday_noon, "err.cardRead"},
      {ask("all", 0, std::string(33, 'a')), wednesday_noon, "err.cardRead"},
      {ask("all", 0, std::string(32, 'a')), wednesday_noon, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/night"},
      {ask("all", 0, "spike-2"), wednesday_noon, "spike-2/night"},
      {ask("all", 0, "clay", "Night"), wednesday_noon, "err.cardRead"},
      {ask("all", 0, "clay", "\u00a0amber\n"), wednesday_noon, "clay/amber"},
      {ask("all", 0, "clay", "dusk"), wednesday_noon, "err.cardRead"},
  };
  for (const Case& c : cases) {
    const auto got = card_figures(c.ask, {}, c.now, "en");
    const std::string seen = got ? (*got)["pet"].get<std::string>() + "/" + (*got)["look"].get<std::string>() : got.error();
    EXPECT_EQ(seen, c.expected) << c.ask.period << " " << c.ask.offset_secs << " '" << c.ask.pet << "'";
  }
  // One millisecond before 1970 is already no time at all, not second 0, and 1999 milliseconds
  // count as one whole second.
  EXPECT_EQ(unix_now(std::chrono::system_clock::time_point{} - std::chrono::milliseconds(1)), std::nullopt);
  EXPECT_EQ(unix_now(std::chrono::system_clock::time_point{} + std::chrono::milliseconds(1999)), 1);
}

TEST(CardFigures, WithoutSpansEveryFigureIsZeroOrNullAndThePetStillSpeaks) {
  // nlohmann keeps object keys sorted, which makes the full text of the card stable enough to
  // compare. The dash in line1 is the token text for no count.
  EXPECT_EQ(figures(ask("week", 0, "caw"), {}).dump(),
            R"({"badge":null,"line1":"Caw collected — shiny tokens.","line2":"0 hours of hoarding. Trusts no one.",)"
            R"("look":"night","numbers":{"agentHours":0.0,"agentShare":[],"novels":null,"requests":0,"streakDays":0,)"
            R"("tokens":null},"period":"week","pet":"caw","publish":false})");
  // A pet without lines has no line keys at all.
  EXPECT_EQ(figures(ask("all", 0, "hop", "light"), {}).dump(),
            R"({"badge":null,"look":"light","numbers":{"agentHours":0.0,"agentShare":[],"novels":null,"requests":0,)"
            R"("streakDays":0,"tokens":null},"period":"all","pet":"hop","publish":false})");
}

TEST(CardFigures, TheLinesFollowTheAskedLanguageElseTheGivenOne) {
  // 23400 seconds are 6.5 hours; the lines speak of whole hours and say 6.
  std::vector<SpanRecord> spans{span("codex", monday, monday + 23400, 3)};
  CardAsk german = ask("week", 0, "pip");
  // figures() passes "en" as the current language, so a German line proves that the ask's own
  // language wins.
  german.lang = "de";
  EXPECT_EQ(figures(german, spans)["line1"], "Pip hat in 6 Stunden 3 Nachrichten zugestellt.");
  EXPECT_EQ(card_figures(ask("week", 0, "pip"), spans, wednesday_noon, "de")->at("line1"),
            "Pip hat in 6 Stunden 3 Nachrichten zugestellt.");
  german.lang = "xx";  // unknown: English
  EXPECT_EQ(figures(german, spans)["line1"], "Pip delivered 3 messages in 6 hours.");
}

// A decision span starts and ends in the same second.
TEST(CardFigures, ZeroLengthSpansCountTheirRequestsOnlyOnceTheirSecondIsOver) {
  struct Case {
    SpanRecord span;
    std::string numbers;
  };
  // A second counts once it is over: ten seconds ago is in, the second of now is not. The week
  // includes its first second, Monday 00:00, and excludes the one before. A span with neither
  // length nor requests is left out entirely, so its 240000 tokens do not show. In the fourth row
  // they do, as two novels, but the streak is 0 because Monday is two days before Wednesday. An
  // unknown agent and an end before the start are ignored.
  const Case cases[] = {
      {span("codex", wednesday_noon - 10, wednesday_noon - 10, 1),
       R"({"agentHours":0.0,"agentShare":[],"novels":null,"requests":1,"streakDays":1,"tokens":null})"},
      {span("codex", wednesday_noon, wednesday_noon, 1),
       R"({"agentHours":0.0,"agentShare":[],"novels":null,"requests":0,"streakDays":0,"tokens":null})"},
      {{"codex", wednesday_noon - 10, wednesday_noon - 10, 240000, 0, {100}},
       R"({"agentHours":0.0,"agentShare":[],"novels":null,"requests":0,"streakDays":0,"tokens":null})"},
      {{"codex", monday, monday, 240000, 2, {100}},
       R"({"agentHours":0.0,"agentShare":[],"novels":2,"requests":2,"streakDays":0,"tokens":240000})"},
      {span("codex", monday - 1, monday - 1, 1),
       R"({"agentHours":0.0,"agentShare":[],"novels":null,"requests":0,"streakDays":0,"tokens":null})"},
      {span("robot", wednesday_noon - 10, wednesday_noon - 10, 1),
       R"({"agentHours":0.0,"agentShare":[],"novels":null,"requests":0,"streakDays":0,"tokens":null})"},
      {span("codex", wednesday_noon - 5, wednesday_noon - 6, 1),
       R"({"agentHours":0.0,"agentShare":[],"novels":null,"requests":0,"streakDays":0,"tokens":null})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(figures(ask(), {c.span})["numbers"].dump(), c.numbers) << c.span.agent << " " << c.span.start_unix;
  }
  // The lap-cat answer of the third case was not counted either.
  EXPECT_EQ(figures(ask(), {cases[2].span})["badge"], nullptr);
}

TEST(CardFigures, AWeekIsClippedToLocalMondayAndItsActiveDays) {
  const std::int64_t monday_noon = monday + 12 * hour;
  // Sunday 23:30 to Monday 00:30, local; UTC+1 and UTC-5 shift the instants.
  for (const std::int32_t off : {0, 3600, -18000}) {
    // Subtracting the offset turns local time into UTC: at UTC+1, local Monday 00:00 is Sunday
    // 23:00 UTC. Of this hour, the half before midnight belongs to last week and is cut off, which
    // leaves 0.5 hours and one active day.
    const std::vector<SpanRecord> spans{span("codex", monday - 1800 - off, monday + 1800 - off)};
    const auto n = figures(ask("week", off), spans, monday_noon - off)["numbers"];
    EXPECT_EQ(n["agentHours"], 0.5) << off;
    EXPECT_EQ(n["streakDays"], 1) << off;
    // Under "all" the Sunday is active too.
    EXPECT_EQ(figures(ask("all", off), spans, monday_noon - off)["numbers"]["streakDays"], 2) << off;
  }
  const std::vector<SpanRecord> last_week{span("codex", monday - 3 * day, monday - 2 * day, 5)};
  EXPECT_EQ(figures(ask(), last_week)["numbers"]["requests"], 0);
  // The running span is cut at now.
  const std::vector<SpanRecord> running{span("codex", wednesday_noon - hour, wednesday_noon + 5 * hour)};
  // The span is six hours long, but five of them lie after now.
  EXPECT_EQ(figures(ask(), running)["numbers"]["agentHours"], 1.0);
}

TEST(CardFigures, AMonthStartsOnTheLocalFirst) {
  // 2026-03-01 03:00 UTC is still February 28 at UTC-5.
  const std::int64_t now = 1772323200 + 3 * hour;
  // Two hours on 19 February in UTC, or the evening of the 18th at UTC-5. Where it is still 28
  // February they belong to the current month; in UTC, March has begun and they drop out.
  const std::vector<SpanRecord> spans{span("codex", 1772323200 - 10 * day, 1772323200 - 10 * day + 7200)};
  EXPECT_EQ(figures(ask("month", -18000), spans, now)["numbers"]["agentHours"], 2.0);
  EXPECT_EQ(figures(ask("month", 0), spans, now)["numbers"]["agentHours"], 0.0);
}

// Times of local day `d` (0: the day of now) at the offset.
std::int64_t local(std::int64_t d, std::int64_t h, std::int64_t m, std::int64_t off, std::int64_t now = wednesday_noon) {
  const std::int64_t today = (now + off) / day;  // now is well after 1970
  // With the offset -18000, day -1 at 22:00 is Tuesday evening local time and comes out as
  // Wednesday 03:00 UTC.
  return (today + d) * day + h * hour + m * 60 - off;
}

TEST(CardFigures, BadgesTakeTheFirstRuleThatHolds) {
  // Now is 07:00 on Wednesday at this offset, so a time on day 0 has to be earlier than that to
  // count.
  const std::int64_t off = -18000;
  const auto at = [off](std::int64_t d, std::int64_t h, std::int64_t m) { return local(d, h, m, off); };
  const auto timed = [](std::string agent, std::int64_t s, std::int64_t e, std::vector<std::uint32_t> answers = {}) {
    return SpanRecord{std::move(agent), s, e, std::nullopt, 1, std::move(answers)};
  };
  struct Case {
    const char* what;
    std::vector<SpanRecord> spans;
    nlohmann::json badge;
  };
  std::vector<SpanRecord> seven_days, six_days;
  // These decisions stand at 06:00 but have no length, so they add no agent time and cannot earn
  // "early-bird"; only the run of days is left to decide. The list goes from today backwards, and
  // the six-day copy leaves out the oldest.
  for (int d = 0; d < 7; ++d) seven_days.push_back(span("codex", at(-d, 6, 0), at(-d, 6, 0), 1));
  six_days.assign(seven_days.begin(), seven_days.begin() + 6);
  // Time shares must exceed one half: 21:30 to 22:30 is 30 of 60 minutes at night and earns
  // nothing, 21:30 to 22:31 is 31 of 61 and does. The same holds before nine. Midnight divides the
  // two, since 23:00 to 01:00 is half night and half early. Four different agents on one local day
  // come before both.
  const Case cases[] = {
      {"half the time at night", {timed("codex", at(-1, 21, 30), at(-1, 22, 30))}, nullptr},
      {"more than half at night", {timed("codex", at(-1, 21, 30), at(-1, 22, 31))}, "night-prowler"},
      {"half before nine", {timed("codex", at(-1, 8, 30), at(-1, 9, 30))}, nullptr},
      {"more than half before nine", {timed("codex", at(-1, 8, 29), at(-1, 9, 30))}, "early-bird"},
      {"an hour at night and one early", {timed("codex", at(-1, 23, 0), at(0, 1, 0))}, nullptr},
      {"night beats early", {timed("codex", at(-1, 22, 0), at(-1, 23, 0)), timed("codex", at(-1, 8, 0), at(-1, 8, 50))},
       "night-prowler"},
      {"four agents on a night",
       {timed("codex", at(-1, 22, 0), at(-1, 23, 0)), timed("cursor", at(-1, 22, 0), at(-1, 23, 0)),
        timed("claude", at(-1, 22, 0), at(-1, 23, 0)), timed("cline", at(-1, 22, 0), at(-1, 23, 0))},
       "pack-leader"},
      {"claude and claude-code are one agent",
       {timed("codex", at(-1, 22, 0), at(-1, 23, 0)), timed("cursor", at(-1, 22, 0), at(-1, 23, 0)),
        timed("claude", at(-1, 22, 0), at(-1, 23, 0)), timed("Claude Code", at(-1, 22, 0), at(-1, 23, 0))},
       "night-prowler"},
      {"one agent four times",
       {timed("codex", at(-1, 22, 0), at(-1, 22, 10)), timed("codex", at(-1, 22, 20), at(-1, 22, 30)),
        timed("codex", at(-1, 22, 40), at(-1, 22, 50)), timed("codex", at(-1, 23, 0), at(-1, 23, 10))},
       "night-prowler"},
      {"four agents on one day by decisions",
       {span("codex", at(-1, 10, 0), at(-1, 10, 0), 1), span("cursor", at(-1, 11, 0), at(-1, 11, 0), 1),
        span("cline", at(-1, 12, 0), at(-1, 12, 0), 1), span("kilo", at(-1, 13, 0), at(-1, 13, 0), 1)},
       "pack-leader"},
      {"four agents on two days",
       {span("codex", at(-1, 10, 0), at(-1, 10, 0), 1), span("cursor", at(-1, 11, 0), at(-1, 11, 0), 1),
        span("cline", at(-2, 12, 0), at(-2, 12, 0), 1), span("kilo", at(-2, 13, 0), at(-2, 13, 0), 1)},
       nullptr},
      {"a long span meets three decisions",
       {timed("codex", at(-3, 10, 0), at(-1, 20, 0)), span("cursor", at(-2, 11, 0), at(-2, 11, 0), 1),
        span("cline", at(-2, 12, 0), at(-2, 12, 0), 1), span("kilo", at(-2, 13, 0), at(-2, 13, 0), 1)},
       "pack-leader"},
      {"median answer 5000", {timed("codex", at(-1, 12, 0), at(-1, 12, 0), {4000, 6000})}, nullptr},
      {"median answer 4999", {timed("codex", at(-1, 12, 0), at(-1, 12, 0), {5998, 4000})}, "lap-cat"},
      {"odd count median", {timed("codex", at(-1, 12, 0), at(-1, 12, 0), {9000, 100, 4999})}, "lap-cat"},
      {"largest answers", {timed("codex", at(-1, 12, 0), at(-1, 12, 0), {4294967295u, 4294967295u})}, nullptr},
      {"seven days running", seven_days, "streak-keeper"},
      {"six days running", six_days, nullptr},
  };
  // A long span makes its agent present on the days in between, so it completes the four together
  // with three decisions. The median of an even count is the mean of the middle two: 4000 and 5998
  // give 4999, just under the limit of 5000, while 4000 and 6000 reach it and earn nothing.
  for (const Case& c : cases) EXPECT_EQ(figures(ask("all", off), c.spans)["badge"], c.badge) << c.what;
}

TEST(CardFigures, TheStreakRunsBackFromTodayOrYesterday) {
  // 10:00 UTC is before the noon of now, so a decision on day 0 is already over and counts.
  const auto decision = [](std::int64_t d) { return span("codex", local(d, 10, 0, 0), local(d, 10, 0, 0), 1); };
  struct Case {
    const char* period;
    std::vector<std::int64_t> days;
    int streak;
  };
  // A day without activity so far does not break the run: yesterday and the day before give 2. If
  // yesterday is empty as well, it is 0. A gap ends the count, so 0, -1, -3, -4 give 2. The period
  // cuts the run too: day -3 is Sunday 1 March, which the month still includes and the week does
  // not.
  const Case cases[] = {
      {"all", {-1, -2}, 2},
      {"all", {-2}, 0},
      {"all", {-2, -1, 0}, 3},
      {"all", {0, -1, -3, -4}, 2},
      // Wednesday: Monday to Wednesday, whatever the days before hold.
      {"week", {0, -1, -2, -3, -4}, 3},
      {"all", {0, -1, -2, -3, -4}, 5},
      {"month", {0, -1, -2, -3, -4}, 4},  // March began on Sunday
  };
  for (const Case& c : cases) {
    std::vector<SpanRecord> spans;
    for (const std::int64_t d : c.days) spans.push_back(decision(d));
    EXPECT_EQ(figures(ask(c.period), spans)["numbers"]["streakDays"], c.streak) << c.period << " " << c.days.size();
  }
  // A span over whole days makes each of them active.
  const std::vector<SpanRecord> long_span{span("codex", local(-9, 23, 0, 0), local(0, 1, 0, 0))};
  // From 23:00 nine days ago to 01:00 today the span touches ten local days; an hour is enough to
  // make a day active.
  EXPECT_EQ(figures(ask("all"), long_span)["numbers"]["streakDays"], 10);
}

TEST(CardFigures, AgentTimeIsInTenthsRoundedHalfUp) {
  struct Case {
    std::int64_t seconds;
    double hours;
    const char* line1;
  };
  // A tenth of an hour is 360 seconds, so 180 is the first value that rounds up to 0.1. The line
  // takes whole hours from the rounded tenths, not from the seconds: 7020 seconds are 1.95 hours,
  // become 2.0 and read as 2, while 6.5 reads as 6.
  const Case cases[] = {
      {179, 0.0, "Clay stayed up 0 hours watching your agents work."},
      {180, 0.1, "Clay stayed up 0 hours watching your agents work."},
      {23400, 6.5, "Clay stayed up 6 hours watching your agents work."},
      {7020, 2.0, "Clay stayed up 2 hours watching your agents work."},
      {35999, 10.0, "Clay stayed up 10 hours watching your agents work."},
  };
  for (const Case& c : cases) {
    const auto card = figures(ask("week", 0, "clay"), {span("codex", monday, monday + c.seconds)});
    EXPECT_EQ(card["numbers"]["agentHours"], c.hours) << c.seconds;
    EXPECT_EQ(card["line1"], c.line1) << c.seconds;
  }
}

TEST(CardFigures, SharesAddUpToAHundredByLargestRemainder) {
  const auto timed = [](std::string agent, std::int64_t seconds) { return span(std::move(agent), monday, monday + seconds); };
  struct Case {
    std::vector<SpanRecord> spans;
    const char* shares;
  };
  // Three equal agents get 33 each, and the missing point goes to the one met first in the spans.
  // The list is then ordered by percent and, where equal, by name, so claude-code precedes cursor.
  // With 1000 and 1 seconds, the shares are 99.9 and 0.1; the point goes to codex and an agent
  // left at 0 is not listed. Spellings of one agent are added up before sharing.
  const Case cases[] = {
      {{timed("codex", 100), timed("cursor", 100), timed("claude-code", 100)},
       R"([{"agent":"codex","percent":34},{"agent":"claude-code","percent":33},{"agent":"cursor","percent":33}])"},
      {{timed("cursor", 100), timed("codex", 100), timed("claude-code", 100)},
       R"([{"agent":"cursor","percent":34},{"agent":"claude-code","percent":33},{"agent":"codex","percent":33}])"},
      {{timed("codex", 1000), timed("cursor", 1)}, R"([{"agent":"codex","percent":100}])"},
      {{timed("codex", 1), timed("cursor", 2)}, R"([{"agent":"cursor","percent":67},{"agent":"codex","percent":33}])"},
      {{timed("codex", 50), timed("Codex", 50), timed("grok", 100)},
       R"([{"agent":"codex","percent":50},{"agent":"grok-cli","percent":50}])"},
      {{span("codex", monday, monday, 1)}, "[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(figures(ask(), c.spans)["numbers"]["agentShare"].dump(), c.shares);
}

TEST(CardFigures, TokensSumSaturatingAndGiveNovelsAndTheirText) {
  struct Case {
    std::vector<std::uint64_t> tokens;
    const char* numbers;
    const char* line1;
  };
  // In the smaller totals, each full 120000 tokens make one novel: 119999 gives 0, 2500000 gives
  // 20. The count is summed over spans first, so two halves of 60000 make a whole one. In the last
  // row the sum stays at the largest 64-bit value instead of wrapping round to 4.
  const Case cases[] = {
      {{119999}, R"("novels":0,"tokens":119999)", "Caw collected 119999 shiny tokens."},
      {{60000, 60000}, R"("novels":1,"tokens":120000)", "Caw collected 120000 shiny tokens."},
      {{2500000}, R"("novels":20,"tokens":2500000)", "Caw collected 2.5M shiny tokens."},
      {{3000000}, R"("novels":25,"tokens":3000000)", "Caw collected 3M shiny tokens."},
      {{2512345}, R"("novels":20,"tokens":2512345)", "Caw collected 2512345 shiny tokens."},
      {{900000}, R"("novels":7,"tokens":900000)", "Caw collected 900000 shiny tokens."},
      {{UINT64_MAX, 5}, R"("novels":51240955760304,"tokens":18446744073709551615)",
       "Caw collected 18446744073709551615 shiny tokens."},
  };
  for (const Case& c : cases) {
    std::vector<SpanRecord> spans;
    for (const std::uint64_t t : c.tokens) spans.push_back({"codex", monday, monday + 60, t, 1, {}});
    const auto card = figures(ask("week", 0, "caw"), spans);
    const std::string n = card["numbers"].dump();
    // Other keys stand between "novels" and "tokens" in the sorted output, so the expected text is
    // split at its comma and the halves are looked for separately.
    EXPECT_NE(n.find(std::string(c.numbers).substr(0, std::string(c.numbers).find(','))), std::string::npos) << n;
    EXPECT_NE(n.find(std::string(c.numbers).substr(std::string(c.numbers).find(',') + 1)), std::string::npos) << n;
    EXPECT_EQ(card["line1"], c.line1);
  }
  EXPECT_EQ(token_text(std::nullopt), "\u2014");
  EXPECT_EQ(token_text(1000000), "1M");
  EXPECT_EQ(token_text(12300000), "12.3M");
  // 100000 is a whole tenth of a million, yet stays in digits, as 900000 does above; the short
  // form is seen from 1000000 on.
  EXPECT_EQ(token_text(100000), "100000");
  EXPECT_EQ(token_text(0), "0");
}

TEST(CardFigures, ThePrivacyCheckFindsListedKeysAtAnyDepth) {
  // Only whole key names count, in either case: "codes" and "files" pass, and so do listed words
  // that appear as values or array elements. The last row has the shape of a real card, which must
  // not be refused by its own keys.
  const std::pair<const char*, bool> cases[] = {
      {R"({"numbers":{"Prompt":1}})", true},
      {R"([{"x":[{"DIFF":0}]}])", true},
      {R"({"a":{"b":{"c":{"path":null}}}})", true},
      {R"({"secret":1})", true},   {R"({"project":1})", true}, {R"({"command":1})", true},
      {R"({"code":1})", true},     {R"({"FILE":1})", true},
      {R"({"codes":1,"files":[],"note":"prompt"})", false},
      {R"(["path","diff"])", false},
      {R"({"badge":null,"look":"night","numbers":{"agentHours":0.0,"agentShare":[{"agent":"codex","percent":100}],)"
       R"("novels":null,"requests":0,"streakDays":0,"tokens":null},"period":"week","pet":"clay","publish":false})",
       false},
  };
  for (const auto& [json, found] : cases) EXPECT_EQ(has_private_key(nlohmann::json::parse(json)), found) << json;
}

// The bound the clamp keeps: a span that reaches back to the far past or
// lies at 2^61 costs what any other span costs (timed in bench/card_figures).
TEST(CardFigures, SpansAtTheEdgesOfTimeAreClampedToTheClock) {
  // With the one added below this is a full list of 2000. The spans all cover the same minute and
  // are still added up one by one: 1999 minutes are 119940 seconds, or 33.3 hours.
  std::vector<SpanRecord> spans(1999, span("codex", monday, monday + 60, 1));
  spans.push_back(span("cursor", std::int64_t{1} << 61, std::int64_t{1} << 61, 1));
  const auto n = figures(ask("all"), spans)["numbers"];
  // The span at 2^61 starts after now and adds no request.
  EXPECT_EQ(n["requests"], 1999);
  EXPECT_EQ(n["agentHours"], 33.3);
  const std::vector<SpanRecord> far{span("codex", -(std::int64_t{1} << 62), wednesday_noon - hour, 1)};
  const auto whole = figures(ask("all"), far)["numbers"];
  EXPECT_EQ(whole["agentHours"], 492395.0);  // 1970-01-01 to an hour before now
  // Day 0 to day 20516, both included, since the start is moved up to 1970.
  EXPECT_EQ(whole["streakDays"], 20517);
  // Tenths past 32 bits stay whole.
  const std::vector<SpanRecord> many(1000, span("codex", 0, wednesday_noon));
  const auto big = figures(ask("all", 0, "clay"), many);
  // One span is 492396 hours and a thousand make 4923960000 tenths, more than the 4294967295 that
  // 32 bits can hold.
  EXPECT_EQ(big["numbers"]["agentHours"], 492396000.0);
  EXPECT_EQ(big["line1"], "Clay stayed up 492396000 hours watching your agents work.");
}

}  // namespace
}  // namespace tamboa::card
