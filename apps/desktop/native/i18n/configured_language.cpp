/*
 * Reads one setting straight from the settings document and gives back the system word at the
 * first step that fails.
 */
#include "desktop/native/i18n/configured_language.hpp"

#include <nlohmann/json.hpp>

#include "platform/json_text.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/i18n/language.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::i18n {
namespace {

// Far above any settings document; a larger file is not one.
constexpr std::size_t ui_json_limit = 4 * 1024 * 1024;

}  // namespace

// The text is returned as stored, even when it names no known language; current_language passes it
// through normalize_language.
std::string configured_language() {
  const std::string fallback(system_word);
  const auto config = diag::config_dir();
  if (!config) return fallback;
  const platform::ReadBytes read =
      platform::read_regular_file((*config / "ui.json").string(), {.limit = ui_json_limit});
  if (read.error != 0) return fallback;

  const std::optional<json_text::Json> doc = json_text::parse(read.bytes);
  if (!doc || !doc->is_object()) return fallback;
  // A missing key gives the end iterator, which must not be read through, so each test for the end
  // comes before the type test.
  const auto general = doc->find("general");
  if (general == doc->end() || !general->is_object()) return fallback;
  const auto language = general->find("language");
  if (language == general->end() || !language->is_string()) return fallback;
  return language->get<std::string>();
}

}  // namespace tamboa::i18n
