/*
 * Turns system-wide key grabs into actions and decides which of them stay held. A press comes in
 * through install_handler, is matched to its row by on_shortcut, and either acts at once or spawns
 * decide_top_card. Separately, refresh_decision_chords numbers a look, follow_front_card reads the
 * front card, and only the newest look changes the grabs on the main thread. Both paths ask
 * chord_may_decide, so holding a chord and acting on it follow one rule.
 */
#include "desktop/native/app/shortcuts.hpp"

#include "bridge/diag/config_dir.hpp"
#include "desktop/native/app/app_tasks.hpp"
#include "desktop/native/app/dorvel_summon.hpp"
#include "desktop/native/cards/card_tables.hpp"
#include "desktop/native/cards/decide.hpp"
#include "desktop/native/cards/road.hpp"
#include "desktop/native/pet/pet_events.hpp"
#include "desktop/native/app_config/window_label.hpp"

#include <cstdio>
#include <optional>
#include <string>

namespace tamboa::shortcuts {

std::string_view choice_word(Choice choice) {
  switch (choice) {
    case Choice::allow: return "allow";
    case Choice::allow_session: return "allow_session";
    case Choice::deny: return "deny";
  }
  // Reached only by a value outside the enumeration, which then reads as a denial and not as an
  // approval.
  return "deny";
}

bool is_decision(Action action) {
  return action == Action::allow || action == Action::deny || action == Action::allow_session;
}

Shortcut shortcut_of(const shell::KeyChord& chord) {
  // For Ctrl+Y the modifiers are 8 and the key is 43, so the identifier is (8 << 16) | 43 =
  // 0x0008002B, the value in the first row.
  return {chord.modifiers, chord.key, identifier_of(chord.modifiers, chord.key)};
}

namespace {

const ShortcutRow* row_of(const Shortcut& s) {
  for (const auto& row : shortcut_rows) {
    if (row.identifier == s.identifier && row.modifiers == s.modifiers && row.key == s.key) return &row;
  }
  return nullptr;
}

shell::KeyChord chord_of(const ShortcutRow& row) { return {row.modifiers, row.key}; }

// None for the pet and window actions, so callers can use the result to filter rows.
std::optional<Choice> choice_of(Action action) {
  switch (action) {
    case Action::allow: return Choice::allow;
    case Action::allow_session: return Choice::allow_session;
    case Action::deny: return Choice::deny;
    default: return std::nullopt;
  }
}

void summon_pet(app::AppHandle& app) {
  // Without a configuration folder only the record is skipped; the sender still starts and the
  // window is still told.
  if (const auto folder = diag::config_dir()) pet_events::record(*folder, "shortcut");
  pet_events::start_sender();
  if (app.windows && app.windows->exists(app_config::window_label::dorvel))
    app.windows->emit(app_config::window_label::dorvel, "dorvel-summon", "null");
}

// Which decision chords the front card wants held, in table order.
using WantedChords = std::array<bool, shortcut_rows.size()>;

WantedChords wanted_for(const app::AppHandle& app, const std::optional<Card>& front) {
  WantedChords wanted{};
  // All false without a road, which makes set_decision_chords release every decision chord.
  if (app.road == nullptr) return wanted;
  for (std::size_t i = 0; i < shortcut_rows.size(); ++i) {
    const auto choice = choice_of(shortcut_rows[i].action);
    wanted[i] = front && choice && chord_may_decide(app.road->cards, *front, *choice);
  }
  return wanted;
}

void set_decision_chords(app::AppHandle& app, const WantedChords& wanted) {
  if (!app.keys) return;
  for (std::size_t i = 0; i < shortcut_rows.size(); ++i) {
    const auto& row = shortcut_rows[i];
    if (!is_decision(row.action)) continue;
    // A chord already held is not grabbed again, so repeated refreshes for the same card change
    // nothing.
    if (!wanted[i]) {
      app.keys->release(chord_of(row));
    } else if (!app.keys->held(chord_of(row))) {
      if (auto error = app.keys->grab(chord_of(row))) {
        std::fprintf(stderr, "shortcut %s was not registered: %s\n", std::string(row.keys).c_str(), error->c_str());
      }
    }
  }
}

runtime::Task<void> follow_front_card(app::AppHandle app, std::uint64_t look) {
  std::optional<Card> front;
  {
    // The lock covers just the copy and is dropped before the main thread is involved.
    auto cards = co_await app.state.cards.lock();
    if (!cards->empty()) front = cards->front();
  }
  const WantedChords wanted = wanted_for(app, front);
  app.loop.run_on_main([app, wanted, look]() mutable {
    // Looks can finish out of order: if look 4 arrives after look 5 was started, the numbers
    // differ and its outdated answer is dropped.
    if (look == app.state.front_card_looks.load()) set_decision_chords(app, wanted);
  });
}

}  // namespace

bool chord_may_decide(const cards::CardTables& painted, const Card& card, Choice choice) {
  return card.kind != "question" && !card.safety && painted.page_offers(card.id, choice_word(choice));
}

void on_shortcut(app::AppHandle& app, const Shortcut& shortcut, shell::KeyState state) {
  if (state == shell::KeyState::released) return;
  const auto* row = row_of(shortcut);
  if (!row) return;
  switch (row->action) {
    case Action::toggle_dorvel: windows::summon_dorvel(app); return;
    case Action::summon_pet: summon_pet(app); return;
    default: break;
  }
  // Spawned because deciding has to wait for the card list's lock, and the main thread must not.
  if (const auto choice = choice_of(row->action)) app::spawn_task(app, decide_top_card(app, *choice));
}

runtime::Task<void> decide_top_card(app::AppHandle app, Choice choice) {
  std::optional<Card> first;
  {
    auto cards = co_await app.state.cards.lock();
    if (!cards->empty()) first = cards->front();
  }
  // Checked again at the press, since the front card may have changed after the chord was grabbed.
  if (!first || app.road == nullptr || !chord_may_decide(app.road->cards, *first, choice)) co_return;
  if (!app.road->cards.shown_for(first->id, app.timings.chord_shown)) co_return;
  // The decision names the card by its id, so a list that changes meanwhile cannot redirect it to
  // another card.
  auto decided = cards::decide_body(*app.road, first->id, std::string(choice_word(choice)), std::nullopt);
  (void)co_await std::move(decided);
}

void install_handler(app::AppHandle& app) {
  if (!app.keys) return;
  app.keys->set_handler([app](const shell::KeyChord& chord, shell::KeyState state) mutable {
    on_shortcut(app, shortcut_of(chord), state);
  });
}

void register_shortcuts(app::AppHandle& app) {
  if (!app.keys) return;
  for (const auto& row : shortcut_rows) {
    if (is_decision(row.action)) continue;
    if (auto error = app.keys->grab(chord_of(row))) {
      std::fprintf(stderr, "shortcut %s was not registered: %s\n", std::string(row.keys).c_str(), error->c_str());
    }
  }
  // The listener is set before the first refresh, so a front card that changes in between still
  // causes a look.
  if (app.road) app.road->cards.set_front_listener([app]() mutable { refresh_decision_chords(app); });
  refresh_decision_chords(app);
}

// The number is taken here, before the task runs, so numbers follow the order of the calls.
void refresh_decision_chords(app::AppHandle& app) { app::spawn_task(app, follow_front_card(app, ++app.state.front_card_looks)); }

}  // namespace tamboa::shortcuts
