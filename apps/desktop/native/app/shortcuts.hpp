#pragma once
// The six system-wide shortcuts: answering the front card, calling up the
// pet, and showing or hiding the Dorvel window.
//
// A decision chord is held only while the front card is one a chord may
// decide (not a question, not on the safety list) and the page has painted
// it with that chord's button: held for longer it would be taken from every
// other program, and a chord meant for another program could approve a
// command the user never saw, or one the page offers no Allow for.
// Ctrl+Shift+P and Ctrl+Shift+H are held throughout.
#include "bridge/server/card.hpp"
#include "desktop/native/app/app_handle.hpp"
#include "desktop/native/cards/card_tables.hpp"
#include "platform/runtime/task.hpp"
#include "platform/shell/key_grabs.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tamboa::shortcuts {

enum class Choice { allow, allow_session, deny };
std::string_view choice_word(Choice choice);

enum class Action { allow, deny, allow_session, summon_pet, toggle_dorvel };

struct Shortcut {
  std::uint32_t modifiers = 0;
  std::uint8_t key = 0;
  std::uint32_t identifier = 0;
};

constexpr std::uint32_t identifier_of(std::uint32_t modifiers, std::uint8_t key) { return (modifiers << 16) | key; }

struct ShortcutRow {
  std::string_view keys;
  std::uint32_t modifiers;
  std::uint8_t key;
  std::uint32_t identifier;
  Action action;
};

inline constexpr std::uint32_t ctrl = shell::modifier_control;
inline constexpr std::uint32_t ctrl_shift = shell::modifier_control | shell::modifier_shift;

// In registration order.
inline constexpr std::array<ShortcutRow, 6> shortcut_rows{{
    {"Ctrl+Y", ctrl, 43, 0x0008002B, Action::allow},
    {"Ctrl+N", ctrl, 32, 0x00080020, Action::deny},
    {"Ctrl+Shift+Y", ctrl_shift, 43, 0x0208002B, Action::allow_session},
    {"Ctrl+Shift+P", ctrl_shift, 34, 0x02080022, Action::summon_pet},
    {"Ctrl+Shift+Enter", ctrl_shift, 57, 0x02080039, Action::allow},
    {"Ctrl+Shift+H", ctrl_shift, 26, 0x0208001A, Action::toggle_dorvel},
}};
static_assert(shortcut_rows[0].identifier == identifier_of(ctrl, 43));
static_assert(shortcut_rows[5].identifier == identifier_of(ctrl_shift, 26));

bool is_decision(Action action);

// The registered form of a grabbed chord.
Shortcut shortcut_of(const shell::KeyChord& chord);

// Main thread; presses only, and only of a shortcut equal to a row.
void on_shortcut(app::AppHandle& app, const Shortcut& shortcut, shell::KeyState state);

// A chord may decide the card with the choice: not a question, not on the
// safety list, and painted by the page with a button for that choice (a
// status-only agent's card has Deny alone).
bool chord_may_decide(const cards::CardTables& painted, const Card& card, Choice choice);

// Decides the first card of the list, when a chord may decide it and the
// page has shown it for the chord time (AppTimings::chord_shown) at least.
runtime::Task<void> decide_top_card(app::AppHandle app, Choice choice);

// Main thread: installs the handler on the key grabs. Every start, test
// mode included.
void install_handler(app::AppHandle& app);

// Main thread: holds Ctrl+Shift+P and Ctrl+Shift+H and lets the decision
// chords follow the front card. Refusals go to standard error.
void register_shortcuts(app::AppHandle& app);

// Any thread: holds or releases the decision chords for the front card.
void refresh_decision_chords(app::AppHandle& app);

}  // namespace tamboa::shortcuts
