/*
 * Turns Windows file times, the real-time clock and payload timestamps into Unix milliseconds.
 * parse_timestamp scales numbers itself and hands strings to parse_text, which splits at the "T",
 * cuts the offset off the time and combines what parse_date, parse_clock and parse_offset return.
 * A part that cannot be read makes the whole result empty. now_ms goes by way of file time, so it
 * rounds exactly as filetime_to_unix_ms does.
 */
#include "adapters/live/timestamps.hpp"

#include "platform/text.hpp"

#include <nlohmann/json.hpp>

#include "platform/clock.hpp"

#include <limits>
#include <string_view>

namespace tamboa::live {
namespace {

// The 134774 days from 1601-01-01 to 1970-01-01 in 100 ns units.
constexpr std::uint64_t unix_epoch_filetime = 116444736000000000ULL;
constexpr std::uint64_t filetime_per_second = 10000000ULL;
// Payload numbers above this are taken as milliseconds, the rest as seconds; the value itself
// still counts as seconds.
constexpr std::uint64_t millisecond_threshold = 1000000000000ULL;

// One or more ASCII digits, no sign; refuses values above `max`.
std::optional<std::int64_t> digits(std::string_view s, std::int64_t max) {
  if (s.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tested before multiplying, so `value` never passes `max` or overflows. With max 59, "59"
    // passes because 5 is not above (59 - 9) / 10 = 5, while "60" fails because 6 is above (59 -
    // 0) / 10 = 5.
    if (value > (max - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Days since 1970-01-01 in the proleptic Gregorian calendar. Linear in the
// day, so a day past the month's end rolls into the next month.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Years are counted from March, which puts the leap day at the very end; January and February
  // belong to the year before.
  y -= m <= 2 ? 1 : 0;
  // Division truncates towards zero, so a negative year is shifted first to round down. January of
  // year 0 gives y = -1 and era -1, which keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = m > 2 ? m - 3 : m + 9;
  const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
  // 719468 is 0.
  return era * 146097 + doe - 719468;
}

struct Date {
  std::int64_t year, month, day;
};

std::optional<Date> parse_date(std::string_view s) {
  const auto first = s.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = s.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  // Exactly two hyphens are allowed, which also rules out a signed negative year.
  if (s.find('-', second + 1) != std::string_view::npos) return std::nullopt;
  std::string_view year = s.substr(0, first);
  if (!year.empty() && year.front() == '+') year.remove_prefix(1);
  const auto y = digits(year, std::numeric_limits<std::int32_t>::max());
  const auto m = digits(s.substr(first + 1, second - first - 1), 12);
  const auto d = digits(s.substr(second + 1), 31);
  if (!y || !m || !d || *m < 1 || *d < 1) return std::nullopt;
  return Date{*y, *m, *d};
}

// Milliseconds into the day, fraction included.
std::optional<std::int64_t> parse_clock(std::string_view s) {
  const auto first = s.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = s.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  if (s.find(':', second + 1) != std::string_view::npos) return std::nullopt;
  std::string_view sec = s.substr(second + 1);
  std::int64_t fraction_ms = 0;
  if (const auto dot = sec.find('.'); dot != std::string_view::npos) {
    const std::string_view fraction = sec.substr(dot + 1);
    // Digits beyond the third only need to be digits.
    if (fraction.empty()) return std::nullopt;
    for (char c : fraction) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    // Cut or filled to three digits, never rounded: ".5" is 500 ms and ".1239" is 123 ms. The
    // digits were checked above, so the dereference below has a value.
    std::string padded(fraction.substr(0, 3));
    padded.resize(3, '0');
    fraction_ms = *digits(padded, 999);
    sec = sec.substr(0, dot);
  }
  const auto h = digits(s.substr(0, first), 23);
  const auto m = digits(s.substr(first + 1, second - first - 1), 59);
  // 60 admits a leap second, which runs on into the next minute: 23:59:60 gives 86400000, the next
  // day's midnight.
  const auto sc = digits(sec, 60);
  if (!h || !m || !sc) return std::nullopt;
  return ((*h * 60 + *m) * 60 + *sc) * 1000 + fraction_ms;
}

// Signed offset in milliseconds, positive east of UTC.
std::optional<std::int64_t> parse_offset(char sign, std::string_view s) {
  std::string_view hours = s;
  std::string_view minutes;
  bool has_minutes = false;
  if (const auto colon = s.find(':'); colon != std::string_view::npos) {
    hours = s.substr(0, colon);
    minutes = s.substr(colon + 1);
    has_minutes = true;
  }
  constexpr std::int64_t limit = 1000000000;
  const auto h = digits(hours, limit);
  const auto m = has_minutes ? digits(minutes, limit) : std::optional<std::int64_t>(0);
  if (!h || !m) return std::nullopt;
  // "+05:30" gives (5 * 3600 + 30 * 60) * 1000 = 19800000. The limit of 10^9 on both parts keeps
  // this product within 64 bits.
  const std::int64_t ms = (*h * 3600 + *m * 60) * 1000;
  return sign == '+' ? ms : -ms;
}

std::optional<std::int64_t> parse_text(std::string_view text) {
  text = text::trim(text);
  const auto t = text.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  const auto date = parse_date(text.substr(0, t));
  if (!date) return std::nullopt;
  std::string_view time = text.substr(t + 1);
  while (!time.empty() && time.back() == 'Z') time.remove_suffix(1);

  auto offset_at = time.find('+');
  if (offset_at == std::string_view::npos) {
    // A minus counts as the start of an offset only after a colon. Otherwise it stays in the time,
    // where parse_clock refuses it.
    const auto minus = time.find('-');
    if (minus != std::string_view::npos &&
        time.substr(0, minus).find(':') != std::string_view::npos) {
      offset_at = minus;
    }
  }
  // A time without an offset is read as UTC, the same as one ending in "Z".
  std::int64_t offset = 0;
  if (offset_at != std::string_view::npos) {
    const auto parsed = parse_offset(time[offset_at], time.substr(offset_at + 1));
    if (!parsed) return std::nullopt;
    // Subtracted from the local time later on: 12:00:00+02:00 becomes 10:00 UTC.
    offset = *parsed;
    time = time.substr(0, offset_at);
  }
  const auto clock = parse_clock(time);
  if (!clock) return std::nullopt;

  // Years up to 2^31 and offsets up to 10^9 hours stay far inside 128 bits.
  const __int128 result = static_cast<__int128>(days_from_civil(date->year, date->month, date->day)) *
                              86400000 +
                          *clock - offset;
  if (result < 0 || result > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  return static_cast<std::int64_t>(result);
}

}  // namespace

std::uint64_t filetime_to_unix_ms(std::uint64_t filetime) {
  // Without this the unsigned subtraction below would wrap round to a huge time.
  if (filetime < unix_epoch_filetime) return 0;
  const std::uint64_t t = filetime - unix_epoch_filetime;
  // Whole seconds and the rest are converted apart, dropping what is under a millisecond: t =
  // 12345678 gives 1000 + 234 = 1234.
  return t / filetime_per_second * 1000 + (t % filetime_per_second) / 10000;
}

std::uint64_t now_ms() {
  const auto now = platform::wall_clock();
  if (!now) return 0;
  // Summed in 128 bits, so a clock before 1601 shows as negative and one beyond the 64-bit range
  // can be capped below instead of wrapping.
  const __int128 filetime = static_cast<__int128>(now->seconds) * filetime_per_second + now->nanoseconds / 100 +
                            unix_epoch_filetime;
  if (filetime < 0) return 0;
  if (filetime > std::numeric_limits<std::uint64_t>::max()) return filetime_to_unix_ms(UINT64_MAX);
  return filetime_to_unix_ms(static_cast<std::uint64_t>(filetime));
}

std::optional<std::int64_t> parse_timestamp(const nlohmann::json& payload) {
  if (!payload.is_object()) return std::nullopt;
  const auto it = payload.find("timestamp");
  if (it == payload.end()) return std::nullopt;
  const nlohmann::json& value = *it;
  // Must come before the is_number_integer test, which is also true for unsigned values. Here
  // 1700000000 becomes 1700000000000, and 1700000000000 is kept as it is.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > millisecond_threshold) {
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return static_cast<std::int64_t>(v);
    }
    return static_cast<std::int64_t>(v) * 1000;
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (v < 0) return std::nullopt;
    return v > static_cast<std::int64_t>(millisecond_threshold) ? v : v * 1000;
  }
  // The text is viewed in place inside `payload`, not copied. Floating-point numbers, booleans and
  // null fall through to the empty result.
  if (value.is_string()) return parse_text(value.get_ref<const std::string&>());
  return std::nullopt;
}

}  // namespace tamboa::live
