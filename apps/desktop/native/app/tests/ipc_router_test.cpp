/*
 * Checks that page messages reach the right command and come back as the right reply. A first
 * group compares the router's table with a hand-written list of names, run modes and argument
 * keys. The rest post JSON from a named fake window, pump the main loop until a reply is recorded,
 * and compare its ok flag and raw JSON text. Two tests skip the pages and hand calls straight to
 * dispatch with small tables of their own, to pin the order of answers and of arrival. Handlers
 * copy the app handle, so a test that changes a handle field must install them again before
 * calling.
 */
#include "desktop/native/app/app_tasks.hpp"
#include "desktop/native/dorvel/dorvel_state.hpp"
#include "desktop/native/app/ipc/router.hpp"
#include "desktop/native/app/ipc/shell_commands.hpp"
#include "desktop/native/app/tests/app_fixture.hpp"
#include "desktop/native/dorvel/click_through.hpp"
#include "desktop/native/sound/cue_player.hpp"
#include "desktop/native/jump/jump_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace tamboa::ipc {
namespace {

using enum ArgKind;
using enum RunMode;

// One expected row. The unqualified mode and kind names in the list below come from the two using
// enum lines above.
struct ListedCommand {
  std::string_view name;
  RunMode mode;
  // Order counts here: the table test compares keys position by position, so swapping two keys
  // fails even when both are present.
  ArgList args;
};

// Every command of the program: name, where it runs, and the argument keys
// in reading order. Rows of the router's table must match theirs.
const std::vector<ListedCommand> listed_commands{
    {"agent_capabilities", main, {}},
    {"agents_overview", task, {}},
    {"always_allowed_clear", task, {}},
    {"always_allowed_list", task, {}},
    {"always_allowed_remove", task, {{"id", text}}},
    {"answer_question", task, {{"id", text}, {"text", text}, {"answers", record}}},
    {"app_relaunch", main, {}},
    {"bond_notice", main, {{"text", text}}},
    {"bond_plan", main, {{"ask", record}}},
    {"bridge_notice", task, {}},
    {"card_numbers", task, {{"period", text}, {"pet", text}, {"look", text}, {"offsetSecs", number}, {"lang", optional_text}}},
    {"claude_apply", task, {{"diffHash", text}}},
    {"claude_preview", task, {}},
    {"cloud_plugin_reveal", task, {}},
    {"connect_catalog", task, {}},
    {"current_cards", task, {}},
    {"current_sessions", task, {}},
    {"decide", task, {{"id", text}, {"choice", text}, {"message", optional_text}}},
    {"desk_drag", main, {}},
    {"detected_agents", task, {}},
    {"dismiss_connect", main, {}},
    {"display_screens", main, {}},
    {"dorvel_heartbeat", task, {}},
    {"dorvel_log", main, {{"line", text}}},
    {"dorvel_page_stopped", task, {}},
    {"dorvel_ready", task, {}},
    {"feed_link", task, {}},
    {"feedback_send", task, {{"kind", text}, {"text", text}, {"replyOk", boolean}, {"lang", text}}},
    {"hide_dorvel_for_hour", task, {}},
    {"jump_to_session", task, {{"agent", text}, {"title", text}, {"project", text}, {"sessionId", optional_text}}},
    {"mark_card_painted", main, {{"id", text}, {"choices", record}}},
    {"onboard_finish", task, {}},
    {"onboard_step", main, {}},
    {"onboard_try_card", task, {{"species", text}, {"name", text}}},
    {"open_card", task, {}},
    {"open_card_post", task, {{"url", text}}},
    {"open_logs_folder", task, {}},
    {"open_settings", main, {}},
    {"open_url", task, {{"url", text}}},
    {"page_ready", task, {{"page", text}}},
    {"pet_choose", task, {{"species", text}, {"name", text}}},
    {"pet_equip", task, {{"slot", text}, {"itemId", text}}},
    {"pet_note_share", main, {{"via", text}}},
    {"pet_opened", task, {}},
    {"pet_screen", task, {}},
    {"pet_stats", task, {}},
    {"pet_unlock", task, {{"id", text}, {"enabled", boolean}}},
    {"play_minimal", main, {{"name", text}, {"volume", optional_byte}, {"pack", optional_text}}},
    {"preview_marks", main, {}},
    {"preview_mode", main, {}},
    {"preview_roster", main, {}},
    {"preview_style", main, {}},
    {"profile_apply", task, {{"agent", text}, {"diffHash", text}}},
    {"profile_preview", task, {{"agent", text}}},
    {"profile_restore", task, {{"agent", text}}},
    {"quit_app", main, {}},
    {"recommend_auto_run", task, {}},
    {"relay_set_enabled", task, {{"enabled", boolean}}},
    {"relay_status", task, {}},
    {"remove_agent_hooks", task, {}},
    {"reveal_dorvel", main, {}},
    {"save_card_png", task, {{"format", text}, {"pngBase64", text}}},
    {"save_settings", task, {{"whenClosed", record}, {"autoRun", record}, {"style", text}, {"mode", record}, {"safety", record}, {"agentModes", record}, {"finish", record}, {"marks", record}, {"displayMode", record}, {"displayId", record}, {"dorvel", record}, {"alerts", record}, {"general", record}, {"agentModeMap", record}}},
    {"screen_shared", task, {}},
    {"selftest_agents", task, {}},
    {"selftest_begin", task, {{"agent", text}}},
    {"selftest_finish", task, {}},
    {"selftest_mark", task, {{"field", text}, {"value", boolean}}},
    {"selftest_pause", task, {}},
    {"selftest_poll", task, {}},
    {"selftest_report", task, {}},
    {"selftest_restore", task, {}},
    {"selftest_resume", task, {}},
    {"send_diagnostics", task, {{"include", boolean}, {"button", boolean}}},
    {"set_dorvel_bounds", task, {{"width", number}, {"height", number}, {"floating", boolean}}},
    {"set_dorvel_open", main, {{"open", boolean}}},
    {"set_dorvel_style", task, {{"style", text}}},
    {"set_dorvel_typing", main, {{"typing", boolean}}},
    {"set_hit_rects", main, {{"rects", record}, {"outline", optional_record}}},
    {"set_tray_language", main, {{"language", text}}},
    {"settings_section", main, {}},
    {"settings_view", task, {}},
    {"show_dorvel_again", task, {}},
    {"update_check", task, {}},
    {"update_install_now", task, {}},
    {"update_later", task, {}},
    {"update_previous_info", main, {}},
    {"update_rollback", main, {}},
    {"update_status", task, {}},
    {"update_take_announce", main, {}},
    {"usage_snapshot", task, {}},
    {"user_hook_apply", task, {{"agent", text}, {"diffHash", text}}},
    {"user_hook_preview", task, {{"agent", text}}},
    {"user_hook_restore", task, {{"agent", text}}},
};

// Linear search by exact name. The pointer refers into the constant list, so it stays valid, and
// nullptr means the name is not listed.
const ListedCommand* listed(std::string_view name) {
  for (const ListedCommand& c : listed_commands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Walks the router's table and looks each row up in the list, so a row added to the table without
// a list entry fails here.
TEST(CommandTable, EveryRowMatchesTheCommandList) {
  // Adding or removing a list entry has to change this number too, which keeps such an edit
  // deliberate.
  ASSERT_EQ(listed_commands.size(), 94u);
  const auto& table = program_routes();
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(repeated_name(table), std::nullopt);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Route& row = table[i];
    SCOPED_TRACE(std::string(row.name));
    if (i > 0) {
      // Strictly less catches both a wrong order and a duplicate. The comparison is by characters
      // with a prefix first, so open_card comes before open_card_post.
      EXPECT_LT(table[i - 1].name, row.name) << "names in order, each once";
    }
    const ListedCommand* want = listed(row.name);
    // This has to stop the test, because want is dereferenced right after it.
    ASSERT_NE(want, nullptr) << "not a command of the program";
    EXPECT_EQ(row.mode, want->mode);
    // Together with the next line this demands exactly one body per row: a main row has its main
    // body set and its task body empty, and a task row the reverse.
    EXPECT_EQ(row.mode == main, static_cast<bool>(row.main));
    EXPECT_EQ(row.mode == task, static_cast<bool>(row.task));
    // Equal sizes are asserted, not just expected, because the loop below indexes both lists with
    // the same k.
    ASSERT_EQ(row.args.size(), want->args.size());
    for (std::size_t k = 0; k < row.args.size(); ++k) {
      const ArgSpec& got = row.args.begin()[k];
      const ArgSpec& expected = want->args.begin()[k];
      EXPECT_EQ(got.key, expected.key);
      // Records and lists are read by their owners; every other kind is fixed.
      if (expected.kind != record) {
        EXPECT_EQ(got.kind, expected.kind) << got.key;
      }
    }
  }
  // The walk above starts from the table's rows and would not notice one that is absent, so these
  // five are looked up by name.
  for (std::string_view own : {"preview_mode", "preview_style", "reveal_dorvel", "set_dorvel_typing",
                               "dismiss_connect"}) {
    EXPECT_NE(find_route(own, table), nullptr) << own;
  }
}

// Two subsystems that both declare a name would leave one unreachable.
TEST(CommandTable, ARepeatedNameIsRefused) {
  // Works on a copy, so the extra row below does not reach the program's own table.
  std::vector<Route> routes = program_routes();
  EXPECT_EQ(repeated_name(routes), std::nullopt);
  // The second decide goes to the end, far from the first one, so the check has to find repeats
  // that are not neighbours.
  routes.push_back(Route{"decide", task, {}, {}, {}});
  EXPECT_EQ(repeated_name(routes), "command decide is declared twice");
}

// A reply reduced to what the tests compare. The value stays raw JSON text, so an expected string
// carries its own quotes, and the default value makes a call that got no answer differ from the
// expected replies.
struct Got {
  bool ok = false;
  std::string value_json = "(no reply)";
  bool operator==(const Got&) const = default;
};
// Lets a failed comparison print the reply in readable form, for example: error "Command preview
// not found".
std::ostream& operator<<(std::ostream& out, const Got& got) {
  return out << (got.ok ? "ok " : "error ") << got.value_json;
}

// Adds a blocking round trip to the app fixture: post, pump, and return the newest reply.
class Router : public app::app_test::AppFixture {
 protected:
  // A page's call from window `label`; the reply as the page gets it.
  Got call(const std::string& label, const std::string& message) {
    // Replies pile up over a test, so the count is taken before posting, and one more than that
    // marks the answer to this call.
    const std::size_t before = windows.replies().size();
    EXPECT_TRUE(page_posts(label, message));
    // When no reply arrives in time the default Got goes back, and the caller's comparison fails
    // showing "(no reply)".
    if (!pump_until([&] { return windows.replies().size() > before; })) return {};
    const auto reply = windows.replies().back();
    return {reply.ok, reply.value_json};
  }
};

// Builds the call text by joining strings, without escaping: cmd must be free of quotes and
// backslashes, and args must already be JSON. message(1, "preview_mode") gives
// {"id":1,"cmd":"preview_mode","args":{}}.
std::string message(std::uint64_t id, std::string_view cmd, std::string_view args = "{}") {
  return "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + std::string(cmd) + "\",\"args\":" + std::string(args) + "}";
}

TEST_F(Router, NamesMatchExactlyAndAnUnknownOneIsNotFound) {
  ::unsetenv("TAM_BOA_PREVIEW");
  EXPECT_EQ(call("dorvel", message(1, "preview_mode")), (Got{true, "\"\""}));
  // Near misses of real names: a capital, a space on either side, a shorter and a longer form. The
  // error repeats the name as sent, spaces included, so nothing is trimmed before the lookup.
  for (std::string_view name : {"Preview_mode", "preview_mode ", " preview_mode", "preview", "preview_modes", "jump_to_sessions"}) {
    EXPECT_EQ(call("dorvel", message(2, name)), (Got{false, "\"Command " + std::string(name) + " not found\""}))
        << name;
  }
}

// A mirror only shows: every command that would change something is
// refused there, whatever its page sends.
TEST_F(Router, AMirrorMayOnlyReadAndNeverDecide) {
  ::unsetenv("TAM_BOA_PREVIEW");
  shell::WindowRecord mirror;
  mirror.label = "dorvel-2";
  mirror.url = "tamboa://app/";
  // The calls below are posted from this window, so the test stops if it could not be made.
  ASSERT_FALSE(windows.create_window(mirror));
  // Main and task commands are mixed here. The arguments do not fit most of them,
  // set_dorvel_bounds has no width for instance, and the answer is still the mirror refusal, so
  // that check comes before arguments are read.
  for (const char* name : {"decide", "answer_question", "desk_drag", "set_dorvel_style", "set_dorvel_bounds",
                           "set_hit_rects", "quit_app", "save_settings", "dorvel_ready", "update_take_announce"}) {
    EXPECT_EQ(call("dorvel-2", message(1, name, R"({"id":"c1","choice":"allow"})")),
              (Got{false, "\"Command " + std::string(name) + " is not for a mirror window\""}))
        << name;
  }
  // Reading still works from a mirror, and an unknown name is reported as not found instead of as
  // refused.
  EXPECT_EQ(call("dorvel-2", message(2, "preview_mode")), (Got{true, "\"\""}));
  EXPECT_EQ(call("dorvel-2", message(3, "nothing_at_all")), (Got{false, "\"Command nothing_at_all not found\""}));
  // The rule goes by the window's label: the same command is open to the window called dorvel.
  EXPECT_TRUE(mirror_may_call("dorvel", "decide"));
}

// The sound command reaches the run's player; without one nothing plays.
TEST_F(Router, PlayMinimalPlaysOnTheRunsPlayer) {
  // The error text expected below is English, so the locale variables of the machine running the
  // test must not pick another language.
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
  // Atomic because the wave callback may run on a thread other than the one reading the count.
  std::atomic<int> played{0};
  sound::PlayerOptions options;
  // Stands in for real audio output: it counts the wave and returns nullopt, which reports no
  // failure.
  options.play_wave = [&played](std::span<const std::uint8_t>) -> platform::Failure {
    ++played;
    return std::nullopt;
  };
  options.log = [](std::string_view) {};
  sound::CuePlayer player(options);
  // Without a player the call still succeeds with null. A missing player is not an error for the
  // page.
  EXPECT_EQ(call("sounds", message(1, "play_minimal", R"({"name":"done","pack":"minimal"})")), (Got{true, "null"}));
  EXPECT_EQ(played.load(), 0) << "no player in this run";
  app->sound = &player;
  // The handlers keep a copy of the handle: again, now with the player.
  app::install_shell_handlers(*app);
  EXPECT_EQ(call("sounds", message(2, "play_minimal", R"({"name":"done","pack":"minimal"})")), (Got{true, "null"}));
  // An unknown sound is an error once a player exists, and it must not add to the count checked at
  // the end.
  EXPECT_EQ(call("sounds", message(3, "play_minimal", R"({"name":"chime"})")),
            (Got{false, "\"That sound isn't available.\""}));
  // The reply does not wait for the sound to end, so the count is read only after the player has
  // gone idle. Of the three calls just the second plays, hence 1.
  EXPECT_TRUE(tamboa::testing::eventually([&] { return player.playing() == 0; }));
  EXPECT_EQ(played.load(), 1);
}

TEST_F(Router, APreviewVariableIsTrimmedAndOnlyAsciiCapitalsAreLowered) {
  struct Case {
    const char* value;  // nullptr: unset
    std::string reply;
  };
  // Blanks are trimmed at both ends, including the three-byte ideographic space before plan.
  // Lowering touches A to Z alone, so the accented capital in front of TAT stays while TAT becomes
  // tat. Bytes that are not valid UTF-8 give the same empty string as an unset variable.
  const Case cases[] = {
      {" Alert ", "\"alert\""},
      {"  Alert ", "\"alert\""},
      {nullptr, "\"\""},
      {"\xc3\x89TAT", "\"\xc3\x89tat\""},
      {"\xe3\x80\x80plan\t\n", "\"plan\""},
      {"bad \xff byte", "\"\""},
  };
  for (const Case& c : cases) {
    // The variable changes while the app is already up, so the command has to read it at each call
    // and not keep a value from the start.
    if (c.value) ::setenv("TAM_BOA_PREVIEW", c.value, 1); else ::unsetenv("TAM_BOA_PREVIEW");
    EXPECT_EQ(call("dorvel", message(3, "preview_mode")), (Got{true, c.reply})) << (c.value ? c.value : "unset");
  }
  ::setenv("TAM_BOA_STYLE", "DESK", 1);
  EXPECT_EQ(call("settings", message(4, "preview_style")), (Got{true, "\"desk\""}));
  ::unsetenv("TAM_BOA_STYLE");
  ::unsetenv("TAM_BOA_PREVIEW");
}

TEST_F(Router, ArgumentsThatAreMissingOrOfAnotherTypeStopTheCall) {
  // Starts from a known false, so the check after the loop shows that none of the refused calls
  // got as far as the command's body.
  dorvel.record.typing.store(false);
  const std::string prefix = "\"invalid args `typing` for command `set_dorvel_typing`: ";
  struct Case {
    const char* args;
    std::string reason;
  };
  // Keys are case-sensitive, and neither the text true nor the number 1 is turned into a boolean.
  // An argument list in place of an object reads as a missing key. The backslashes are doubled
  // because the reason is compared inside a JSON string.
  const Case cases[] = {
      {"{}", "command set_dorvel_typing missing required key typing"},
      {"{\"Typing\":true}", "command set_dorvel_typing missing required key typing"},
      {"{\"typing\":\"true\"}", "invalid type: string \\\"true\\\", expected a boolean"},
      {"{\"typing\":1}", "invalid type: integer `1`, expected a boolean"},
      {"{\"typing\":null}", "invalid type: null, expected a boolean"},
      {"{\"typing\":[true]}", "invalid type: sequence, expected a boolean"},
      {"[true]", "command set_dorvel_typing missing required key typing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call("dorvel", message(5, "set_dorvel_typing", c.args)), (Got{false, prefix + c.reason + "\""}))
        << c.args;
  }
  EXPECT_FALSE(dorvel.record.typing.load());
  // A focus request could still be waiting on the main loop, so the loop is drained before the
  // screen's log is searched.
  loop.run_pending();
  const auto focus = screen.log();
  EXPECT_EQ(std::count(focus.begin(), focus.end(), "focus dorvel"), 0);
}

