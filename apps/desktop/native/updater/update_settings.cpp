/*
 * Fills the settings record from values fixed at build time and derives from it whether updates
 * run, where the manifest is and which key applies. The key text is trimmed wherever it is used,
 * so stray spaces around it do no harm.
 */
#include "desktop/native/updater/update_settings.hpp"

#include "account/util/minisign.hpp"
#include "desktop/native/version/program_version.hpp"
#include "platform/text.hpp"

namespace tamboa::updater {

UpdateSettings built_in_settings() {
  UpdateSettings s;
  s.key_text = TAMBOA_UPDATE_KEY;
  s.channel = TAMBOA_RELEASE_CHANNEL;
  s.hosts.service = TAMBOA_UPDATE_HOST;
  s.hosts.mirror = TAMBOA_UPDATE_MIRROR_HOST;
  s.running_version = std::string(app::program_version);
  return s;
}

bool updates_enabled(const UpdateSettings& settings) { return !text::trim(settings.key_text).empty(); }

std::optional<std::string> endpoint_url(const UpdateSettings& settings) {
  if (!updates_enabled(settings)) return std::nullopt;
  // Only "production", after trimming, picks the service host; a blank or misspelt channel goes to
  // the mirror.
  const auto& host = text::trim(settings.channel) == "production" ? settings.hosts.service : settings.hosts.mirror;
  return "https://" + host + "/updates/latest.json";
}

std::optional<account::util::Ed25519Key> load_public_key(const UpdateSettings& settings) {
  return account::util::parse_minisign_key(text::trim(settings.key_text));
}

}  // namespace tamboa::updater
