#include "desktop/native/settings/load.hpp"

#include <nlohmann/json.hpp>

#include "bridge/config/agent_modes.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/settings/locked_file.hpp"
#include "desktop/native/settings/migrations.hpp"
#include "desktop/native/settings/normalize.hpp"
#include "desktop/native/settings/read_settings.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::settings {

namespace {

constexpr std::size_t read_limit = 16u << 20;

// The document as it is on disk; none when there is none to read.
std::optional<Document> read_document(const std::string& path) {
  const platform::ReadBytes read =
      platform::read_regular_file(path, {.limit = read_limit, .follow_link = true, .own_user_only = true});
  if (read.error != 0) return std::nullopt;
  return parse_document(read.bytes);
}

// The migrations again under the lock, on what the file holds by then, so a
// save in between is never undone. Gives the migrated document when the
// file still held one.
std::optional<Document> write_migrated(const std::string& path) {
  std::optional<Document> latest;
  update_locked(path, [&](const std::optional<std::string>& current) {
    if (!current) return platform::StateChange::leave();
    auto document = parse_document(*current);
    if (!document || !document->is_object()) return platform::StateChange::leave();
    const bool changed = apply_migrations(*document);
    latest = *document;
    if (!changed) return platform::StateChange::leave();
    return platform::StateChange::write(pretty_json(*document) + "\n");
  });
  return latest;
}

}  // namespace

UiSettings load_ui_settings() {
  UiSettings s;
  const auto folder = diag::config_dir();
  take_agent_modes(folder ? config::load_agent_modes(*folder) : config::AgentModes{}, s);
  if (folder) {
    const std::string path = (*folder / settings_file).string();
    if (auto document = read_document(path)) {
      if (apply_migrations(*document)) {
        // A failed rewrite is ignored: the load goes on with the migrated document.
        if (auto latest = write_migrated(path)) document = std::move(latest);
      }
      read_settings_document(*document, s);
    }
  }
  s = normalize_settings_json(std::move(s));
  for (std::string_view agent : mode_agents) s.agent_mode_map.try_emplace(std::string(agent), use_default);
  return s;
}

}  // namespace tamboa::settings
