/*
 * Keeps one notice key and resolves it through the row table, first to a text key and then to the
 * translated text.
 */
#include "desktop/native/app/bridge_notice.hpp"

#include "desktop/native/i18n/translate.hpp"

namespace tamboa::app {
namespace {

const NoticeRow& row_of(NoticeKey key) { return notice_rows[static_cast<std::size_t>(key)]; }

}  // namespace

void raise_notice(StartupNotice& notice, NoticeKey key) {
  // With new_port (2) held, lock_settings (1) is dropped; in the other order new_port replaces it.
  if (notice.key && row_of(*notice.key).rank > row_of(key).rank) return;
  notice.key = key;
}

std::optional<std::string_view> notice_text_key(const StartupNotice& notice) {
  if (!notice.key) return std::nullopt;
  return row_of(*notice.key).text_key;
}

std::optional<std::string> notice_text(const StartupNotice& notice) {
  const auto key = notice_text_key(notice);
  if (!key) return std::nullopt;
  return i18n::tr(*key);
}

}  // namespace tamboa::app
