#include "desktop/native/onboard/setup_flag.hpp"

#include <nlohmann/json.hpp>

#include "bridge/diag/config_dir.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/settings/load.hpp"
#include "desktop/native/settings/locked_file.hpp"
#include "desktop/native/settings/settings_json.hpp"
#include "desktop/native/settings/ui_settings.hpp"
#include "desktop/native/settings/write.hpp"
#include "platform/json_text.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::onboard {
namespace {

constexpr std::size_t ui_json_limit = 4 * 1024 * 1024;

}  // namespace

bool setup_finished(const std::filesystem::path& config_folder) {
  const auto read = platform::read_regular_file((config_folder / settings::settings_file).string(), {ui_json_limit});
  if (read.error != 0) return false;
  const auto doc = json_text::parse(read.bytes);
  if (!doc || !doc->is_object()) return false;
  const auto it = doc->find("setupFinished");
  return it != doc->end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::string> onboard_finish_blocking() {
  if (auto failed = settings::write_ui_settings(settings::load_ui_settings())) return failed;
  const auto folder = diag::config_dir();
  if (!folder || diag::create_private_dirs(*folder)) return i18n::tr("err.setupSave");
  const std::string path = (*folder / settings::settings_file).string();
  // Under the settings' own lock, so a save running beside this one is
  // neither lost nor loses the flag.
  const auto result = settings::update_locked(path, [](const std::optional<std::string>& current) {
    settings::Document doc = settings::Document::object();
    if (current) {
      auto parsed = settings::parse_document(*current);
      // The save just before moved a damaged file aside; one damaged since
      // is moved aside too rather than overwritten.
      if (!parsed || !parsed->is_object()) return platform::StateChange::unreadable();
      doc = std::move(*parsed);
    }
    doc["setupFinished"] = true;
    return platform::StateChange::write(settings::pretty_json(doc) + "\n");
  });
  if (result != platform::StateResult::written) return i18n::tr("err.setupSave");
  return std::nullopt;
}

}  // namespace tamboa::onboard
