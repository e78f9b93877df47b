/*
 * Works out, writes and undoes the changes to an agent's configuration files. A plan reads the
 * main file, lets the kind's writer produce the new text, collects changes to further files of the
 * same agent, and joins all of them into one diff whose digest stands for the whole set. Apply
 * runs that plan again, compares digests, then writes the main file first and the further ones in
 * list order. Restore finds backups by path and handles the main file before its companions. A
 * refusal comes back either as an error or as a blocked preview that carries a reason and no new
 * text.
 */
#include "adapters/installers/hook_profile.hpp"

#include <nlohmann/json.hpp>

#include <array>

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/agent_plans.hpp"
#include "adapters/installers/backup.hpp"
#include "adapters/installers/backup_files.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_match.hpp"
#include "adapters/installers/line_diff.hpp"
#include "adapters/installers/marked_blocks.hpp"
#include "adapters/installers/script_hooks.hpp"
#include "platform/text.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::profile {
namespace {

namespace fs = std::filesystem;
using installers::Answer;

// File names looked for beside the main file when the kind is kiro; further_changes joins each to
// the folder and lets plan_leftover_removal decide.
constexpr std::array<std::string_view, 3> kiro_leftovers = {"PreToolUse", "PreToolUse.ps1", "PreToolUse.sh"};

using Further = Answer<std::vector<FileChange>>;

std::error_code errno_code(int err) { return {err, std::generic_category()}; }

// Asks only whether the path exists, so a directory answers true as well. The error_code overload
// turns a failed lookup into false instead of an exception.
bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Plans the plugin first, then one script per event. The first file that cannot be read or must
// not be replaced ends the plan with an error, and the changes gathered so far are dropped with
// it, so no partial list reaches the caller.
Further plan_cline(const fs::path& path, std::string_view command) {
  std::vector<FileChange> changes;
  const auto plugin = cline_plugin_dir(path);
  if (!plugin) return Further(std::unexpect, "Cline's CLI plugin path could not be decided. Nothing was written.");
  const auto plugin_text = read_text(*plugin);
  if (!plugin_text) return Further(std::unexpect, error_text(plugin_text.error()));
  // A missing file has been read as the empty text by now, so this check runs for new files too.
  if (!replaceable_whole(*plugin_text, *plugin)) {
    return Further(std::unexpect, "Cline CLI plugin already has a file that Tam Boa will not replace.");
  }
  changes.push_back({*plugin, cline_cli_plugin_text(command)});
  // A bare file name has no folder to hold scripts, so the plugin is the only change then.
  if (!path.has_parent_path()) return Further(std::move(changes));
  const auto scripts = cline_script_files(path);
  // Scripts and events are paired by index; testing both sizes keeps the index inside the shorter
  // list.
  for (std::size_t i = 0; i < scripts.size() && i < cline_script_events.size(); ++i) {
    const auto current = read_text(scripts[i]);
    if (!current) return Further(std::unexpect, error_text(current.error()));
    if (!replaceable_whole(*current, scripts[i])) {
      return Further(std::unexpect, "Cline already has a file that Tam Boa will not replace.");
    }
    // The event goes into the command and also into the script text, so both must come from the
    // same index.
    const std::string_view event = cline_script_events[i];
    changes.push_back({scripts[i], cline_script(scripts[i], command_with_event(command, event), event)});
  }
  return Further(std::move(changes));
}

// Covers the other place Grok's hooks can be. When the main file is config.toml, plan_grok decides
// on the other file; for another main file, our marked block is taken out of the config.toml above
// it.
Further plan_grok_other(const fs::path& path) {
  std::vector<FileChange> changes;
  if (path.filename() == "config.toml") {
    auto other = plan_grok(path);
    if (!other) return Further(std::unexpect, other.error());
    if (*other) changes.push_back(std::move(**other));
    return Further(std::move(changes));
  }
  // Two folders up from the main file: /a/b/hooks/x.json leads to /a/b/config.toml.
  const fs::path toml = path.parent_path().parent_path() / "config.toml";
  // For hooks/x.json the folder "hooks" has no parent, and the path above would be a bare
  // config.toml in the working directory; such a case adds no change.
  if (!path.parent_path().has_parent_path() || !is_file(toml)) return Further(std::move(changes));
  const auto text = read_text(toml);
  if (!text) return Further(std::unexpect, error_text(text.error()));
  // Without the begin marker there is no block to strip, and the file stays out of the plan and
  // the diff.
  if (text->find(block_begin) != std::string::npos) {
    auto stripped = strip_own_block(*text, BlockSyntax::toml);
    if (!stripped) return Further(std::unexpect, stripped.error());
    changes.push_back({toml, std::move(*stripped)});
  }
  return Further(std::move(changes));
}

// Takes the "tam-boa" member out of a second hooks file next to the config folder:
// /a/config/hooks.json leads to /a/antigravity-ide/hooks.json. The other members are kept and
// written out again.
Further plan_antigravity_ide(const fs::path& path) {
  std::vector<FileChange> changes;
  const fs::path folder = path.parent_path();
  if (folder.filename() != "config" || !folder.has_parent_path() || folder.parent_path() == folder) {
    return Further(std::move(changes));
  }
  const fs::path ide = folder.parent_path() / "antigravity-ide" / "hooks.json";
  const auto read = platform::read_regular_file(ide.string(), {.limit = agent_file_limit, .follow_link = true});
  // Unlike in plan_cline, a file that is missing or cannot be read, parsed or recognised means no
  // change here, so it cannot block the main file.
  if (read.error != 0) return Further(std::move(changes));
  auto document = parse_document(read.bytes);
  if (!document || !document->is_object() || !document->contains("tam-boa")) return Further(std::move(changes));
  Document rest = std::move(*document);
  rest.erase("tam-boa");
  std::string new_text = json_file_text(rest);
  if (new_text != read.bytes) changes.push_back({ide, std::move(new_text)});
  return Further(std::move(changes));
}

// Gathers the removals. A file with nothing to remove is skipped, while one refusal fails the
// whole list.
Further leftovers(const std::vector<fs::path>& files) {
  std::vector<FileChange> changes;
  for (const auto& file : files) {
    auto removal = plan_leftover_removal(file);
    if (!removal) return Further(std::unexpect, removal.error());
    if (*removal) changes.push_back(std::move(**removal));
  }
  return Further(std::move(changes));
}

// Picks the further files by kind; a kind without a case of its own has none.
Further further_changes(AgentKind kind, const fs::path& path, std::string_view command) {
  const fs::path folder = path.parent_path();
  switch (kind) {
    case AgentKind::grok: return plan_grok_other(path);
    case AgentKind::antigravity: return plan_antigravity_ide(path);
    case AgentKind::cline: return plan_cline(path, command);
    case AgentKind::kiro: {
      std::vector<fs::path> files;
      for (const auto name : kiro_leftovers) files.push_back(folder / name);
      return leftovers(files);
    }
    case AgentKind::mistral:
    case AgentKind::hermes: return leftovers({folder / "hooks.json"});
    // Three levels above the main file's folder entry: /a/b/c/d/x.ts gives
    // /a/b/extensions/tam-boa.js.
    case AgentKind::pi: return leftovers({folder.parent_path().parent_path() / "extensions" / "tam-boa.js"});
    default: return Further({});
  }
}

// A file the program writes or removes whole is never written through a
// link: its removal would drop the user's link.
bool whole_file(AgentKind kind, const fs::path& file) {
  // The two file names count as whole files for every kind, and each file of Cline does, whatever
  // its name.
  const std::string name = file.filename().string();
  return writes_whole_file(kind) || kind == AgentKind::cline || name == "tam-boa.json" ||
         name == "tam-boa-vscode.json";
}

// Call only after guard_test_folder has refused the same target: its answer is dereferenced
// without a test.
ProfileError guard_refusal(const fs::path& target) {
  return ProfileError::refused(*guard_test_folder(target));
}

}  // namespace

