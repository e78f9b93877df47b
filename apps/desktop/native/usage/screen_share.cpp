/*
 * Scans registry output line by line for a program whose last start is later than its stop.
 * capture_running keeps the latest start value until a stop line settles it, and reg_hex_value
 * reads the number of either line. A start with no stop line after it does not count as a capture.
 */
#include "desktop/native/usage/screen_share.hpp"

#include "platform/text.hpp"

namespace tamboa::usage {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The caller must have checked the digit. Setting bit 0x20 folds capitals, so F becomes f and
// gives 15.
int hex_of(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::optional<std::uint64_t> reg_hex_value(std::string_view line) {
  const std::size_t at = line.find("0x");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + 2);
  rest = rest.substr(0, rest.find("0x"));
  std::size_t begin = 0;
  while (begin < rest.size() && is_space(rest[begin])) ++begin;
  std::size_t end = begin;
  while (end < rest.size() && !is_space(rest[end])) ++end;
  std::string_view word = rest.substr(begin, end - begin);
  if (word.empty()) return std::nullopt;
  if (word.front() == '+') word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : word) {
    // Tested before the shift, which would push the top four bits out; sixteen digits after
    // leading zeros still fit.
    if (!is_hex_digit(c) || value > (UINT64_MAX >> 4)) return std::nullopt;
    value = (value << 4) | static_cast<std::uint64_t>(hex_of(c));
  }
  return value;
}

bool capture_running(std::string_view listing) {
  std::uint64_t start = 0;
  bool pending = false;
  while (!listing.empty()) {
    const std::size_t newline = listing.find('\n');
    std::string_view line = listing.substr(0, newline);
    listing = newline == std::string_view::npos ? std::string_view{} : listing.substr(newline + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string lowered = text::ascii_lower(line);
    if (lowered.find("lastusedtimestart") != std::string::npos) {
      if (const auto value = reg_hex_value(line)) {
        start = *value;
        pending = true;
      }
    } else if (pending && lowered.find("lastusedtimestop") != std::string::npos) {
      // Cleared even if the stop has no readable value, so this start cannot be matched with
      // another program's stop.
      pending = false;
      const auto stop = reg_hex_value(line);
      if (stop && start > *stop) return true;
    }
  }
  return false;
}

}  // namespace tamboa::usage
