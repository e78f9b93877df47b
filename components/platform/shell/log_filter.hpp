#pragma once
// The level filter of the platform libraries' diagnostics (GLib, GTK and
// what they load). The program's own logs never pass through it.
//
// A filter is comma-separated directives, each "level" (every domain) or
// "domain=level" (one log domain, exact name). Levels: off, error, warn,
// info, debug, trace, in any letter case. The directive that names a
// message's domain decides; else the one without a domain; with neither,
// only errors pass.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::shell {

enum class LogLevel : std::uint8_t { off, error, warn, info, debug, trace };

struct LogDirective {
  std::string domain;  // empty: every domain
  LogLevel level = LogLevel::info;
  bool operator==(const LogDirective&) const = default;
};

struct LogFilter {
  std::vector<LogDirective> directives;
  bool operator==(const LogFilter&) const = default;
};

// The variable that holds the filter.
inline constexpr const char* log_filter_variable = "TAM_BOA_LOG_FILTER";

// The filter from the variable's value: unset, or any directive invalid,
// gives the single directive "info"; an empty value gives no directives.
LogFilter log_filter_from(const char* value);

bool log_enabled(const LogFilter& filter, std::string_view domain, LogLevel level);

// Colours are on unless NO_COLOR holds a non-empty text.
bool log_colours(const char* no_color);

}  // namespace tamboa::shell