// A card that wants typing takes no keyboard by itself: the person gives it
// with a click into the page (or the summon), never the page's own call.
TEST_F(Router, TypingTakesNoKeyboardUntilThePersonGivesIt) {
  dorvel.record.typing.store(false);
  EXPECT_EQ(call("dorvel", message(6, "set_dorvel_typing", R"({"typing":true})")), (Got{true, "null"}));
  // The same call a second time: repeating it while typing is already on must not bring the focus
  // either.
  EXPECT_EQ(call("dorvel", message(7, "set_dorvel_typing", R"({"typing":true})")), (Got{true, "null"}));
  EXPECT_TRUE(dorvel.record.typing.load());
  loop.run_pending();
  const auto focus = screen.log();
  EXPECT_EQ(std::count(focus.begin(), focus.end(), "focus dorvel"), 0);
  EXPECT_FALSE(logged("accept_focus on dorvel"));

  // Both logs are emptied so the checks below speak of the call that ends typing and not of the
  // two before it.
  windows.clear_log();
  screen.clear_log();
  EXPECT_EQ(call("dorvel", message(8, "set_dorvel_typing", R"({"typing":false})")), (Got{true, "null"}));
  loop.run_pending();
  EXPECT_FALSE(dorvel.record.typing.load());
  const auto after = screen.log();
  EXPECT_EQ(std::count(after.begin(), after.end(), "focus dorvel"), 0);
  EXPECT_FALSE(logged("accept_focus on dorvel"));
}