ProfileResult<std::string> read_text(const fs::path& path) {
  using R = ProfileResult<std::string>;
  auto read = platform::read_regular_file(path.string(), {.limit = agent_file_limit, .follow_link = true});
  // ENOTDIR means that a part of the path is itself a file, so the target cannot exist either and
  // counts as missing.
  if (read.error == ENOENT || read.error == ENOTDIR) return R("");
  if (read.error != 0) return R(std::unexpect, ProfileError::file(errno_code(read.error)));
  // Any difference between the bytes and their valid UTF-8 form is an error, so text that would
  // change merely by being read is not planned on.
  if (text::valid_utf8(read.bytes) != read.bytes) return R(std::unexpect, ProfileError::file("the file is not valid UTF-8 text"));
  return R(std::move(read.bytes));
}

ProfileResult<JsonFile> read_json(const fs::path& path) {
  using R = ProfileResult<JsonFile>;
  auto text = read_text(path);
  if (!text) return R(std::unexpect, text.error());
  JsonFile file{std::move(*text), Document::object()};
  // The original text is kept even when it is only white space, because the diff must start from
  // what the file really holds.
  if (text::is_blank(file.text)) return R(std::move(file));
  auto parsed = parse_document(file.text);
  if (!parsed) return R(std::unexpect, ProfileError{ProfileErrorKind::json_error, parsed.error()});
  if (!parsed->is_object()) return R(std::unexpect, ProfileError{ProfileErrorKind::not_an_object, {}});
  file.document = std::move(*parsed);
  return R(std::move(file));
}

