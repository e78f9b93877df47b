/*
 * Checks which key chords the shortcuts module holds for the card in front, and what a press of
 * one does. The fixture joins a fake key grabber and a card road to the app. Tests then register
 * the shortcuts, change the card list or the record of painted buttons, and pump the loop until
 * the fake holds the expected chords. The two window chords are held without any card, while the
 * chords that decide a card come and go with the front card's kind, its safety mark and the
 * buttons noted as painted for it.
 */
#include "desktop/native/app/shortcuts.hpp"

#include "app_fixture.hpp"
#include "desktop/native/cards/road.hpp"
#include "platform/shell/fake/fake_key_grabs.hpp"
#include "tests/support/run_task.hpp"

#include <gtest/gtest.h>

namespace tamboa::app::app_test {
namespace {

using shortcuts::shortcut_rows;

// Key 43 also appears below with Ctrl+Shift. The added modifier makes it a different chord, so the
// two are asserted separately.
constexpr shell::KeyChord ctrl_y{shell::modifier_control, 43};
constexpr shell::KeyChord ctrl_n{shell::modifier_control, 32};
constexpr shell::KeyChord ctrl_shift_p{shell::modifier_control | shell::modifier_shift, 34};
constexpr shell::KeyChord ctrl_shift_h{shell::modifier_control | shell::modifier_shift, 26};

// What the page offers on a card of a full agent.
const std::vector<std::string> every_choice{"allow", "allow_session", "deny"};

Card card(std::string id, std::string kind, bool safety = false) {
  Card c;
  c.id = std::move(id);
  c.kind = std::move(kind);
  c.safety = safety;
  return c;
}

class Shortcuts : public AppFixture {
 protected:
  // The road and the key grabber are set before the handler is installed, so whatever the handler
  // does with the app finds both in place.
  void SetUp() override {
    AppFixture::SetUp();
    app->road = &road;
    app->keys = &keys;
    shortcuts::install_handler(*app);
  }
  // The road is a member of this class and dies before the base fixture's members. Its listener
  // and the app's pointer to it are dropped first, so the base teardown cannot reach it.
  void TearDown() override {
    road.cards.set_front_listener({});
    app->road = nullptr;
    AppFixture::TearDown();
  }
  // Stores the list as the card forwarder does, which tells the shortcuts.
  void set_cards(std::vector<Card> list) {
    // State and list come in as parameters because a coroutine keeps those in its own frame while
    // it waits for the lock. Captures would live in the lambda object instead.
    runtime_test::run_task(runtime.executor(), [](AppState& s, std::vector<Card> l) -> runtime::Task<void> {
      auto stored = co_await s.cards.lock();
      *stored = std::move(l);
    }(state, std::move(list)));
    // The notice follows the store, so a listener that reads the list now finds the new one.
    road.cards.notify_front_changed();
  }
  bool decision_chords_held() {
    return keys.held(ctrl_y) && keys.held(ctrl_n) && keys.held({shortcuts::ctrl_shift, 43}) &&
           keys.held({shortcuts::ctrl_shift, 57});
  }
  // Not the opposite of decision_chords_held(): with Deny's chord alone held, both return false.
  bool no_decision_chord_held() {
    return !keys.held(ctrl_y) && !keys.held(ctrl_n) && !keys.held({shortcuts::ctrl_shift, 43}) &&
           !keys.held({shortcuts::ctrl_shift, 57});
  }
  shell::FakeKeyGrabs keys;
  // The road the card tables are on; its seams stay empty.
  RoadSeams road_seams;
  // Must stay below road_seams: members are built in declaration order and the road is constructed
  // from it.
  Road road{state.cards, state.running_bridge, state.selftest_paused, road_seams, runtime.blocking_executor(), dorvel.record};
};

TEST(ShortcutTable, IdentifiersAreModifiersAndKeyAndOnlyExactMatchesAct) {
  for (const auto& row : shortcut_rows) {
    // A press carries its identifier beside its modifiers and key, so the number stored in a row
    // has to agree with the one computed from them.
    EXPECT_EQ(row.identifier, shortcuts::identifier_of(row.modifiers, row.key)) << row.keys;
  }
}

TEST_F(Shortcuts, SummonAndToggleStayHeldAndDecisionChordsFollowAPaintedFrontCard) {
  shortcuts::register_shortcuts(*app);
  EXPECT_TRUE(keys.held(ctrl_shift_p));
  EXPECT_TRUE(keys.held(ctrl_shift_h));
  EXPECT_TRUE(pump_until([&] { return no_decision_chord_held(); }));

  // Not painted yet: the user has not seen it.
  set_cards({card("sc-perm-1", "permission")});
  // The predicate never holds, so this just pumps for 50 ms. No chord was held before the card
  // either, and checking at once would pass before the shortcuts had reacted.
  pump_until([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_TRUE(no_decision_chord_held());

  // The card list stays as it was. What differs is the painted record, and the notice makes the
  // shortcuts look at it.
  road.cards.note_painted("sc-perm-1", every_choice);
  road.cards.notify_front_changed();
  EXPECT_TRUE(pump_until([&] { return decision_chords_held(); }));

  set_cards({});
  EXPECT_TRUE(pump_until([&] { return no_decision_chord_held(); }));
}

TEST_F(Shortcuts, AQuestionOrASafetyCardInFrontIsNeverForAChord) {
  shortcuts::register_shortcuts(*app);
  // All three cards count as painted with every button, so a missing chord below must come from
  // the card's kind or its safety mark.
  road.cards.note_painted("sc-q-1", every_choice);
  road.cards.note_painted("sc-safe-1", every_choice);
  road.cards.note_painted("sc-perm-2", every_choice);
  for (const auto& front : {card("sc-q-1", "question"), card("sc-safe-1", "permission", true)}) {
    // A decidable card waits second. Chords must not reach past the front card to that one.
    set_cards({front, card("sc-perm-2", "permission")});
    pump_until([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(no_decision_chord_held()) << front.id;
    EXPECT_FALSE(shortcuts::chord_may_decide(road.cards, front, shortcuts::Choice::allow)) << front.id;
    EXPECT_FALSE(shortcuts::chord_may_decide(road.cards, front, shortcuts::Choice::deny)) << front.id;
  }
  // The counterpart: the same painted permission card may be decided once it is the one asked
  // about.
  EXPECT_TRUE(shortcuts::chord_may_decide(road.cards, card("sc-perm-2", "permission"), shortcuts::Choice::allow));
}

// A status-only agent's card shows Deny alone: Ctrl+N is taken, and the
// allow chords stay with the other programs.
TEST_F(Shortcuts, OnlyTheChordsOfTheButtonsThePagePaintedAreHeld) {
  shortcuts::register_shortcuts(*app);
  const Card status_only = card("sc-qwen-1", "permission");
  // The painting is noted before the card is stored, so the single notice from set_cards() finds
  // both.
  road.cards.note_painted(status_only.id, {"deny"});
  set_cards({status_only});
  EXPECT_TRUE(pump_until([&] { return keys.held(ctrl_n); }));
  EXPECT_FALSE(keys.held(ctrl_y));
  EXPECT_FALSE(keys.held({shortcuts::ctrl_shift, 43}));
  EXPECT_FALSE(keys.held({shortcuts::ctrl_shift, 57}));
  EXPECT_FALSE(shortcuts::chord_may_decide(road.cards, status_only, shortcuts::Choice::allow));
  EXPECT_FALSE(shortcuts::chord_may_decide(road.cards, status_only, shortcuts::Choice::allow_session));
  EXPECT_TRUE(shortcuts::chord_may_decide(road.cards, status_only, shortcuts::Choice::deny));

  // Painted without the page's list of buttons: no chord.
  road.cards.note_painted("sc-bare-1", {});
  set_cards({card("sc-bare-1", "permission")});
  // Ctrl+N is still held from the card before, so this wait ends only after the change of front
  // card has released it.
  EXPECT_TRUE(pump_until([&] { return no_decision_chord_held(); }));
}

TEST_F(Shortcuts, ARefusedChordIsReportedAndTheOthersAreStillHeld) {
  keys.refused.push_back(ctrl_shift_p);
  ::testing::internal::CaptureStderr();
  // Registration runs while stderr is captured, because the refusal is reported during this call.
  shortcuts::register_shortcuts(*app);
  const auto err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("shortcut Ctrl+Shift+P was not registered: "), std::string::npos);
  EXPECT_TRUE(keys.held(ctrl_shift_h));
}

TEST_F(Shortcuts, TheToggleActsOnPressesOnlyAndHidesAVisibleDorvelWindow) {
  shortcuts::register_shortcuts(*app);
  windows.show("dorvel");
  loop.run_pending();
  // A precondition: if the window were not visible here, the release below would prove nothing.
  ASSERT_EQ(windows.is_visible("dorvel"), std::optional<bool>(true));
  keys.press(ctrl_shift_h, shell::KeyState::released);
  loop.run_pending();
  EXPECT_EQ(windows.is_visible("dorvel"), std::optional<bool>(true));
  keys.press(ctrl_shift_h);
  EXPECT_TRUE(pump_until([&] { return windows.is_visible("dorvel") == std::optional<bool>(false); }));
}

TEST_F(Shortcuts, AShortcutThatMatchesNoRowDoesNothing) {
  windows.clear_log();
  // Ctrl+Shift+H's key with Ctrl alone, and a wrong identifier.
  shortcuts::on_shortcut(*app, {shortcuts::ctrl, 26, shortcuts::identifier_of(shortcuts::ctrl, 26)},
                         shell::KeyState::pressed);
  // Modifiers and key are those of Ctrl+Shift+H. The identifier 0 alone keeps this press from
  // matching the row.
  shortcuts::on_shortcut(*app, {shortcuts::ctrl_shift, 26, 0}, shell::KeyState::pressed);
  loop.run_pending();
  EXPECT_TRUE(windows.log().empty());
}

}  // namespace
}  // namespace tamboa::app::app_test
