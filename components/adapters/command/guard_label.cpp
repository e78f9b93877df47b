/*
 * Finds the warning label, if there is one, for a tool call that trips an enabled guard. The
 * call's text is lower-cased once and bundled with its kind and whether it stays inside the
 * project; a table of predicates is then tried in order. The first enabled match gives the label,
 * so at most one is reported.
 */
#include "adapters/command/guard_label.hpp"

#include "platform/text.hpp"

#include <string>

namespace tamboa::command {
namespace {

struct Call {
  std::string text;  // ASCII lower case
  ToolKind kind;
  bool stays_inside;

  bool contains(std::string_view part) const { return text.find(part) != std::string::npos; }

  bool has_word(std::string_view word) const { return text::has_ascii_word(text, word); }
};

bool deletes_outside(const Call& c) {
  // "rm" is tested as a word because a plain search would also hit "format".
  return !c.stays_inside &&
         (c.has_word("rm") || c.contains("remove-item") || c.contains("del /") || c.contains("rmdir"));
}

bool rewrites_history(const Call& c) {
  // A push counts only together with a force flag; the other git commands count by themselves.
  return (c.contains("git push") && (c.contains("--force") || c.contains(" -f"))) ||
         c.contains("git reset --hard") || c.contains("git filter-branch") || c.contains("git rebase");
}

bool asks_admin(const Call& c) {
  return c.has_word("sudo") || c.contains("runas ") || c.has_word("gsudo");
}

bool installs(const Call& c) { return c.kind == ToolKind::install; }

bool reaches_network(const Call& c) { return c.kind == ToolKind::network; }

struct GuardRow {
  Guard guard;
  std::string_view label;
  bool (*matches)(const Call&);
};

// Row order is priority: "sudo rm -rf /x" outside the project gets the delete label, and the admin
// label only when the delete switch is off.
constexpr GuardRow guard_rows[guard_count] = {
    {Guard::delete_outside, "delete outside the project", deletes_outside},
    {Guard::git_history, "rewrites git history", rewrites_history},
    {Guard::admin, "asks for admin rights", asks_admin},
    {Guard::install, "package install", installs},
    {Guard::network, "network to an unknown host", reaches_network},
};

}  // namespace

std::optional<std::string_view> guard_label(std::string_view text, ToolKind kind,
                                            bool stays_inside, const GuardSwitches& switches) {
  // The predicates search for lower-case text, so "Remove-Item" is found only because of this
  // conversion.
  const Call call{text::ascii_lower(text), kind, stays_inside};
  for (const GuardRow& row : guard_rows) {
    if (switches[static_cast<std::size_t>(row.guard)] && row.matches(call)) return row.label;
  }
  return std::nullopt;
}

}  // namespace tamboa::command
