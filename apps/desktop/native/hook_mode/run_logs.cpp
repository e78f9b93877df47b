#include "desktop/native/hook_mode/run_logs.hpp"

#include "adapters/text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tamboa::hook_mode {
namespace {

enum class Match { exact, exact_or_card_prefix, contains, prefix, any };

struct OutcomeRow {
  Match match;
  std::string_view text;
  OutcomeLog log;
};

// First row that matches wins.
constexpr std::array<OutcomeRow, 8> outcome_rows{{
    {Match::exact_or_card_prefix, "card", {"card", ""}},
    {Match::exact, "fail", {"error", " code=hook"}},
    {Match::contains, "parse-fail", {"error", " code=parse"}},
    {Match::prefix, "error", {"error", " code=hook"}},
    {Match::exact, "timeout", {"timeout", ""}},
    {Match::exact, "always-rule-folder", {"always-rule-folder", ""}},
    {Match::exact, "app-closed", {"app-closed", ""}},
    {Match::any, "", {"ok", ""}},
}};

bool matches(const OutcomeRow& row, std::string_view s) {
  switch (row.match) {
    case Match::exact: return s == row.text;
    case Match::exact_or_card_prefix: return s == row.text || s.starts_with("card ");
    case Match::contains: return s.find(row.text) != std::string_view::npos;
    case Match::prefix: return s.starts_with(row.text);
    case Match::any: return true;
  }
  return false;
}

constexpr std::array<std::string_view, 4> stop_keys = {"status", "reason", "stopReason", "stop_reason"};
constexpr std::array<std::string_view, 10> stop_words = {
    "completed", "aborted", "window_close", "user_close", "abort",
    "user_exit", "complete", "end_turn",   "error",      "timeout",
};

std::string first_text(const nlohmann::json& payload, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = payload.find(key);
    if (it != payload.end() && it->is_string()) return it->get<std::string>();
  }
  return "";
}

std::string escape_breaks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

std::string trace_path(const char* variable) {
  const char* v = std::getenv(variable);
  if (v == nullptr) return "";
  return std::string(text::trim(v));
}

// Best effort: one append of the whole line, file created for the user only.
void append_line(const std::string& path, const std::string& line) {
  if (path.empty()) return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Digits of a fixed width at `pos`, advancing it.
std::optional<int> digits(std::string_view s, std::size_t& pos, std::size_t width) {
  if (pos + width > s.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += width;
  return value;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::optional<std::int64_t> rfc3339_ms(std::string_view s) {
  std::size_t p = 0;
  const auto year = digits(s, p, 4);
  if (!year || !expect(s, p, '-')) return std::nullopt;
  const auto month = digits(s, p, 2);
  if (!month || !expect(s, p, '-')) return std::nullopt;
  const auto day = digits(s, p, 2);
  if (!day || !(expect(s, p, 'T') || expect(s, p, 't'))) return std::nullopt;
  const auto hour = digits(s, p, 2);
  if (!hour || !expect(s, p, ':')) return std::nullopt;
  const auto minute = digits(s, p, 2);
  if (!minute || !expect(s, p, ':')) return std::nullopt;
  const auto second = digits(s, p, 2);
  if (!second) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  std::int64_t ms = 0;
  if (expect(s, p, '.')) {
    int scale = 100;
    const std::size_t start = p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      ms += (s[p] - '0') * scale;
      scale /= 10;
      ++p;
    }
    if (p == start) return std::nullopt;
  }
  std::int64_t offset_min = 0;
  if (expect(s, p, 'Z') || expect(s, p, 'z')) {
  } else if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
    const int sign = s[p++] == '-' ? -1 : 1;
    const auto oh = digits(s, p, 2);
    if (!oh || !expect(s, p, ':')) return std::nullopt;
    const auto om = digits(s, p, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset_min = sign * (*oh * 60 + *om);
  } else {
    return std::nullopt;
  }
  if (p != s.size()) return std::nullopt;
  const std::int64_t days = days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
  const std::int64_t secs = days * 86400 + *hour * 3600 + *minute * 60 + *second - offset_min * 60;
  return secs * 1000 + ms;
}

}  // namespace

std::optional<std::int64_t> payload_time_ms(const nlohmann::json& timestamp) {
  constexpr std::uint64_t seconds_limit = 1'000'000'000'000;
  std::optional<std::int64_t> ms;
  if (timestamp.is_number_unsigned() || (timestamp.is_number_integer() && timestamp.get<std::int64_t>() >= 0)) {
    const auto v = timestamp.get<std::uint64_t>();
    if (v > seconds_limit) {
      if (v <= static_cast<std::uint64_t>(INT64_MAX)) ms = static_cast<std::int64_t>(v);
    } else {
      ms = static_cast<std::int64_t>(v) * 1000;
    }
  } else if (timestamp.is_string()) {
    ms = rfc3339_ms(text::trim(timestamp.get_ref<const std::string&>()));
  }
  if (ms && *ms < 0) return std::nullopt;
  return ms;
}

OutcomeLog outcome_log(std::string_view outcome) {
  const auto s = text::trim(outcome);
  for (const auto& row : outcome_rows) {
    if (matches(row, s)) return row.log;
  }
  return {"ok", ""};
}

std::string_view stop_reason(const nlohmann::json& payload) {
  if (!payload.is_object()) return "none";
  for (const auto key : stop_keys) {
    const auto it = payload.find(key);
    if (it == payload.end()) continue;
    if (!it->is_string()) return "none";
    const auto& value = it->get_ref<const std::string&>();
    for (const auto word : stop_words) {
      if (value == word) return word;
    }
    return "none";
  }
  return "none";
}

std::string payload_log_line(std::string_view agent_id, const nlohmann::json& payload) {
  std::string event, tool, keys, values;
  if (payload.is_object()) {
    event = first_text(payload, {"hook_event_name", "hookEventName", "agent_action_name", "hookName"});
    tool = first_text(payload, {"tool_name", "toolName"});
    std::vector<std::string> names, pairs;
    for (const auto& [key, value] : payload.items()) {
      names.push_back(key);
      if (value.is_string()) {
        pairs.push_back(key + "=" + std::string(text::clip_chars(value.get_ref<const std::string&>(), 60)));
      }
    }
    std::sort(names.begin(), names.end());
    std::sort(pairs.begin(), pairs.end());
    for (std::size_t i = 0; i < names.size(); ++i) keys += (i ? "," : "") + names[i];
    for (std::size_t i = 0; i < pairs.size(); ++i) values += (i ? " " : "") + pairs[i];
  }
  return escape_breaks("agent=" + std::string(agent_id) + " event=" + event + " tool=" + tool +
                       " keys=" + keys + " values=" + values);
}

void payload_log(CommandAgent agent, const nlohmann::json& payload) {
  const auto path = trace_path("TAM_BOA_HOOK_PAYLOAD_LOG");
  if (path.empty()) return;
  append_line(path, payload_log_line(command::agent_id(agent), payload) + "\n");
}

void invocation_log(CommandAgent agent, std::uint64_t unix_ms) {
  const auto path = trace_path("TAM_BOA_HOOK_LOG");
  if (path.empty()) return;
  append_line(path, "invoked agent=" + std::string(command::agent_id(agent)) + " t=" + std::to_string(unix_ms) + "\n");
}

}  // namespace tamboa::hook_mode