TEST_F(Router, ThePlaceCommandsRunTheirOwnBodies) {
  // Sets the revealed flag by hand, in place of a real reveal, before the bounds are asked for.
  dorvel.record.revealed.store(true);
  EXPECT_EQ(call("dorvel", message(20, "set_dorvel_bounds", R"({"width":400,"height":120,"floating":false})")),
            (Got{true, "null"}));
  // The window is centred along the top edge of the 1920 wide screen: (1920 - 400) / 2 = 760.
  EXPECT_EQ(screen.server_rect("dorvel"), (shell::Rect{760, 0, 400, 120}));
  // The command records both what the page asked for and what is now in force, and here the two
  // agree.
  const dorvel::Bounds asked = dorvel.record.requested_bounds.get();
  const dorvel::Bounds now = dorvel.record.current_bounds.get();
  EXPECT_EQ((std::vector<double>{asked.width, asked.height, now.width, now.height}),
            (std::vector<double>{400, 120, 400, 120}));
  EXPECT_EQ(asked.floating, 0);

  // The reply is compared as text, so the order of the keys is part of the expectation: height,
  // id, label, primary, width.
  EXPECT_EQ(call("settings", message(21, "display_screens")), 
            (Got{true, R"([{"height":1080,"id":"1920x1080@0,0","label":"1920x1080@0,0 · 1920×1080","primary":true,)"
                       R"("width":1920}])"}));
  // rects is listed as a record, so the router does not fix its type. The text gets through to the
  // command, which answers with its own error.
  EXPECT_EQ(call("dorvel", message(22, "set_hit_rects", R"({"rects":"none"})")),
            (Got{false, "\"" + std::string(pointer::bad_rects_error) + "\""}));
  // height is a number in the table, so here the router itself refuses the text and names the key
  // and the type it expected.
  EXPECT_EQ(call("dorvel", message(23, "set_dorvel_bounds", R"({"width":400,"height":"120","floating":false})")),
            (Got{false, "\"invalid args `height` for command `set_dorvel_bounds`: invalid type: string \\\"120\\\", "
                        "expected f64\""}));
}

