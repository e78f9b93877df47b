#include "adapters/installers/grok_compat.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

#include "adapters/installers/agent_json.hpp"
#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/backup.hpp"
#include "adapters/installers/backup_files.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_entries.hpp"
#include "adapters/installers/hook_match.hpp"
#include "platform/text.hpp"
#include "platform/files.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::install {
namespace {

namespace fs = std::filesystem;
using Document = nlohmann::ordered_json;

constexpr std::string_view record_name = "grok-disabled-compat.txt";
constexpr std::string_view disabled_name = "disabled-hooks";

bool name_is(const fs::path& p, std::string_view name) { return text::ascii_lower(p.filename().string()) == name; }

std::optional<fs::path> grok_home(const fs::path& file) {
  if (name_is(file, "config.toml")) {
    if (!file.has_parent_path()) return std::nullopt;
    return file.parent_path();
  }
  const fs::path folder = file.parent_path();
  if (folder.empty() || !folder.has_parent_path()) return std::nullopt;
  return folder.parent_path();
}

std::string snake_case(std::string_view event) {
  std::string out;
  for (std::size_t i = 0; i < event.size(); ++i) {
    const char c = event[i];
    if (i > 0 && c >= 'A' && c <= 'Z') out += '_';
    out += c;
  }
  return text::ascii_lower(out);
}

// An entry of the program's: the old request form, or a command (with its
// args, as the split form of newer Claude Code versions writes it) that
// runs the program as a hook.
bool own_claude_entry(const Document& entry) {
  if (!entry.is_object()) return false;
  if (const auto url = entry.find("url"); url != entry.end() && url->is_string()) {
    const auto& u = url->get_ref<const std::string&>();
    if (u.find("127.0.0.1") != std::string::npos && u.find("/hook") != std::string::npos) return true;
  }
  const auto command = entry.find("command");
  if (command == entry.end() || !command->is_string()) return false;
  std::string joined = command->get<std::string>();
  if (const auto args = entry.find("args"); args != entry.end() && args->is_array()) {
    for (const auto& arg : *args) {
      if (arg.is_string()) joined += " " + arg.get<std::string>();
    }
  }
  return hook_match::is_own_hook_command(joined);
}

std::vector<std::string> wanted_ids(std::string_view claude_text) {
  std::vector<std::string> ids;
  const auto parsed = profile::parse_document(claude_text);
  const Document* hooks = parsed ? profile::hooks_member(*parsed) : nullptr;
  if (hooks == nullptr) return ids;
  profile::walk_hook_entries(*hooks, [&](const Document& entry, const profile::HookEntryPlace& at) {
    if (!own_claude_entry(entry)) return false;
    std::string id = "global/settings:" + snake_case(at.event) + "[" + std::to_string(at.group) + "].hooks[" +
                     std::to_string(at.index) + "]";
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
    return false;
  });
  return ids;
}

std::vector<std::string> lines_of(std::string_view text) {
  const auto lines = profile::trimmed_lines(text);
  return {lines.begin(), lines.end()};
}

bool listed(const std::vector<std::string>& list, const std::string& line) {
  return std::find(list.begin(), list.end(), line) != list.end();
}

}  // namespace

std::optional<fs::path> grok_other_location(const fs::path& grok_file) {
  const std::string name = grok_file.filename().string();
  if (name.empty() || text::valid_utf8(name) != name) return std::nullopt;
  if (name_is(grok_file, "config.toml")) {
    if (!grok_file.has_parent_path()) return std::nullopt;
    return grok_file.parent_path() / "hooks" / "tam-boa.json";
  }
  if (name_is(grok_file, "tam-boa.json")) {
    const fs::path folder = grok_file.parent_path();
    if (folder.empty() || !folder.has_parent_path()) return std::nullopt;
    return folder.parent_path() / "config.toml";
  }
  return std::nullopt;
}

void grok_compat(std::string_view claude_settings_text, const fs::path& config_dir) {
  const auto grok_file = profile::config_path(AgentKind::grok);
  if (!grok_file) return;
  const std::string name = grok_file->filename().string();
  if (text::valid_utf8(name) != name) return;
  const auto home = grok_home(*grok_file);
  if (!home) return;
  const std::vector<std::string> wanted = wanted_ids(claude_settings_text);
  const fs::path record = config_dir / record_name;
  const auto previous_read =
      platform::read_regular_file(record.string(), {.limit = profile::agent_file_limit, .follow_link = true});
  const std::vector<std::string> previous = previous_read.error == 0 ? lines_of(previous_read.bytes) : std::vector<std::string>{};
  const fs::path disabled = *home / disabled_name;
  const auto current_read =
      platform::read_regular_file(disabled.string(), {.limit = profile::agent_file_limit, .follow_link = true});
  if (current_read.error != 0 && current_read.error != ENOENT && current_read.error != ENOTDIR) return;
  // A list Grok wrote that is not text is not replaced by ours alone.
  if (text::valid_utf8(current_read.bytes) != current_read.bytes) return;
  const std::string& current = current_read.bytes;
  std::vector<std::string> kept;
  for (const auto& line : lines_of(current)) {
    if (listed(previous, line) && !listed(wanted, line)) continue;
    if (listed(kept, line)) continue;
    kept.push_back(line);
  }
  std::vector<std::string> added;
  for (const auto& id : wanted) {
    if (!listed(kept, id)) added.push_back(id);
  }
  std::sort(added.begin(), added.end());
  kept.insert(kept.end(), added.begin(), added.end());
  std::string new_text;
  for (const auto& line : kept) new_text += line + "\n";
  if (new_text != current) {
    std::error_code ec;
    if (new_text.empty()) {
      if (fs::is_regular_file(fs::symlink_status(disabled, ec))) fs::remove(disabled, ec);
    } else if (backup::atomic_write(disabled, new_text)) {
      return;
    }
  }
  std::string record_text;
  for (const auto& id : wanted) record_text += id + "\n";
  // Nothing wanted and nothing remembered: an empty record would say no
  // more than a missing one, and a user without agents gets no files.
  if (record_text.empty() && previous_read.error == ENOENT) return;
  platform::create_private_dirs(config_dir.string());
  platform::write_private_file(record.string(), record_text);
}

}  // namespace tamboa::install
