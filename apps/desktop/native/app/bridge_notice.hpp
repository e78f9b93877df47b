#pragma once
// The one notice the bridge start-up hands to the connect page. It holds at
// most one text; of two notices the one that asks the user to act (connect
// the agents again) is kept over the one that only reports.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::app {

enum class NoticeKey : std::uint8_t { lock_settings, new_port };

struct NoticeRow {
  NoticeKey key;
  std::string_view text_key;  // the native text
  int rank;                   // the higher rank stays
};

inline constexpr std::array<NoticeRow, 2> notice_rows = {{
    {NoticeKey::lock_settings, "err.lockSettings", 1},
    {NoticeKey::new_port, "err.newPort", 2},
}};
// A key is the index of its row.
inline constexpr bool notice_rows_in_order = [] {
  for (std::size_t i = 0; i < notice_rows.size(); ++i) {
    if (static_cast<std::size_t>(notice_rows[i].key) != i) return false;
  }
  return true;
}();
static_assert(notice_rows_in_order);

struct StartupNotice {
  std::optional<NoticeKey> key;
};

// Sets the notice unless it already holds one of a higher rank.
void raise_notice(StartupNotice& notice, NoticeKey key);

// The native text key of the notice; none when it is empty.
std::optional<std::string_view> notice_text_key(const StartupNotice& notice);

// The notice's text in the current language; none when it is empty.
std::optional<std::string> notice_text(const StartupNotice& notice);

}  // namespace tamboa::app
