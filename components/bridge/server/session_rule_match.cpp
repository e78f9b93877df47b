/*
 * Looks for one session rule that covers a permission request on its own. Rules are not combined:
 * two rules that each cover half of a compound command do not allow it.
 */
#include "bridge/server/session_rule_match.hpp"

#include <algorithm>

#include "adapters/claude/session_rules.hpp"
#include "platform/text.hpp"

namespace tamboa::server {
namespace {

bool is_shell(std::string_view tool) { return tool == "Bash" || tool == "PowerShell"; }

bool covers(const SessionRule& rule, const live::PermissionSummary& summary) {
  if (rule.session_id != summary.session) return false;
  if (rule.tool_name != summary.tool && !(is_shell(rule.tool_name) && is_shell(summary.tool))) return false;
  // An empty rule or an empty command covers nothing.
  if (rule.rule.empty() || summary.command.empty()) return false;
  if (!is_shell(rule.tool_name) && !is_shell(summary.tool)) return decision::rule_matches(rule.rule, summary.command);
  const auto words = decision::command_words(summary.command);
  // A shell command that cannot be split gets no pattern matching, only equality with the
  // normalised rule.
  if (!words) return decision::normalise_rule(rule.rule) == text::trim(summary.command);
  // all_of is true for an empty list, so a command without segments has to be refused first.
  return !words->empty() &&
         std::all_of(words->begin(), words->end(), [&](const std::string& w) { return decision::rule_matches(rule.rule, w); });
}

}  // namespace

bool session_rule_allows(const std::vector<SessionRule>& rules, const live::PermissionSummary& summary) {
  return std::any_of(rules.begin(), rules.end(), [&](const SessionRule& rule) { return covers(rule, summary); });
}

}  // namespace tamboa::server
