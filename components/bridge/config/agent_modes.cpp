/*
 * Turns approvals.json into AgentModes and back. Loading reads the bytes and hands them to
 * migrate_agent_modes, which replaces or skips whatever it cannot use, so a load reports no error.
 * Saving creates the folder, renders one compact line and writes it, and does report failure. The
 * read and write sides use separate word tables that have to agree.
 */
#include "bridge/config/agent_modes.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "platform/json_text.hpp"
#include "platform/text.hpp"
#include "bridge/config/secure_file.hpp"
#include "bridge/diag/config_dir.hpp"

namespace tamboa {
namespace {

// Compared after trimming and lower-casing, so entries must be lower case: " Allow-When-Closed "
// matches the third. Saving writes plain "allow" whichever spelling was read.
constexpr std::array<std::string_view, 3> allow_words = {"allow", "allow when closed",
                                                         "allow-when-closed"};

struct WhenClosedRow {
  config::WhenClosed value;
  std::string_view word;
};
// Words used for writing. Each has to read back as the same value through read_when_closed, or a
// save followed by a load would change the setting.
constexpr WhenClosedRow when_closed_words[] = {
    {config::WhenClosed::prompt, "prompt"},
    {config::WhenClosed::allow, "allow"},
};

std::string_view when_closed_word(config::WhenClosed value) {
  for (const auto& row : when_closed_words) {
    if (row.value == value) return row.word;
  }
  return "prompt";
}

// Requests are allowed only on an exact match with a listed word; a wrong type or a misspelling
// means prompt.
config::WhenClosed read_when_closed(const json_text::Json& value) {
  if (!value.is_string()) return config::WhenClosed::prompt;
  const std::string word =
      text::ascii_lower(text::trim(value.get_ref<const std::string&>()));
  const bool allow = std::find(allow_words.begin(), allow_words.end(), word) != allow_words.end();
  return allow ? config::WhenClosed::allow : config::WhenClosed::prompt;
}

std::vector<CommandAgent> read_auto_run(const json_text::Json& value) {
  std::vector<CommandAgent> agents;
  if (!value.is_array()) return agents;
  for (const auto& element : value) {
    if (!element.is_string()) continue;
    const CommandAgent agent = command::agent_from_alias(element.get_ref<const std::string&>());
    // Unknown names end here, which keeps `other` out of the list as AgentModes promises. The next
    // check drops repeats, so two aliases of one agent leave a single entry at the place of the
    // first.
    if (agent == CommandAgent::other) continue;
    if (std::find(agents.begin(), agents.end(), agent) != agents.end()) continue;
    agents.push_back(agent);
  }
  return agents;
}

}  // namespace

namespace command {

config::AgentModes migrate_agent_modes(std::string_view bytes) {
  // The parser would skip a byte order mark; a file that starts with one is
  // not JSON text and reads as the default like any other.
  if (bytes.starts_with("\xEF\xBB\xBF")) return {};
  const auto parsed = json_text::parse(bytes);
  if (!parsed || !parsed->is_object()) return {};
  config::AgentModes modes;
  // The two keys are read independently: a missing or bad one keeps its own default and does not
  // disturb the other.
  if (auto it = parsed->find("whenClosed"); it != parsed->end()) {
    modes.when_closed = read_when_closed(*it);
  }
  if (auto it = parsed->find("autoRun"); it != parsed->end()) modes.auto_run = read_auto_run(*it);
  return modes;
}

// Writes auto_run as it stands, without filtering or removing repeats, so the caller must already
// keep the rules of AgentModes.
std::string agent_modes_json(const config::AgentModes& modes) {
  json_text::Json agents = json_text::Json::array();
  for (CommandAgent agent : modes.auto_run) agents.push_back(std::string(agent_id(agent)));
  json_text::Json doc = json_text::Json::object();
  doc["autoRun"] = std::move(agents);
  doc["whenClosed"] = std::string(when_closed_word(modes.when_closed));
  return json_text::compact(doc);
}

}  // namespace command

namespace config {

AgentModes load_agent_modes(const std::filesystem::path& folder) {
  auto bytes = read_file(folder / agent_modes_file);
  if (!bytes) return {};
  return command::migrate_agent_modes(*bytes);
}

Status save_agent_modes(const std::filesystem::path& folder, const AgentModes& modes) {
  // The folder has to exist before the file can be written in it; a failure here returns early
  // with the system's code.
  if (auto ec = diag::create_private_dirs(folder)) {
    return Error{"cannot create " + folder.string(), ec};
  }
  return write_file(folder / agent_modes_file, command::agent_modes_json(modes));
}

}  // namespace config
}  // namespace tamboa
