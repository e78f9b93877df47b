/*
 * Parses a filter text into directives and tests a message's domain and level against them.
 * log_filter_from cuts the text at commas and hands each trimmed, non-empty part to directive_of;
 * a single bad part discards the whole list for the fallback. log_enabled reads the list to its
 * end, so of two directives for the same domain the later one wins.
 */
#include "platform/shell/log_filter.hpp"
#include "platform/text.hpp"

#include <array>
#include <optional>
#include <utility>

namespace tamboa::shell {
namespace {

// The words must be lower case, since level_of lowers only its input.
constexpr std::array<std::pair<std::string_view, LogLevel>, 6> level_words = {{
    {"off", LogLevel::off},
    {"error", LogLevel::error},
    {"warn", LogLevel::warn},
    {"info", LogLevel::info},
    {"debug", LogLevel::debug},
    {"trace", LogLevel::trace},
}};

std::optional<LogLevel> level_of(std::string_view word) {
  for (const auto& [name, level] : level_words) {
    if (name.size() != word.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < word.size() && same; ++i) same = text::ascii_lower(word[i]) == name[i];
    if (same) return level;
  }
  return std::nullopt;
}

// GLib domains are words like "Gtk", "GLib-GIO" or "Gdk".
bool domain_ok(std::string_view domain) {
  if (domain.empty()) return false;
  for (char c : domain) {
    const bool ok = text::is_ascii_alnum(c) || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<LogDirective> directive_of(std::string_view text) {
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) {
    const auto level = level_of(text);
    if (!level) return std::nullopt;
    return LogDirective{"", *level};
  }
  const auto domain = trim(text.substr(0, eq));
  // Only the first '=' splits, so "Gtk=warn=info" looks up "warn=info" as a level and fails.
  const auto level = level_of(trim(text.substr(eq + 1)));
  if (!level || !domain_ok(domain)) return std::nullopt;
  return LogDirective{std::string(domain), *level};
}

}  // namespace

LogFilter log_filter_from(const char* value) {
  const LogFilter fallback{{{"", LogLevel::info}}};
  if (value == nullptr) return fallback;
  LogFilter filter;
  std::string_view rest(value);
  // Blank text differs from an unset variable: it gives no directives, and log_enabled then passes
  // errors only.
  if (trim(rest).empty()) return filter;
  for (;;) {
    // For the last part comma is npos and substr takes all that remains. Empty parts are skipped,
    // so "info,,Gtk=debug," gives two directives.
    const auto comma = rest.find(',');
    const auto part = trim(rest.substr(0, comma));
    // Every byte of a valid directive is ASCII, so text that is not valid
    // Unicode never makes one.
    if (!part.empty()) {
      auto directive = directive_of(part);
      if (!directive) return fallback;
      filter.directives.push_back(std::move(*directive));
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return filter;
}

bool log_enabled(const LogFilter& filter, std::string_view domain, LogLevel level) {
  std::optional<LogLevel> by_domain;
  std::optional<LogLevel> general;
  for (const auto& d : filter.directives) {
    if (d.domain.empty()) {
      general = d.level;
    } else if (d.domain == domain) {
      by_domain = d.level;
    }
  }
  const LogLevel most = by_domain ? *by_domain : general ? *general : LogLevel::error;
  // Levels compare by their order in the enum, off lowest. With "info,Gtk=error" a warn from Gtk
  // is refused (2 > 1), while one from another domain passes (2 <= 3).
  return level != LogLevel::off && most != LogLevel::off && level <= most;
}

bool log_colours(const char* no_color) { return no_color == nullptr || no_color[0] == '\0'; }

}  // namespace tamboa::shell
