/*
 * Turns an allow answer into session rules and tests later commands against such rules.
 * Suggestions that add allow rules are picked out of the agent's JSON, then either copied with the
 * session as destination or flattened into tool and content pairs. The flattened list also gets
 * the whole command and, for the two shell tools, a short prefix for each chained segment.
 * Matching is a separate path: the rule is normalised, compared exactly when it has no star, and
 * otherwise fitted to the text piece by piece. No state is kept between calls.
 */
#include "adapters/claude/session_rules.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <utility>

#include "platform/text.hpp"

namespace tamboa::decision {
namespace {

using json_text::Json;

bool is_string_equal(const Json& object, std::string_view key, std::string_view expected) {
  // The type test has to come before get_ref, which throws when the value is not a string.
  auto found = object.find(key);
  return found != object.end() && found->is_string() &&
         found->get_ref<const std::string&>() == expected;
}

bool is_allow_rules(const Json& suggestion) {
  return suggestion.is_object() && is_string_equal(suggestion, "type", "addRules") &&
         is_string_equal(suggestion, "behavior", "allow");
}

// A payload may carry hundreds of thousands of rules, so duplicates are found
// through a set rather than by scanning the list.
class UniqueRules {
 public:
  void add(std::string tool, std::string content) {
    // emplace copies both strings into the set, so they are still intact when a new pair is moved
    // into the list. The list keeps the order of first appearance, which the sorted set would
    // lose.
    if (seen_.emplace(tool, content).second) rules_.push_back({std::move(tool), std::move(content)});
  }
  // Empties the list but not the set, so it belongs after the last add: a pair added before would
  // be refused afterwards.
  std::vector<SessionRule> take() { return std::move(rules_); }

 private:
  std::vector<SessionRule> rules_;
  std::set<std::pair<std::string, std::string>> seen_;
};

std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  std::size_t start = std::string_view::npos;
  while (pos < s.size()) {
    // next_char moves pos past the character, so its start is saved first. A word then ends right
    // before the blank, even when that blank takes several bytes.
    const std::size_t at = pos;
    const bool blank = text::is_white_space(text::next_char(s, pos));
    if (blank && start != std::string_view::npos) {
      words.push_back(s.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!blank && start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) words.push_back(s.substr(start));
  return words;
}

// Flags, relative paths and anything path- or URL-like end the prefix.
bool ends_prefix(std::string_view word) {
  // front() needs a non-empty word, which split_words guarantees.
  return word.front() == '-' || word.front() == '.' ||
         word.find_first_of("\\/:") != std::string_view::npos;
}

// Joins at most two leading words with single spaces: "npm run build" gives "npm run", "git -C x"
// gives "git", and "./build.sh" gives an empty prefix, for which always_allow_rule adds no rule.
std::string segment_prefix(std::string_view segment) {
  std::string prefix;
  int taken = 0;
  for (std::string_view word : split_words(segment)) {
    if (taken == 2 || ends_prefix(word)) break;
    if (taken > 0) prefix += ' ';
    prefix += word;
    ++taken;
  }
  return prefix;
}

// What a wildcard may not stand for: a second command chained, piped,
// redirected or substituted into the first.
bool holds_command_break(std::string_view s) {
  return s.find_first_of(";&|<>`\n\r") != std::string_view::npos ||
         s.find("$(") != std::string_view::npos;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Cuts the pattern at its stars, pins the first and last pieces to the ends of the text and
// searches the middle ones from left to right. With "a*b*c" and "a1b2c", b is found at index 2 and
// the stars stand for "1" and "2". The pattern must hold a star, since a single piece would be
// both first and last.
bool wildcard_matches(std::string_view pattern, std::string_view t) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t star = pattern.find('*', start);
    if (star == std::string_view::npos) {
      pieces.push_back(pattern.substr(start));
      break;
    }
    pieces.push_back(pattern.substr(start, star - start));
    start = star + 1;
  }
  const std::string_view first = pieces.front();
  const std::string_view last = pieces.back();
  // Keeps the two ends from sharing characters: "ab*ba" needs at least four, so "aba" fails.
  if (t.size() < first.size() + last.size()) return false;
  if (t.substr(0, first.size()) != first || !ends_with(t, last)) return false;
  const std::size_t end = t.size() - last.size();
  std::size_t pos = first.size();
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    // The search stops at end, so a middle piece can't use up characters that belong to the last
    // one.
    const std::size_t found = t.substr(0, end).find(pieces[i], pos);
    if (found == std::string_view::npos) return false;
    if (holds_command_break(t.substr(pos, found - pos))) return false;
    pos = found + pieces[i].size();
  }
  return !holds_command_break(t.substr(pos, end - pos));
}

}  // namespace

