#pragma once
// The always-allowed rules: the user's standing permissions for agents, one
// folder or one command each, kept in always-allowed.json in the
// configuration folder. The bridge reads the same file on its own and uses
// only "agent", "pattern" and "project" of each row.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::always_allowed {

inline constexpr std::string_view rules_file = "always-allowed.json";
inline constexpr std::size_t max_id_bytes = 40;
inline constexpr std::size_t max_pattern_bytes = 80;
inline constexpr std::size_t max_project_chars = 1024;
// The pattern of a folder rule: everything the agent does inside `project`.
inline constexpr std::string_view folder_pattern = "*";

inline constexpr std::string_view command_digest_key = "commandSha256";
inline constexpr std::size_t command_digest_chars = 64;

// One rule; the field order is the key order in the file.
struct AlwaysAllowed {
  std::string id;       // 1 to 40 hexadecimal digits
  std::string agent;    // an agent key or alias; the program writes canonical keys
  std::string pattern;  // 1 to 80 bytes; "*" for a folder rule
  // At most 1024 characters. A folder rule's folder; a command rule with a
  // digest holds only in this folder; empty means any folder otherwise.
  std::string project;
  std::string added_at; // "Mar 7", for display; may be empty
  std::optional<std::uint64_t> added_at_unix;
  // A command rule's whole request text as SHA-256, 64 lower-case hex
  // digits: the pattern keeps only 80 characters of it, for display. Rows
  // of older files have none.
  std::optional<std::string> command_sha256{};
  bool operator==(const AlwaysAllowed&) const = default;
};

// The rules of the file's text, in file order. None when the text as a
// whole is unreadable (not JSON, not an array, something after it); a row
// that is malformed or fails the checks is left out on its own.
std::optional<std::vector<AlwaysAllowed>> parse_rules(std::string_view text);

// 1 to 40 hexadecimal digits, either case.
bool is_rule_id(std::string_view id);

// 64 lower-case hexadecimal digits.
bool is_command_digest(std::string_view digest);

// Whether a row passes the load checks (id, agent, pattern, project, digest).
bool rule_is_valid(const AlwaysAllowed& rule);

// Never fails: a missing or unreadable file gives an empty list.
std::vector<AlwaysAllowed> load_rules(const std::filesystem::path& folder);

// Replaces the file with the list. A file that is there but unreadable is
// moved aside to always-allowed.json.bad (and logged) first. None on
// success, else the text to show the user ("err.permissionSave").
[[nodiscard]] std::optional<std::string> save_rules(const std::filesystem::path& folder,
                                                    const std::vector<AlwaysAllowed>& rules);

// Load, change and save as one step under the file's lock, so no other
// change in between is lost. `change` returns whether the list is to be
// written. Same results as save_rules.
[[nodiscard]] std::optional<std::string> change_rules(
    const std::filesystem::path& folder, const std::function<bool(std::vector<AlwaysAllowed>& rules)>& change);

// The compact row object: "id", "agent", "pattern", "project", "addedAt",
// then "addedAtUnix" and "commandSha256" only when present.
std::string rule_to_json(const AlwaysAllowed& rule);

// The compact array of the rows, "[]" for none: the file's whole content.
std::string rules_to_json(const std::vector<AlwaysAllowed>& rules);

}  // namespace tamboa::always_allowed
