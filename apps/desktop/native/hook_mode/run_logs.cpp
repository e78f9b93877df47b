/*
 * Words the outcome for the closing log line and writes the two optional trace files. outcome_log
 * walks an ordered rule table and takes the first row that matches. payload_log and invocation_log
 * each find their path in an environment variable, build one line and append it; an unset or blank
 * variable switches the trace off. A trace file that cannot be opened is passed over silently, so
 * the run still reaches its reply.
 */
#include "desktop/native/hook_mode/run_logs.hpp"

#include "platform/posix_io.hpp"

#include "adapters/live/outcome.hpp"
#include "adapters/live/payload_fields.hpp"
#include "platform/text.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <span>
#include <vector>

namespace tamboa::hook_mode {
namespace {

using live::Outcome;

enum class Match { exact, exact_or_token, contains, prefix, any };

struct LogRule {
  Match match;
  std::string_view text;
  OutcomeLog log;
};

// The outcome line's own words; the others are outcome words.
constexpr std::string_view error_word = "error";
constexpr std::string_view ok_word = "ok";

// An outcome the line shows by its own word.
constexpr LogRule as_itself(Match match, Outcome outcome) {
  return {match, live::outcome_word(outcome), {live::outcome_word(outcome), ""}};
}

// First rule that matches wins.
constexpr std::array<LogRule, 8> log_rules{{
    as_itself(Match::exact_or_token, Outcome::card),
    {Match::exact, "fail", {error_word, " code=hook"}},
    {Match::contains, "parse-fail", {error_word, " code=parse"}},
    {Match::prefix, error_word, {error_word, " code=hook"}},
    as_itself(Match::exact, Outcome::timeout),
    as_itself(Match::exact, Outcome::always_rule_folder),
    as_itself(Match::exact, Outcome::app_closed),
    {Match::any, "", {ok_word, ""}},
}};

// The order of the rows matters: "error: parse-fail" fits both the contains row and the prefix
// row, and gets code=parse because the contains row comes first. "fail" must match whole, so
// "failed" does not count as an error.
bool matches(const LogRule& row, std::string_view s) {
  switch (row.match) {
    case Match::exact: return s == row.text;
    case Match::exact_or_token:
      // A space must follow the text: for a rule text "abc", both "abc" and "abc 12" match, but
      // "abcd" does not.
      return s == row.text || (s.starts_with(row.text) && s.substr(row.text.size()).starts_with(' '));
    case Match::contains: return s.find(row.text) != std::string_view::npos;
    case Match::prefix: return s.starts_with(row.text);
    case Match::any: return true;
  }
  return false;
}

// The trace line reads the tool name on the top level only.
constexpr std::array<std::string_view, 2> top_tool_keys = {"tool_name", "toolName"};

// The order is the priority in which stop_reason looks.
constexpr std::array<std::string_view, 4> stop_keys = {"status", "reason", "stopReason", "stop_reason"};
constexpr std::array<std::string_view, 10> stop_words = {
    "completed", "aborted", "window_close", "user_close", "abort",
    "user_exit", "complete", "end_turn",   "error",      "timeout",
};

// A value that is not a string is passed over and the next key is tried, while an empty string
// counts as found.
std::string first_text(const nlohmann::json& payload, std::span<const std::string_view> keys) {
  for (const std::string_view key : keys) {
    const auto it = payload.find(key);
    if (it != payload.end() && it->is_string()) return it->get<std::string>();
  }
  return "";
}

// Each break becomes two visible characters, a backslash and a letter, so the result can be longer
// than the reserved size.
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
  // A FIFO named here would hold the run before its reply.
  const platform::UniqueFd fd = platform::open_append_regular(path, true);
  if (!fd) return;
  platform::append_line_whole(fd.get(), line);
}

}  // namespace

OutcomeLog outcome_log(std::string_view outcome) {
  const auto s = text::trim(outcome);
  for (const auto& row : log_rules) {
    if (matches(row, s)) return row.log;
  }
  // The last row matches any text, so the loop has already returned by here.
  return {ok_word, ""};
}

std::string_view stop_reason(const nlohmann::json& payload) {
  if (!payload.is_object()) return "none";
  for (const auto key : stop_keys) {
    const auto it = payload.find(key);
    if (it == payload.end()) continue;
    // The first key present decides alone: a status of "running" gives none even when reason says
    // "aborted".
    if (!it->is_string()) return "none";
    const auto& value = it->get_ref<const std::string&>();
    for (const auto word : stop_words) {
      // Returns the table's own word, not the payload's string, so the view stays valid after the
      // payload is gone.
      if (value == word) return word;
    }
    return "none";
  }
  return "none";
}

std::string payload_log_line(std::string_view agent_id, const nlohmann::json& payload) {
  std::string event, tool, keys, values;
  // A payload that is not an object still gives a line, with the agent set and the other fields
  // empty.
  if (payload.is_object()) {
    event = first_text(payload, live::keys::event_name);
    tool = first_text(payload, top_tool_keys);
    std::vector<std::string> names, pairs;
    for (const auto& [key, value] : payload.items()) {
      names.push_back(key);
      // Other types appear by key only: {"n":1,"tool_name":"Bash"} gives keys=n,tool_name and
      // values=tool_name=Bash.
      if (value.is_string()) {
        pairs.push_back(key + "=" + std::string(text::clip_chars(value.get_ref<const std::string&>(), 60)));
      }
    }
    std::sort(names.begin(), names.end());
    // Pairs are sorted as whole strings, so their order can differ from the names: keys a and a-b
    // list as a,a-b, but the a-b= pair comes first because '-' sorts before '='.
    std::sort(pairs.begin(), pairs.end());
    for (std::size_t i = 0; i < names.size(); ++i) keys += (i ? "," : "") + names[i];
    for (std::size_t i = 0; i < pairs.size(); ++i) values += (i ? " " : "") + pairs[i];
  }
  return escape_breaks("agent=" + std::string(agent_id) + " event=" + event + " tool=" + tool +
                       " keys=" + keys + " values=" + values);
}

void payload_log(CommandAgent agent, const nlohmann::json& payload) {
  const auto path = trace_path("TAM_BOA_HOOK_PAYLOAD_LOG");
  // Checked before the line is built, so a trace that is off costs no formatting.
  if (path.empty()) return;
  append_line(path, payload_log_line(command::agent_id(agent), payload) + "\n");
}

// run_steps takes unix_ms before it contacts the bridge, so t= leaves out any wait, although the
// line is written after it.
void invocation_log(CommandAgent agent, std::uint64_t unix_ms) {
  const auto path = trace_path("TAM_BOA_HOOK_LOG");
  if (path.empty()) return;
  append_line(path, "invoked agent=" + std::string(command::agent_id(agent)) + " t=" + std::to_string(unix_ms) + "\n");
}

}  // namespace tamboa::hook_mode