TEST_F(Router, DismissingConnectHidesItAndDropsItsShow) {
  windows.show("connect");
  // A show that is still pending could bring the window back after it was hidden, so dismissing
  // has to clear this mark as well.
  state.window_marks.set_show_pending("connect", true);
  EXPECT_EQ(call("connect", message(9, "dismiss_connect")), (Got{true, "null"}));
  EXPECT_FALSE(state.window_marks.is_show_pending("connect"));
  EXPECT_EQ(windows.is_visible("connect"), false);

  // With the window destroyed the command still answers null, so a late or repeated dismissal does
  // no harm. The call comes from another window because connect no longer has a page.
  windows.destroy_window("connect");
  EXPECT_EQ(call("dorvel", message(10, "dismiss_connect")), (Got{true, "null"}));
}

TEST_F(Router, ShellCommandsAreCheckedAgainstTheCallingWindowsGrants) {
  // The same command gives different answers by caller: connect may not minimize and settings may.
  // The log check shows that the refused call never reached the window.
  EXPECT_EQ(call("connect", message(11, "shell:window.minimize")),
            (Got{false, "\"Command shell:window.minimize not allowed by ACL\""}));
  EXPECT_EQ(call("connect", message(12, "shell:window.startDragging")),
            (Got{false, "\"Command shell:window.startDragging not allowed by ACL\""}));
  EXPECT_FALSE(logged("minimize connect"));
  EXPECT_EQ(call("settings", message(13, "shell:window.minimize")), (Got{true, "null"}));
  EXPECT_TRUE(logged("minimize settings"));
  EXPECT_EQ(call("connect", message(14, "shell:window.isMaximized")), (Got{true, "false"}));
  // A shell name that does not exist gets the same refusal as one that is not granted, not the not
  // found text of the program's commands.
  EXPECT_EQ(call("connect", message(15, "shell:window.bogus")),
            (Got{false, "\"Command shell:window.bogus not allowed by ACL\""}));

  // A Dorvel copy has the defaults; a label no grant names has nothing.
  EXPECT_TRUE(run_shell_command(*app, "dorvel-5", "shell:window.isMaximized", {}).ok);
  EXPECT_FALSE(run_shell_command(*app, "elsewhere", "shell:window.isMaximized", {}).ok);
  EXPECT_TRUE(run_shell_command(*app, "elsewhere", "preview_mode", {}).value.is_string());
}

