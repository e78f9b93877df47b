/*
 * Plans and writes edits to Claude Code's settings file. A plan reads the document, takes the
 * program's own entries out of the event lists, adds fresh groups and a status line (or, for a
 * blank command, only takes out), then derives the new text, its diff and the diff's hash.
 * Applying makes the plan again from the file as it then stands and writes only when the hash
 * equals the one handed in, so a preview has to come first. Planning and the two checks on a
 * settings text share one test for an own hook, so changing that test shifts all of them.
 */
#include "adapters/installers/claude_settings.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "adapters/installers/agent_json.hpp"
#include "adapters/installers/backup.hpp"
#include "adapters/installers/backup_files.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_entries.hpp"
#include "adapters/installers/hook_match.hpp"
#include "adapters/installers/hook_profile.hpp"
#include "adapters/installers/line_diff.hpp"
#include "platform/text.hpp"

namespace tamboa::install {
namespace {

namespace fs = std::filesystem;
using Document = nlohmann::ordered_json;
using profile::ProfileErrorKind;

// The row order matters: the plan adds missing events in this order, so moving a row changes the
// written text and the diff hash. Event lists already in the document keep their place.
constexpr std::array<ClaudeEvent, 18> events = {{
    {"PermissionRequest", 600}, {"SessionStart", 30},  {"UserPromptSubmit", 30},  {"PreToolUse", 600},
    {"PostToolUse", 30},        {"PostToolUseFailure", 30}, {"StopFailure", 30}, {"PermissionDenied", 600},
    {"Notification", 30},       {"Stop", 30},          {"SessionEnd", 1},         {"SubagentStart", 30},
    {"SubagentStop", 30},       {"TaskCreated", 30},   {"TaskCompleted", 30},     {"PreCompact", 30},
    {"PostCompact", 30},        {"Elicitation", 600},
}};

// Both written into the status line and searched for to recognise it. With another value, status
// lines already in users' files would count as foreign and stay there.
constexpr std::string_view statusline_flag = "--claude-statusline";
constexpr std::string_view disable_all_warning =
    "disableAllHooks is true in this file. Claude Code will ignore every hook until that is turned off.";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Null for a non-object, a missing member or a member that is not a string. The pointer leads into
// the object, so it holds only while the object lives unchanged.
const std::string* string_member(const Document& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Keeps the program part of the hook command and swaps its arguments for the flag. When
// first_token finds no split, the text is cut at " -e ": "X -e claude" becomes "X
// --claude-statusline". Without " -e " the cut is npos and the whole command stays.
std::string status_command(std::string_view command) {
  if (auto split = first_token(command)) return split->program + " " + std::string(statusline_flag);
  const auto cut = command.find(" -e ");
  return std::string(command.substr(0, cut)) + " " + std::string(statusline_flag);
}

Document status_line(std::string_view command) {
  Document line = Document::object();
  line["command"] = status_command(command);
  line["type"] = "command";
  return line;
}

std::string hooks_word(std::size_t n) { return std::to_string(n) + (n == 1 ? " hook" : " hooks"); }

// Own entries out of the event's groups; groups left empty go. A group that
// is not an object, or whose hooks is not a list, refuses the install and
// goes in a removal. Answers the refusal, if any, and counts the entries
// that stay.
installers::Failure rebuild_groups(Document& list, std::string_view event, bool removal, std::size_t& kept_count) {
  // Entries and groups are moved, not copied, into the new list. A refusal midway therefore leaves
  // the old list partly emptied, and the caller must not write the document after one.
  Document rebuilt = Document::array();
  for (auto& group : list) {
    // A group without a hooks member holds nothing of the program's, so it passes through
    // unchanged and adds nothing to the count.
    if (group.is_object() && !group.contains("hooks")) {
      rebuilt.push_back(std::move(group));
      continue;
    }
    Document* hooks = group.is_object() ? &group["hooks"] : nullptr;
    if (hooks == nullptr || !hooks->is_array()) {
      if (!removal) return std::string(event) + " contains a hook group that is not an object";
      continue;
    }
    if (hooks->empty()) continue;
    Document kept = Document::array();
    for (auto& entry : *hooks) {
      if (!is_own_claude_hook(entry)) kept.push_back(std::move(entry));
    }
    if (kept.empty()) continue;
    // Adds up over the groups of the event: two foreign entries in one group and one in the next
    // give 3.
    kept_count += kept.size();
    *hooks = std::move(kept);
    rebuilt.push_back(std::move(group));
  }
  list = std::move(rebuilt);
  return std::nullopt;
}

// Passes removal as true, so rebuild_groups has no refusal to answer and its result can be
// dropped. Events whose value is not a list are left as they are, and an event whose list ends up
// empty keeps its key.
void remove_own(Document& hooks) {
  for (auto& [event, list] : hooks.items()) {
    std::size_t kept = 0;
    if (list.is_array()) rebuild_groups(list, event, true, kept);
  }
}

// The pointer leads into the parsed answer, so the caller must keep that answer alive while using
// it.
const Document* hooks_of(const installers::Answer<Document>& parsed) {
  return parsed ? profile::hooks_member(*parsed) : nullptr;
}

// Passes {"command": "X", "args": ["-e", "claude"]}. Args of only ["-e"] fail on the size, an
// empty second word fails, and so does a command with "&" in it.
bool in_argument_form(const Document& entry) {
  if (!entry.is_object()) return false;
  const auto args = entry.find("args");
  if (args == entry.end() || !args->is_array() || args->size() < 2) return false;
  if ((*args)[0] != "-e" || !(*args)[1].is_string() || (*args)[1].get_ref<const std::string&>().empty()) return false;
  const auto* command = string_member(entry, "command");
  return command && !command->empty() && !contains(*command, "&");
}

}  // namespace

std::string error_text(const ClaudeInstallError& error) { return profile::error_text(error); }

std::span<const ClaudeEvent> claude_events() { return events; }

long long claude_event_timeout(std::string_view event) {
  for (const auto& row : events) {
    if (row.name == event) return row.timeout;
  }
  return 30;
}

// Joins command and string args with spaces, so that a program named in either place is found: "X"
// with ["-e", "claude"] is tested as "X -e claude". Args that are not strings are skipped.
bool is_own_claude_hook(const Document& entry) {
  if (!entry.is_object()) return false;
  if (hook_match::is_old_request_entry(entry)) return true;
  std::string joined;
  if (const auto* command = string_member(entry, "command")) joined = *command;
  joined += ' ';
  if (const auto args = entry.find("args"); args != entry.end() && args->is_array()) {
    bool first = true;
    for (const auto& arg : *args) {
      if (!arg.is_string()) continue;
      if (!first) joined += ' ';
      joined += arg.get_ref<const std::string&>();
      first = false;
    }
  }
  // Only the first test ignores case; the second gets the joined text with its case kept.
  return contains(text::ascii_lower(joined), "tamboa-hook") || hook_match::names_program_file(joined);
}

// In the command the flag may stand anywhere in the text; in args one element must equal it
// exactly.
bool is_own_status_line(const Document& value) {
  if (!value.is_object()) return false;
  if (const auto* command = string_member(value, "command"); command && contains(*command, statusline_flag)) {
    return true;
  }
  const auto args = value.find("args");
  if (args == value.end() || !args->is_array()) return false;
  return std::any_of(args->begin(), args->end(), [](const Document& arg) { return arg == statusline_flag; });
}

ClaudeResult<profile::HookPreview> plan_claude_settings(const fs::path& settings, std::string_view given,
                                                        const fs::path& config_dir) {
  using R = ClaudeResult<profile::HookPreview>;
  auto file = profile::read_json(settings);
  if (!file) return R(std::unexpect, file.error());
  Document document = std::move(file->document);
  profile::HookPreview preview;
  preview.settingsPath = settings;
  if (const auto flag = document.find("disableAllHooks"); flag != document.end() && flag->is_boolean() && flag->get<bool>()) {
    preview.warnings.emplace_back(disable_all_warning);
  }
  const std::string command(text::trim(given));
  const auto block = [&](std::string reason) {
    preview.blocked = true;
    preview.blockedReason = std::move(reason);
  };
  // Indexing adds a null member when hooks is missing, which the next line turns into an object. A
  // null already in the file is treated the same way.
  auto& hooks = document["hooks"];
  if (hooks.is_null()) hooks = Document::object();
  if (!hooks.is_object()) {
    block("the hooks field is not an object, so it was left untouched");
  } else if (!command.empty()) {
    for (const auto& row : events) {
      // Fetched anew for each event, because ordered_json keeps its members in a vector and adding
      // the next event can move them.
      auto& list = hooks[std::string(row.name)];
      if (list.is_null()) list = Document::array();
      if (!list.is_array()) {
        block(std::string(row.name) + " is not a list of hook groups, so it was left untouched");
        break;
      }
      std::size_t kept = 0;
      if (auto refused = rebuild_groups(list, row.name, false, kept)) {
        block(*refused);
        break;
      }
      if (kept != 0) {
        preview.warnings.push_back(std::string(row.name) + " already has " + hooks_word(kept) +
                                   " that Tam Boa will not remove or replace.");
      }
      Document group = Document::object();
      // ordered_json writes members in insertion order, so swapping these two assignments would
      // change the file text and the diff hash.
      group["hooks"] = Document::array({profile::split_entry(command, row.timeout)});
      group["matcher"] = "*";
      list.push_back(std::move(group));
    }
    if (!preview.blocked) {
      const auto line = document.find("statusLine");
      // A status line that is not the program's is left alone. Adding the member may move the
      // others, so the hooks reference must not be used after this point.
      if (line == document.end() || is_own_status_line(*line)) document["statusLine"] = status_line(command);
    }
  } else {
    remove_own(hooks);
    if (const auto line = document.find("statusLine"); line != document.end() && is_own_status_line(*line)) {
      document.erase("statusLine");
    }
  }
  // A blocked plan gets no new text and no diff, since its document may be half rebuilt.
  if (!preview.blocked) {
    preview.new_text = profile::json_file_text(document);
    preview.diff = profile::line_diff(file->text, preview.new_text, settings.string());
  }
  preview.diffHash = profile::diff_hash(preview.diff);
  preview.backupPath = backup::backup_path(config_dir, settings);
  return R(std::move(preview));
}

ClaudeResult<fs::path> apply_claude_settings(const fs::path& settings, std::string_view diff_hash,
                                             std::string_view command, const fs::path& config_dir) {
  using R = ClaudeResult<fs::path>;
  auto planned = plan_claude_settings(settings, command, config_dir);
  if (!planned) return R(std::unexpect, planned.error());
  // Checked before the hash, so a blocked plan answers with its own reason and never reaches the
  // write.
  if (planned->blocked) return R(std::unexpect, profile::ProfileError::refused(planned->blockedReason.value_or("")));
  // The plan was just made from the current file, so any edit since the preview that alters the
  // diff shows up here. An empty hash is refused as well, so two empty values cannot pass as a
  // match.
  if (planned->diffHash.empty() || planned->diffHash != diff_hash) {
    return R(std::unexpect, profile::ProfileError{ProfileErrorKind::changed_since_preview, {}});
  }
  // Both conditions are needed because the phrase could also come from the settings content
  // itself; a diff with a "+" in it is written even then.
  if (planned->diff.find('+') == std::string::npos && planned->diff.find("No changes.") != std::string::npos) {
    return R(std::unexpect, profile::ProfileError{ProfileErrorKind::nothing_to_write, {}});
  }
  // Backups kept to three and a created marker for a new file, as for
  // every other agent file, so a restore can undo this apply.
  auto written = profile::write_with_backup(settings, planned->backupPath, planned->new_text);
  if (!written) return R(std::unexpect, written.error());
  return R(std::move(*written));
}

// A text that cannot be parsed, or that has no hooks, answers false, as does one where no entry is
// the program's.
bool needs_argument_form(std::string_view settings_text) {
  const auto parsed = profile::parse_document(settings_text);
  const Document* hooks = hooks_of(parsed);
  if (hooks == nullptr) return false;
  bool needed = false;
  profile::walk_hook_entries(*hooks, [&](const Document& entry, const profile::HookEntryPlace&) {
    if (is_own_claude_hook(entry) && !in_argument_form(entry)) needed = true;
    return needed;
  });
  return needed;
}

bool has_outdated_entry(std::string_view settings_text) {
  const auto parsed = profile::parse_document(settings_text);
  if (!parsed) {
    // Without a document to walk, the raw text is searched, so any "&" in it is enough for true.
    return contains(settings_text, "&") || contains(settings_text, "tamboa-hook") ||
           (contains(settings_text, "127.0.0.1") && contains(settings_text, "/hook"));
  }
  const Document* hooks = hooks_of(parsed);
  if (hooks == nullptr) return false;
  bool met_own = false;
  bool outdated = false;
  profile::walk_hook_entries(*hooks, [&](const Document& entry, const profile::HookEntryPlace&) {
    if (!is_own_claude_hook(entry)) return false;
    met_own = true;
    const auto* url = string_member(entry, "url");
    const auto* command = string_member(entry, "command");
    // Assigned rather than accumulated, so the result relies on the walk ending once the callback
    // answers true.
    outdated = (url && contains(*url, "/hook")) ||
               (command && (contains(*command, "&") || contains(*command, "tamboa-hook")));
    return outdated;
  });
  // Once an own entry was met, the entries alone decide. The search of the whole text serves only
  // documents whose hooks hold none.
  if (met_own) return outdated;
  return hook_match::is_own_hook_command(settings_text) ||
         (contains(settings_text, "127.0.0.1") && contains(settings_text, "/hook"));
}

}  // namespace tamboa::install
