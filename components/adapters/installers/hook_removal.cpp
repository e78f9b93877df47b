#include "adapters/installers/hook_removal.hpp"

#include <nlohmann/json.hpp>

#include "adapters/installers/agent_json.hpp"
#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/backup.hpp"
#include "adapters/installers/backup_files.hpp"
#include "adapters/installers/claude_settings.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/grok_compat.hpp"
#include "adapters/installers/hook_match.hpp"
#include "adapters/installers/hook_profile.hpp"
#include "adapters/installers/marked_blocks.hpp"
#include "adapters/installers/own_hook_signs.hpp"
#include "adapters/installers/script_hooks.hpp"
#include "platform/text.hpp"

namespace tamboa::hook_match {
namespace {

namespace fs = std::filesystem;
using Document = nlohmann::ordered_json;
using R = profile::ProfileResult<bool>;

bool holds_text(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool empty_group(const Document& item) {
  if (!item.is_object()) return false;
  const auto hooks = item.find("hooks");
  return hooks != item.end() && hooks->is_array() && hooks->empty();
}

// What the writers leave in a file that held nothing else: no member but
// an emptied "hooks" and the "version" the Copilot, Cursor and Kiro
// writers add.
bool only_skeleton(const Document& document) {
  if (!document.is_object()) return false;
  for (const auto& [name, value] : document.items()) {
    if (name == "hooks" && (value.is_object() || value.is_array()) && value.empty()) continue;
    if (name == "version" && (value == 1 || value == "v1")) continue;
    return false;
  }
  return true;
}

// The hook files that belong to the program alone (Grok, Copilot, VS Code
// and Kiro keep their hooks in one of these).
bool own_file_name(const fs::path& path) {
  const std::string name = path.filename().string();
  return name == "tam-boa.json" || name == "tam-boa-vscode.json";
}

}  // namespace

bool is_own_written_entry(const Document& entry) {
  if (is_own_hook_entry(entry)) return true;
  if (!entry.is_object()) return false;
  const std::string command = profile::entry_command_text(entry);
  if (is_own_hook_command(command) || (has_hook_env(entry) && names_program_file(command))) return true;
  const auto action = entry.find("action");
  return action != entry.end() && action->is_object() && is_own_written_entry(*action);
}

namespace {

// Inside a list element (an entry or a hook group) an emptied member
// stays, so the group is seen as empty and goes as a whole.
bool strip(Document& value, bool list_element) {
  bool removed = false;
  if (value.is_object()) {
    if (value.erase("tam-boa") > 0) removed = true;
    std::vector<std::string> emptied;
    for (auto& [name, member] : value.items()) {
      const bool had_content = (member.is_array() || member.is_object()) && !member.empty();
      if (strip(member, false)) {
        removed = true;
        if (!list_element && had_content && member.empty()) emptied.push_back(name);
      }
    }
    for (const auto& name : emptied) value.erase(name);
  } else if (value.is_array()) {
    for (auto& element : value) removed = strip(element, true) || removed;
    Document kept = Document::array();
    for (auto& element : value) {
      if (!is_own_written_entry(element) && !empty_group(element)) kept.push_back(std::move(element));
    }
    if (kept.size() != value.size()) removed = true;
    value = std::move(kept);
  }
  return removed;
}

}  // namespace

bool strip_json_hooks(Document& value) { return strip(value, false); }

R remove_own_hooks(const fs::path& path, const fs::path& config_dir) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return R(false);
  auto read = profile::read_text(path);
  if (!read) return R(std::unexpect, read.error());
  const std::string& old_text = *read;
  if (!install::text_has_own_hook(old_text)) return R(false);
  const bool marked = holds_text(old_text, profile::block_begin);
  std::string new_text;
  // A byte-order mark before the JSON stays where the user had it.
  const std::string_view json = profile::without_byte_order_mark(old_text);
  const std::string_view mark = std::string_view(old_text).substr(0, old_text.size() - json.size());
  const std::string_view lead = text::trim(json);
  // A block lives in TOML, YAML and scripts; in a JSON file the marker text
  // can only be inside one of the user's strings.
  if (marked && text::ascii_lower(path.extension().string()) != ".json") {
    auto stripped = profile::strip_own_block(old_text, profile::block_syntax_of(path));
    if (!stripped) return R(std::unexpect, profile::ProfileError::refused(stripped.error()));
    new_text = std::move(*stripped);
  } else if (lead.starts_with('{') || lead.starts_with('[')) {
    auto parsed = profile::parse_document(json);
    if (!parsed) return R(false);
    Document document = std::move(*parsed);
    bool removed = false;
    // Claude's status line that feeds the usage meter is the program's too.
    if (document.is_object()) {
      if (const auto line = document.find("statusLine"); line != document.end() && install::is_own_status_line(*line)) {
        document.erase("statusLine");
        removed = true;
      }
    }
    removed = strip_json_hooks(document) || removed;
    if (!removed) return R(false);
    // A file the program created and that now holds nothing of anybody's
    // goes, so connecting and removing leaves no trace.
    const bool created_here =
        only_skeleton(document) && (own_file_name(path) || profile::has_created_marker(config_dir, path));
    new_text = created_here ? std::string() : std::string(mark) + profile::json_file_text(document);
  } else {
    // Only the program's whole file goes; a script of the user's that runs
    // our hook is theirs.
    if (!profile::produced_whole_file(old_text, path)) return R(false);
    new_text.clear();
  }
  if (new_text == old_text) return R(false);
  auto written = profile::write_with_backup(path, backup::backup_path(config_dir, path), new_text);
  if (!written) return R(std::unexpect, written.error());
  return R(true);
}

KindRemoval remove_kind_hooks(AgentKind kind, const fs::path& file, const fs::path& config_dir) {
  KindRemoval report;
  std::vector<fs::path> files{file};
  const auto main = remove_own_hooks(file, config_dir);
  if (!main) {
    report.error = main.error();
  } else {
    report.changed = *main;
    if (kind == AgentKind::grok) {
      if (auto other = install::grok_other_location(file)) files.push_back(*other);
    }
    if (auto plugin = profile::cline_plugin_dir(file)) files.push_back(*plugin);
    // The per-event scripts run the hook as much as the main one does.
    for (const auto& script : profile::cline_script_files(file)) files.push_back(script);
    for (std::size_t i = 1; i < files.size(); ++i) {
      const auto removed = remove_own_hooks(files[i], config_dir);
      if (removed && *removed) report.changed = true;
      // The first refusal says why the agent keeps our hook.
      if (!removed && !report.error) report.error = removed.error();
    }
  }
  for (const auto& path : files) {
    // A file that cannot be read (too large, not readable) may still run
    // our hook: it counts as kept, never as cleaned.
    std::error_code ec;
    const bool unreadable = fs::exists(path, ec) && !fs::is_directory(path, ec) && !profile::read_text(path);
    if (unreadable || install::file_has_own_hook(path)) report.kept.push_back(path);
  }
  return report;
}

}  // namespace tamboa::hook_match
