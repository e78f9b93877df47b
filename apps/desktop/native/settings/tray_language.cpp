/*
 * Normalises the code, makes sure the config folder exists, then edits the document inside the
 * update_locked callback, so the keys that stay come from the same text the write replaces. Each
 * failure gives the same translated message, and nullopt means the file was written.
 */
#include "desktop/native/settings/tray_language.hpp"

#include "bridge/diag/config_dir.hpp"
#include "desktop/native/i18n/language.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/settings/locked_file.hpp"
#include "desktop/native/settings/settings_json.hpp"
#include "desktop/native/settings/ui_settings.hpp"

#include <nlohmann/json.hpp>

namespace tamboa::settings {

std::optional<std::string> store_language(std::string_view language) {
  const std::string code(i18n::normalize_language(language));
  const auto failed = [] { return i18n::tr("err.settingsSave"); };
  const auto folder = diag::config_dir();
  if (!folder || diag::create_private_dirs(*folder)) return failed();
  const auto result = update_locked((*folder / settings_file).string(), [&](const std::optional<std::string>& current) {
    Document document = Document::object();
    if (current) {
      auto parsed = parse_document(*current);
      if (parsed && parsed->is_object()) document = std::move(*parsed);
    }
    // Indexing adds a null when the key is missing, so the one check below covers a missing
    // "general" as well as one of the wrong type.
    auto& general = document["general"];
    if (!general.is_object()) general = Document::object();
    general["language"] = code;
    return platform::StateChange::write(pretty_json(document));
  });
  if (result != platform::StateResult::written) return failed();
  return std::nullopt;
}

}  // namespace tamboa::settings