// Closing settings from its page keeps the window and only hides it, so it still exists afterwards
// but is not visible.
TEST_F(Router, ASettingsCloseHidesTheWindow) {
  windows.show("settings");
  EXPECT_EQ(call("settings", message(16, "shell:window.close")), (Got{true, "null"}));
  EXPECT_TRUE(windows.exists("settings"));
  EXPECT_EQ(windows.is_visible("settings"), false);
}

TEST_F(Router, EventsGoToOneWindowOrToAll) {
  EXPECT_EQ(call("settings", message(17, "shell:event.emit", R"({"event":"lang","payload":{"code":"de"}})")),
            (Got{true, "null"}));
  auto events = windows.events();
  // One emit is recorded once for each window it goes to, six here, and all carry the same name
  // and payload.
  ASSERT_EQ(events.size(), 6u);
  for (const auto& e : events) {
    EXPECT_EQ(e.event, "lang");
    EXPECT_EQ(e.payload_json, R"({"code":"de"})");
  }
  EXPECT_EQ(call("settings", message(18, "shell:event.emitTo", R"({"target":"dorvel","event":"x"})")),
            (Got{true, "null"}));
  events = windows.events();
  // emitTo adds a single entry, 6 + 1 = 7, for the named target. The payload left out of the call
  // arrives as null.
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events.back().label, "dorvel");
  EXPECT_EQ(events.back().payload_json, "null");
}