// Outer white space is trimmed, so two commands that differ only there give the same plan and the
// same digest.
std::string effective_command(AgentKind kind, std::string_view command) {
  const std::string_view trimmed = text::trim(command);
  if (trimmed.empty()) return "tamboa-hook " + std::string(agent_word(kind));
  return std::string(trimmed);
}

// An error result means that the files could not be read or the test-folder guard refused; a
// refusal by a writer or a link check comes back as a blocked preview instead.
ProfileResult<HookPreview> plan(AgentKind kind, const fs::path& path, std::string_view given_command,
                                bool test_folder, const ProfilePlace& place) {
  using R = ProfileResult<HookPreview>;
  if (test_folder) {
    // The guard runs before the first read. The parent folder is tested on its own, except for a
    // bare file name, where it is empty.
    if (guard_test_folder(path)) return R(std::unexpect, guard_refusal(path));
    if (!path.parent_path().empty() && guard_test_folder(path.parent_path())) return R(std::unexpect, guard_refusal(path.parent_path()));
  }
  const std::string command = effective_command(kind, given_command);
  HookPreview preview;
  preview.settingsPath = path;
  preview.backupPath = backup::backup_path(place.config_dir, path);
  // A file kept as a link is written through or not at all.
  if (auto refused = link_refusal(path, whole_file(kind, path))) {
    preview.blocked = true;
    preview.blockedReason = std::move(refused);
    // The digest of the empty diff, the same value a plan blocked further down gets.
    preview.diffHash = diff_hash("");
    return R(std::move(preview));
  }
  std::string current;
  // Stays the empty object for kinds that are read as text; their writer works from current.
  Document document = Document::object();
  if (reads_as_text(kind)) {
    auto text = read_text(path);
    if (!text) return R(std::unexpect, text.error());
    current = std::move(*text);
  } else {
    auto file = read_json(path);
    if (!file) return R(std::unexpect, file.error());
    current = std::move(file->text);
    document = std::move(file->document);
  }
  auto written = write_for_kind(kind, command, current, document, preview.warnings, path);
  // The JSON reader steps over a byte-order mark; the file keeps it.
  if (written && !reads_as_text(kind) && without_byte_order_mark(current).size() != current.size() &&
      !written->empty()) {
    // The mark is the length difference of the two forms: with 103 bytes before and 100 after, the
    // first 3 bytes are put back. An empty result gets no mark.
    written->insert(0, current.substr(0, current.size() - without_byte_order_mark(current).size()));
  }
  if (!written) {
    preview.blocked = true;
    preview.blockedReason = written.error();
  } else {
    preview.new_text = std::move(*written);
    // Planned only once the main text exists; a refusal here also takes that text back, so a
    // blocked preview holds nothing to write.
    auto further = further_changes(kind, path, command);
    if (!further) {
      preview.blocked = true;
      preview.blockedReason = further.error();
      preview.new_text.clear();
    } else {
      preview.further = std::move(*further);
    }
  }
  if (!preview.blocked) {
    installers::Failure refused;
    // The first refusal is kept and later files are not asked. An empty new text is a removal and
    // so counts as a whole-file change.
    for (const auto& change : preview.further) {
      if (!refused)
        refused = link_refusal(change.path, change.new_text.empty() || whole_file(kind, change.path));
    }
    if (refused) {
      preview.blocked = true;
      preview.blockedReason = std::move(refused);
      preview.new_text.clear();
      preview.further.clear();
    }
  }
  if (test_folder) {
    // Further paths are derived from the main one and may lie outside its folder, so each must
    // pass the guard itself.
    for (const auto& change : preview.further) {
      if (guard_test_folder(change.path)) return R(std::unexpect, guard_refusal(change.path));
    }
  }
  if (!preview.blocked) {
    preview.diff = line_diff(current, preview.new_text, path.string());
    // Each further file's diff is appended, which makes the one digest cover them too.
    for (const auto& change : preview.further) {
      const auto now = read_text(change.path);
      preview.diff += "\n" + line_diff(now ? *now : std::string(), change.new_text, change.path.string());
    }
  }
  preview.diffHash = diff_hash(preview.diff);
  return R(std::move(preview));
}

