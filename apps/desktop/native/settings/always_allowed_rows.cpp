/*
 * Decides which rule an "always allow" answer becomes and appends it to the rules file. make_rule
 * prefers a folder rule when the request's folder may be granted, otherwise it makes a command
 * rule tied to the digest, and it gives none for a duplicate. add_rule runs it inside
 * change_rules, so the duplicate check and the new id are judged against the list read under the
 * lock.
 */
#include "desktop/native/settings/always_allowed_rows.hpp"

#include <chrono>

#include "adapters/installers/agent_names.hpp"
#include "bridge/server/request_gate.hpp"
#include "platform/clock.hpp"
#include "platform/random.hpp"
#include "platform/text.hpp"

namespace tamboa::always_allowed {
namespace {

constexpr std::string_view month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::size_t id_bytes = 4;

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool has_control(std::string_view s) {
  // next_char moves `pos` on, so the loop has no step of its own.
  for (std::size_t pos = 0; pos < s.size();) {
    if (is_control(text::next_char(s, pos))) return true;
  }
  return false;
}

bool same_text_ascii_case(std::string_view a, std::string_view b) { return text::ascii_lower(a) == text::ascii_lower(b); }

bool same_agent(const AlwaysAllowed& rule, std::string_view key) { return connect::agent_row(rule.agent) == key; }

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool is_grantable_folder(std::string_view folder, std::string_view home) {
  folder = text::trim(folder);
  // How many name parts the root itself takes: none after "/" or "C:\",
  // the host and share after "\\".
  std::size_t root_parts = 0;
  std::string_view rest;
  if (folder.size() >= 2 && is_separator(folder[0]) && is_separator(folder[1])) {
    root_parts = 2;
    rest = folder.substr(2);
  } else if (!folder.empty() && folder[0] == '/') {
    rest = folder.substr(1);
  } else if (folder.size() >= 3 && is_drive_letter(folder[0]) && folder[1] == ':' && is_separator(folder[2])) {
    rest = folder.substr(3);
  } else {
    return false;
  }
  std::size_t parts = 0;
  // Each pass takes the text up to the next separator and drops both. Doubled and trailing
  // separators give empty parts, which do not count: "/srv//data/" has two.
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    const std::string_view part = rest.substr(0, end);
    if (part == "." || part == "..") return false;
    if (!part.empty()) ++parts;
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
  }
  // "\\host\share" has two parts and its root takes two, so it is refused; "\\host\share\x" has
  // three and passes; "/" has none and is refused.
  if (parts <= root_parts) return false;
  // Both sides are normalised first, so a different spelling of the separators does not hide the
  // home folder. With an empty home there is nothing to compare.
  const std::string own = server::normalize_separators(home);
  return own.empty() || server::normalize_separators(folder) != own;
}

std::uint64_t unix_now() { return platform::unix_seconds(); }

std::string added_at_text(std::uint64_t now) {
  if (now == 0) return {};
  // Civil date from a day count (Howard Hinnant's days_from_civil, inverted);
  // counts are unsigned, as every day here is after 1970.
  const std::uint64_t z = now / 86400 + 719468;
  // For now = 5616000, day 65: z = 719533, era = 4, doe = 135145, yoe = 370, doy = 6 and mp = 0,
  // which gives day 7 of month 3, "Mar 7".
  const std::uint64_t era = z / 146097;
  const std::uint64_t doe = z - era * 146097;
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years run from 1 March here, so the leap day comes last. mp 0 is March, while 10 and 11 are
  // January and February, hence the two cases for the month.
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
  return std::string(month_names[month - 1]) + " " + std::to_string(day);
}

std::string new_rule_id(const std::vector<AlwaysAllowed>& rules) {
  for (;;) {
    std::string id = platform::random_hex(id_bytes);
    bool taken = false;
    // Case is ignored because is_rule_id also admits upper-case digits from the file.
    for (const auto& rule : rules) taken = taken || same_text_ascii_case(rule.id, id);
    if (!taken) return id;
  }
}

std::string command_pattern(std::string_view text) { return text::rule_key(text); }

std::optional<AlwaysAllowed> make_rule(const std::vector<AlwaysAllowed>& rules, const RuleRequest& request,
                                       std::uint64_t now) {
  const auto agent = connect::agent_row(request.agent);
  if (!agent) return std::nullopt;
  AlwaysAllowed row;
  row.agent = *agent;
  row.added_at = added_at_text(now);
  row.added_at_unix = now;
  const std::string_view folder = text::trim(request.project);
  if (!folder.empty() && text::char_count(folder) <= max_project_chars && !has_control(folder) &&
      is_grantable_folder(folder, request.home)) {
    const std::string key = server::normalize_separators(folder);
    // Agents are compared by canonical key and folders in normalised form, so a folder rule stored
    // for "claude code" blocks a second one for "claude" on the same folder.
    for (const auto& rule : rules) {
      if (same_agent(rule, *agent) && rule.pattern == folder_pattern && server::normalize_separators(rule.project) == key) {
        return std::nullopt;
      }
    }
    row.pattern = folder_pattern;
    row.project = folder;
  } else {
    row.pattern = command_pattern(request.text);
    // A row with any of these faults would be dropped by rule_is_valid at the next load, so it is
    // not made.
    if (row.pattern.empty() || !is_command_digest(request.digest) ||
        text::char_count(folder) > max_project_chars) {
      return std::nullopt;
    }
    const std::string key = server::normalize_separators(folder);
    for (const auto& rule : rules) {
      // The digest decides, not the pattern: two long commands that share their first 80
      // characters stay two rules. A row without a digest does not match.
      if (same_agent(rule, *agent) && rule.command_sha256 == request.digest &&
          server::normalize_separators(rule.project) == key) {
        return std::nullopt;
      }
    }
    row.project = folder;
    row.command_sha256 = std::string(request.digest);
  }
  row.id = new_rule_id(rules);
  return row;
}

AddOutcome add_rule(const std::filesystem::path& folder, const RuleRequest& request, std::uint64_t now) {
  AddOutcome outcome = AddOutcome::not_added;
  const auto error = change_rules(folder, [&](std::vector<AlwaysAllowed>& rules) {
    auto row = make_rule(rules, request, now);
    // False leaves the file as it is and `outcome` at not_added.
    if (!row) return false;
    rules.push_back(std::move(*row));
    outcome = AddOutcome::added;
    return true;
  });
  // An error comes first, since `outcome` already says added when the write after the change
  // fails.
  return error ? AddOutcome::failed : outcome;
}

}  // namespace tamboa::always_allowed