TEST_F(Router, MessagesThatAreNoCallAreDropped) {
  // Empty text, broken JSON, an empty list, a missing or negative id, and a missing or non-text
  // cmd. Without a usable id there is nothing to address an answer to. These are posted directly
  // because the call helper would wait for a reply.
  for (const char* text : {"", "not json", "[]", R"({"cmd":"preview_mode"})", R"({"id":-1,"cmd":"preview_mode"})",
                           R"({"id":1})", R"({"id":1,"cmd":5})"}) {
    EXPECT_TRUE(windows.page_posts("dorvel", text));
  }
  loop.run_pending();
  EXPECT_TRUE(windows.replies().empty());
}

// A page's calls of one turn come as one list: each is answered as if it
// had come alone, in the list's order, and one that is no call is dropped
// without keeping the others from their answers.
TEST_F(Router, TheCallsOfOneListAreEachAnsweredInOrder) {
  ::unsetenv("TAM_BOA_PREVIEW");
  // Five entries, of which the object without an id and the bare 7 are no calls, so three answers
  // are due: 11, 12 and 13.
  const std::string list = "[" + message(11, "preview_mode") + R"(,{"cmd":"preview_mode"},7,)" +
                           message(12, "nothing_at_all") + "," + message(13, "preview_mode") + "]";
  EXPECT_TRUE(page_posts("dorvel", list));
  ASSERT_TRUE(pump_until([&] { return windows.replies().size() >= 3; }));
  // One more turn of the loop after the third reply, so that an unwanted fourth one would show up
  // in the count below.
  loop.run_pending();
  const auto replies = windows.replies();
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ((std::vector<std::uint64_t>{replies[0].id, replies[1].id, replies[2].id}), (std::vector<std::uint64_t>{11, 12, 13}));
  EXPECT_EQ((Got{replies[0].ok, replies[0].value_json}), (Got{true, "\"\""}));
  EXPECT_EQ((Got{replies[1].ok, replies[1].value_json}), (Got{false, "\"Command nothing_at_all not found\""}));
  EXPECT_EQ((Got{replies[2].ok, replies[2].value_json}), (Got{true, "\"\""}));
}