std::vector<Json> session_allow_rule(std::span<const Json> suggestions) {
  std::vector<Json> rules;
  for (const Json& suggestion : suggestions) {
    if (!is_allow_rules(suggestion)) continue;
    Json copy = suggestion;
    copy["destination"] = "session";
    rules.push_back(std::move(copy));
  }
  return rules;
}

std::vector<SessionRule> always_allow_rule(std::string_view tool, std::string_view command,
                                           std::span<const Json> suggestions) {
  UniqueRules rules;
  for (const Json& suggestion : suggestions) {
    if (!is_allow_rules(suggestion)) continue;
    auto list = suggestion.find("rules");
    if (list == suggestion.end() || !list->is_array()) continue;
    for (const Json& rule : *list) {
      if (!rule.is_object()) continue;
      auto name = rule.find("toolName");
      auto content = rule.find("ruleContent");
      // A missing or non-text tool name falls back to the caller's tool, while an empty one stays
      // empty and drops the rule below.
      std::string rule_tool =
          name != rule.end() && name->is_string() ? name->get<std::string>() : std::string(tool);
      std::string rule_content =
          content != rule.end() && content->is_string() ? content->get<std::string>() : "";
      if (!rule_tool.empty() && !rule_content.empty()) {
        rules.add(std::move(rule_tool), std::move(rule_content));
      }
    }
  }
  if (!command.empty()) rules.add(std::string(tool), std::string(command));
  if (tool == "Bash" || tool == "PowerShell") {
    // No value and an empty list both add nothing here. "npm test && git push origin" adds "npm
    // test *" and "git push *".
    if (auto segments = command_words(command)) {
      for (const std::string& segment : *segments) {
        std::string prefix = segment_prefix(segment);
        if (!prefix.empty()) rules.add(std::string(tool), prefix + " *");
      }
    }
  }
  return rules.take();
}

std::optional<std::vector<std::string>> command_words(std::string_view command) {
  std::vector<std::string> segments;
  bool separated = false;
  char quote = 0;
  std::size_t start = 0;
  auto end_segment = [&](std::size_t end, std::size_t next) {
    segments.emplace_back(text::trim(command.substr(start, end - start)));
    start = next;
    separated = true;
  };
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    // Inside quotes only the same quote character counts, so "echo 'a;b'" stays one segment.
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';' || c == '\n' || c == '\r') {
      end_segment(i, i + 1);
    } else if (c == '|' || c == '&') {
      // "&&", "||" and "|&" are one separator. Read as two, they would leave an empty segment
      // between them and the whole split would give no value.
      const bool doubled = i + 1 < command.size() &&
                           (command[i + 1] == c || (c == '|' && command[i + 1] == '&'));
      end_segment(i, doubled ? i + 2 : i + 1);
      if (doubled) ++i;
    }
  }
  const std::string_view rest = text::trim(command.substr(start));
  // Without a separator, an empty rest means a blank command rather than a missing segment, hence
  // the empty list.
  if (!separated) {
    if (rest.empty()) return std::vector<std::string>{};
    return std::vector<std::string>{std::string(rest)};
  }
  // The text after the last separator counts as well, so "ls;" ends in an empty segment and gives
  // no value.
  segments.emplace_back(rest);
  for (const std::string& segment : segments) {
    if (segment.empty()) return std::nullopt;
  }
  return segments;
}

std::string normalise_rule(std::string_view rule) {
  if (ends_with(rule, ":*")) {
    const std::string_view head = rule.substr(0, rule.size() - 2);
    if (head.find('*') == std::string_view::npos) return std::string(head) + " *";
  }
  return std::string(rule);
}

bool rule_matches(std::string_view rule, std::string_view text) {
  const std::string r = normalise_rule(rule);
  const std::string_view t = text::trim(text);
  const std::string_view pattern = r;
  const std::size_t stars = std::count(pattern.begin(), pattern.end(), '*');
  // Lets "git status *" match a bare "git status", which lacks the trailing space that the
  // wildcard path would demand.
  if (stars == 1 && ends_with(pattern, " *") && t == pattern.substr(0, pattern.size() - 2)) {
    return true;
  }
  // Exact rules are settled before the command break test, so a star-free compound command that
  // was allowed as a whole matches itself again.
  if (stars == 0) return t == pattern;
  // A rule made from words that already chain or substitute would let any
  // follow-up through, so a wildcard only ever matches a plain command.
  if (holds_command_break(t)) return false;
  return wildcard_matches(pattern, t);
}

}  // namespace tamboa::decision