ProfileResult<fs::path> apply(AgentKind kind, const fs::path& path, std::string_view given_hash,
                              std::string_view command, bool test_folder, const ProfilePlace& place) {
  using R = ProfileResult<fs::path>;
  auto planned = plan(kind, path, command, test_folder, place);
  if (!planned) return R(std::unexpect, planned.error());
  const HookPreview& preview = *planned;
  if (preview.blocked) return R(std::unexpect, ProfileError::refused(preview.blockedReason.value_or("")));
  // The plan above was computed from the files as they are now, so a different digest means that
  // the files or the command no longer match the preview.
  if (preview.diffHash.empty() || preview.diffHash != given_hash) {
    return R(std::unexpect, ProfileError{ProfileErrorKind::changed_since_preview, {}});
  }
  if (preview.diff.find("No changes.") != std::string::npos && preview.diff.find('+') == std::string::npos) {
    return R(std::unexpect, ProfileError{ProfileErrorKind::nothing_to_write, {}});
  }
  auto written = write_with_backup(path, preview.backupPath, preview.new_text, replace_options_for(kind, path));
  if (!written) return written;
  for (const auto& change : preview.further) {
    auto further = write_with_backup(change.path, backup::backup_path(place.config_dir, change.path), change.new_text,
                                     replace_options_for(kind, change.path));
    if (!further) {
      // Puts the main file back from its backup, along with Cline companions that have one. The
      // caller gets the error of the failed write; the result of the restore is dropped.
      restore(path, test_folder, place);
      return R(std::unexpect, further.error());
    }
  }
  return written;
}

ProfileResult<fs::path> restore(const fs::path& path, bool test_folder, const ProfilePlace& place) {
  using R = ProfileResult<fs::path>;
  if (test_folder && guard_test_folder(path)) return R(std::unexpect, guard_refusal(path));
  const auto chosen = find_backups(place.config_dir, path);
  // Without a backup of the main file nothing is restored, not even a companion that has one.
  if (!chosen) return R(std::unexpect, ProfileError{ProfileErrorKind::no_backup, {}});
  if (test_folder && guard_test_folder(*chosen)) return R(std::unexpect, guard_refusal(*chosen));
  auto restored = restore_from(path, *chosen);
  if (!restored) return restored;
  std::vector<fs::path> companions;
  if (const auto plugin = cline_plugin_dir(path)) companions.push_back(*plugin);
  for (const auto& script : cline_script_files(path)) companions.push_back(script);
  for (const auto& file : companions) {
    const auto backup = find_backups(place.config_dir, file);
    // A companion without a backup is skipped and is no error.
    if (!backup) continue;
    if (test_folder && (guard_test_folder(file) || guard_test_folder(*backup))) {
      return R(std::unexpect, guard_refusal(guard_test_folder(file) ? file : *backup));
    }
    auto done = restore_from(file, *backup);
    if (!done) return done;
  }
  return restored;
}

// Tests run from the clearest case to the least clear: missing or blank, our whole file, no
// command of ours, JSON with only our commands, and last the refusal.
Answer<std::optional<FileChange>> plan_leftover_removal(const fs::path& path) {
  using R = Answer<std::optional<FileChange>>;
  if (!is_file(path)) return R(std::nullopt);
  const auto read = read_text(path);
  if (!read) return R(std::unexpect, error_text(read.error()));
  if (text::is_blank(*read)) return R(std::nullopt);
  // A script goes only when it is the program's whole file; one the user
  // wrote around our command is theirs, whatever else it runs.
  if (produced_whole_file(*read, path)) return R(FileChange{path, ""});
  if (!hook_match::is_own_hook_command(*read)) return R(std::nullopt);
  const std::string refusal = path.string() + " has a hook Tam Boa will not remove. Nothing was written.";
  if (const auto parsed = parse_document(text::trim(*read))) {
    if (has_foreign_command(*parsed)) return R(std::unexpect, refusal);
    return R(FileChange{path, ""});
  }
  // Our command stands in text that is neither JSON nor our whole file, so the rest may be the
  // user's and the file is refused.
  return R(std::unexpect, refusal);
}

}  // namespace tamboa::profile