// Task commands for the order test: the slow one ends only once the fast
// one's answer is on its way to the page (queued for the main thread, or
// already there).
shell::FakeMainLoop* order_loop = nullptr;
// Route bodies here are plain functions with a fixed signature, so the test hands them its loop
// and shell through these two globals.
shell::FakeWindowShell* order_shell = nullptr;

// Looks in both places because an answer moves from the loop's queue to the shell's replies, and
// the slow body may look at either stage.
bool fast_answered() { return order_loop->queued() > 0 || !order_shell->replies().empty(); }

// Polls by suspending for a millisecond at a time, which leaves the executor free for the fast
// body. The limit of 5000 rounds ends the wait if the fast answer never comes, so the test fails
// instead of hanging.
runtime::Task<Answer> slow_body(app::AppHandle, Request) {
  for (int i = 0; i < 5000 && !fast_answered(); ++i) co_await app::sleep_for(std::chrono::milliseconds(1));
  co_return success("slow");
}

runtime::Task<Answer> fast_body(app::AppHandle, Request) { co_return success("fast"); }

const std::vector<Route> order_table{
    Route{"fast", task, {}, {}, &fast_body},
    Route{"slow", task, {}, {}, &slow_body},
};

TEST_F(Router, TaskCommandsAnswerInTheOrderTheyEnd) {
  // Must be set before the first dispatch, since the slow body reads both pointers as soon as it
  // runs.
  order_loop = &loop;
  order_shell = &windows;
  auto make = [&](std::string name, std::uint64_t id) {
    return Call{Request{std::move(name), nlohmann::json::object(), "dorvel"}, *app, Reply(&loop, &windows, "dorvel", id)};
  };
  EXPECT_TRUE(dispatch(make("slow", 1), order_table));
  EXPECT_TRUE(dispatch(make("fast", 2), order_table));
  // There is no row called medium, so dispatch returns false, and the two replies awaited next
  // belong to fast and slow.
  EXPECT_FALSE(dispatch(make("medium", 3), order_table));
  ASSERT_TRUE(pump_until([&] { return windows.replies().size() == 2; }));
  const auto replies = windows.replies();
  // Slow was sent first with id 1 but ends last, so id 2 leads. Answers follow the end of each
  // task, not the order of dispatch.
  EXPECT_EQ(replies[0].id, 2u);
  EXPECT_EQ(replies[0].value_json, "\"fast\"");
  EXPECT_EQ(replies[1].id, 1u);
  EXPECT_EQ(replies[1].value_json, "\"slow\"");
  // The loop and the shell belong to the fixture, so the globals are cleared before it goes away.
  order_loop = nullptr;
  order_shell = nullptr;
}

