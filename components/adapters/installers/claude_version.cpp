/*
 * Runs the installed claude program for its version, keeps the answer for the process, and
 * compares a version text with the first one that takes the quoted hook command. Parts that cannot
 * be read count as 0, so an unreadable version compares as older.
 */
#include "adapters/installers/claude_version.hpp"

#include <cstdint>
#include <vector>

#include "adapters/installers/command_words.hpp"
#include "platform/text.hpp"
#include "platform/child_process.hpp"

namespace tamboa::install {
namespace {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
};

constexpr Version quoted_from{2, 1, 139};

// Digits only, at most 64 bits; `whole` asks for nothing after them.
std::uint64_t number(std::string_view piece, bool whole) {
  // Only whole parts may carry a plus sign: "+2" reads as 2 for the major, while a patch of "+2"
  // reads as 0.
  if (whole && piece.starts_with('+')) piece.remove_prefix(1);
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (const char c : piece) {
    if (c < '0' || c > '9') {
      if (whole) return 0;
      break;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so a number beyond 64 bits gives 0 instead of wrapping round.
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
    ++digits;
  }
  return digits == 0 ? 0 : value;
}

// Only the first word is read, and parts after the third are ignored: "2.1.140-beta" gives 2, 1
// and 140.
Version parse(std::string_view text) {
  const auto words = profile::split_words(text);
  if (words.empty()) return {};
  std::vector<std::string_view> pieces;
  std::string_view rest = words.front();
  while (true) {
    const auto dot = rest.find('.');
    pieces.push_back(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  Version v;
  v.major = number(pieces[0], true);
  if (pieces.size() > 1) v.minor = number(pieces[1], true);
  if (pieces.size() > 2) v.patch = number(pieces[2], false);
  return v;
}

}  // namespace

std::optional<std::string> ClaudeVersionProbe::version() {
  // Callers arriving during the first read wait for it. A failed read is kept too, as no answer,
  // and is not tried again.
  std::call_once(once_, [this] { answer_ = read_claude_version(options_); });
  return answer_;
}

std::optional<std::string> read_claude_version(const ClaudeVersionOptions& options) {
  const auto claude = platform::find_program("claude");
  if (!claude) return std::nullopt;
  const auto run = platform::run_to_end({{*claude, "--version"}, {}}, options.limit, 64 * 1024);
  if (!run.started || run.timed_out || run.exit_code != 0) return std::nullopt;
  return std::string(text::trim(text::valid_utf8(run.out)));
}

std::optional<std::string> claude_version() {
  static ClaudeVersionProbe probe;
  return probe.version();
}

// The first part that differs decides: 2.2.0 passes on its minor although its patch is below 139.
bool takes_quoted_claude_form(std::string_view version) {
  const Version v = parse(version);
  if (v.major != quoted_from.major) return v.major > quoted_from.major;
  if (v.minor != quoted_from.minor) return v.minor > quoted_from.minor;
  return v.patch >= quoted_from.patch;
}

}  // namespace tamboa::install