// Each call carries its place in the order the router received the pages'
// calls, whichever of their tasks starts first.
std::vector<std::pair<std::uint64_t, int>> arrivals_seen;  // arrival, the call's number
// Guards the list above, because several note tasks may append to it at the same moment.
std::mutex arrivals_mutex;

// Records the arrival number next to the call's own n. Nothing is awaited while the lock is held,
// so it is released on the thread that took it.
runtime::Task<Answer> note_arrival(app::AppHandle, Request request) {
  std::lock_guard held(arrivals_mutex);
  arrivals_seen.emplace_back(request.arrival, request.args["n"].get<int>());
  co_return success();
}

TEST_F(Router, EachCallCarriesItsPlaceInTheOrderItCame) {
  const std::vector<Route> table{Route{"note", task, {}, {}, &note_arrival}};
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(dispatch(Call{Request{"note", nlohmann::json{{"n", n}}, "dorvel"}, *app,
                              Reply(&loop, &windows, "dorvel", static_cast<std::uint64_t>(n))},
                         table));
  }
  ASSERT_TRUE(pump_until([&] { return windows.replies().size() == 3; }));
  std::vector<std::pair<std::uint64_t, int>> seen;
  {
    // Copies the list under the lock, so the sorting and checking below need none.
    std::lock_guard held(arrivals_mutex);
    seen = arrivals_seen;
  }
  // Tasks may have appended in any order. Pairs sort by their first part, so this puts them back
  // in order of arrival.
  std::sort(seen.begin(), seen.end());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[0].first, 0u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Arrival numbers are consecutive but need not start at 1: if the first is 5, the calls 1, 2
    // and 3 must carry 5, 6 and 7.
    EXPECT_EQ(seen[i].first, seen[0].first + i);
    EXPECT_EQ(seen[i].second, static_cast<int>(i) + 1);
  }
}

// The jump's row reaches its record through the router; its arguments are
// read first, and its answer is the jump's text.
TEST_F(Router, TheJumpAnswersItsTextAndFailsWithoutItsRecord) {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
  // The arguments are complete here, so the failure comes from the missing record alone.
  EXPECT_EQ(call("dorvel", message(1, "jump_to_session", R"({"agent":"Codex","title":"","project":""})")),
            (Got{false, "\"command jump_to_session failed: the window search is not made\""}));
  // One open window with id 9 whose title holds both the agent and the project, so the jump has
  // something to match.
  screen.top_windows().set_list(std::vector<shell::TopWindow>{{9, "codex - webshop", 1}});
  jump::Jumper jumper{screen.top_windows(), runtime.blocking_executor(), {}};
  jumper.options.config_dir = config;
  // Names the same program for whatever process is asked about, and the answer below shows it as
  // Konsole.
  jumper.options.exe_of = [](std::int64_t) { return std::string("konsole"); };
  app->jump = &jumper;
  // Handlers hold a copy of the handle, so the jumper set above is not seen until they are
  // installed again.
  install_shell_handlers(*app);
  EXPECT_EQ(call("dorvel", message(2, "jump_to_session", R"({"agent":"Codex","title":"","project":"webshop","sessionId":"s"})")),
            (Got{true, "\"Jumped to Konsole\""}));
  EXPECT_EQ(screen.top_windows().activated(), (std::vector<std::uint64_t>{9}));
  // The record is present now, so leaving out project shows the argument error by itself.
  EXPECT_EQ(call("dorvel", message(3, "jump_to_session", R"({"agent":"Codex","title":""})")),
            (Got{false, "\"invalid args `project` for command `jump_to_session`: command jump_to_session missing required key project\""}));
  // Finding no window is an ordinary answer with ok true, not an error.
  EXPECT_EQ(call("dorvel", message(4, "jump_to_session", R"({"agent":"Gemini CLI","title":"","project":"nothing"})")),
            (Got{true, "\"No window to jump to\""}));
  // The jumper is local to this test, so the pointer is cleared and the handlers are installed
  // again before it is destroyed.
  app->jump = nullptr;
  install_shell_handlers(*app);
}

}  // namespace
}  // namespace tamboa::ipc
