// The save settings command on its own record: the arguments decoded, the
// steps in order, and where a failure stops it.
#include "desktop/native/settings/save_settings.hpp"

#include "config_file.hpp"
#include "desktop/native/settings/settings_host.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/run_task.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>

namespace tamboa::settings {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;

// Every key, as the settings page sends them.
json page_copy() {
  // Several values arrive in a form that is not stored as sent: autoRun mixes case, repeats codex
  // and names an agent nobody knows, displayId has spaces around it, and the language is in
  // capitals. The first save test pins what they turn into: ["codex","claude"], "LEFT" and "de".
  return json::parse(R"({
    "whenClosed": "allow", "autoRun": ["Codex", "claude", "codex", "nobody"], "style": "floating",
    "mode": "full", "safety": [false, true, true, true, false],
    "agentModes": ["Smart", "Full auto", "Ask every time", "Use default", "Smart"],
    "agentModeMap": {"grok": "Smart", "kilo": "Full auto", "amp": "Smart", "claude": "Ask every time"},
    "finish": [true, false, true, false], "marks": "logos", "displayMode": "screen", "displayId": " LEFT ",
    "dorvel": {"petLook": "retro"}, "alerts": {"volume": 80},
    "general": {"startWithWindows": false, "openAfterUpdate": false, "language": "DE", "crashReports": true,
                "checkUpdates": false}
  })");
}

// Each call starts from a freshly parsed copy, so an edit made for one row cannot reach another.
json edited(const std::function<void(json&)>& edit) {
  json args = page_copy();
  edit(args);
  return args;
}

// The decoded record, or the argument error.
std::string decoding(const json& args) {
  // Decoding has two stages. ipc::decode fills SaveArgs and hands back an error text when it
  // fails; decode_save_args then turns that into the record or an error of its own. Both errors
  // come back through the same string, so a row need not say which stage refuses it.
  SaveArgs decoded;
  if (auto error = ipc::decode(args, save_settings_name, decoded)) return *error;
  auto record = decode_save_args(decoded);
  return record ? "ok" : record.error();
}

// A missing or null agentModeMap is accepted, while a missing style or general is an error.
// Unknown members of general pass. Numbers out of range are refused here and not clamped: volume
// 300 is an error, whereas a stored volume of 150 is read back as 100 in the settings view test.
TEST(SaveSettingsArguments, WhatDecodesAndTheErrorThatNamesTheKey) {
  // It ends with an open backtick; each row goes on with the key and closes it.
  const std::string prefix = "invalid args `";
  const struct {
    const char* what;
    json args;
    std::string want;
  } rows[] = {
      {"the page's copy", page_copy(), "ok"},
      {"no agentModeMap", edited([](json& a) { a.erase("agentModeMap"); }), "ok"},
      {"a null agentModeMap", edited([](json& a) { a["agentModeMap"] = nullptr; }), "ok"},
      {"a dorvel of one member", edited([](json& a) { a["dorvel"] = {{"petLook", "retro"}}; }), "ok"},
      {"a general member unknown", edited([](json& a) { a["general"]["beta"] = true; }), "ok"},
      {"usageWarn without members", edited([](json& a) { a["alerts"]["usageWarn"] = json::object(); }), "ok"},
      {"a desk spot without left",
       edited([](json& a) { a["dorvel"]["deskSpots"] = json::parse(R"([{"id":"A","x":1,"y":2}])"); }), "ok"},
      {"volume 300", edited([](json& a) { a["alerts"]["volume"] = 300; }),
       prefix + "alerts` for command `save_settings`: a member of AlertPrefs has the wrong type or range"},
      {"volume 50.5", edited([](json& a) { a["alerts"]["volume"] = 50.5; }),
       prefix + "alerts` for command `save_settings`: a member of AlertPrefs has the wrong type or range"},
      {"a warning level of -1", edited([](json& a) { a["alerts"]["usageWarn"] = {{"at", {-1}}}; }),
       prefix + "alerts` for command `save_settings`: a member of AlertPrefs has the wrong type or range"},
      {"a text in safety", edited([](json& a) { a["safety"] = {true, "yes"}; }),
       prefix + "safety` for command `save_settings`: invalid type: string \"yes\", expected a boolean"},
      {"a number in finish", edited([](json& a) { a["finish"] = {true, 1}; }),
       prefix + "finish` for command `save_settings`: invalid type: integer `1`, expected a boolean"},
      {"no style", edited([](json& a) { a.erase("style"); }),
       prefix + "style` for command `save_settings`: command save_settings missing required key style"},
      {"no general", edited([](json& a) { a.erase("general"); }),
       prefix + "general` for command `save_settings`: command save_settings missing required key general"},
      {"a text for dorvel", edited([](json& a) { a["dorvel"] = "x"; }),
       prefix + "dorvel` for command `save_settings`: invalid type: string \"x\", expected struct DorvelPrefs"},
      {"a desk spot without y",
       edited([](json& a) { a["dorvel"]["deskSpots"] = json::parse(R"([{"id":"A","x":1}])"); }),
       prefix + "dorvel` for command `save_settings`: a member of DorvelPrefs has the wrong type or range"},
      {"checkUpdates as a text", edited([](json& a) { a["general"]["checkUpdates"] = "no"; }),
       prefix + "general` for command `save_settings`: a member of GeneralPrefs has the wrong type or range"},
      {"a number in the mode map", edited([](json& a) { a["agentModeMap"] = {{"grok", 5}}; }),
       prefix + "agentModeMap` for command `save_settings`: invalid type: map, expected a map of strings"},
      {"autoRun as a text", edited([](json& a) { a["autoRun"] = "codex"; }),
       prefix + "autoRun` for command `save_settings`: invalid type: string \"codex\", expected a sequence"},
  };
  for (const auto& row : rows) EXPECT_EQ(decoding(row.args), row.want) << row.what;
}

// What the seams were told, in order.
struct Told {
  // Guards calls: the seams are called from work handed to the runtime, while the test body reads
  // the list from its own thread.
  std::mutex mutex;
  std::vector<std::string> calls;
  void add(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  // Gives a copy made under the lock, so the caller can compare it without holding anything.
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

// Runs the command against a config folder of the test's own and a host whose seams only record.
// Each seam adds one line to told, which turns the order of the command's side effects into a
// plain comparison of vectors.
class SaveSettings : public testing::ConfigFile {
 protected:
  SaveSettings() : ConfigFile(settings_file) {}
  void SetUp() override {
    ConfigFile::SetUp();
    // Must be running before the first save, which gives its task to this runtime's executor and
    // needs the answer back.
    runtime.start();
    host.seams.rebuild_tray = [this] { told.add("tray"); };
    host.seams.store_display_mode = [this](const std::string& mode, const std::string& id) {
      told.add("display " + mode + " " + id);
    };
    // The payload is JSON text, so a string keeps its quotes in the record: dorvel-style
    // "floating".
    host.seams.emit_to_dorvel_windows = [this](std::string_view event, const std::string& payload) {
      told.add(std::string(event) + " " + payload);
    };
    host.seams.replace_dorvel_after_save = [this] { told.add("place"); };
    host.start_at_login.autostart_folder = home / "autostart";
    // A fixed path keeps the expected entry independent of where the test binary lies, and the
    // space in the folder name shows that Exec is quoted.
    host.start_at_login.program_path = [] { return std::optional<fs::path>("/opt/tam boa/tam-boa-desktop"); };
  }
  void TearDown() override {
    // The threads are stopped and joined before the base class undoes its own set-up, so no work
    // is still using the host or the folders by then.
    runtime.stop();
    runtime.join();
    ConfigFile::TearDown();
  }

  // Takes the arguments through the same decoding as the page's, then runs the command's task on
  // the runtime and returns its answer.
  ipc::Answer save(const json& args) {
    SaveArgs decoded;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot stand in
    // a function that returns an Answer.
    EXPECT_EQ(ipc::decode(args, save_settings_name, decoded), std::nullopt);
    return runtime_test::run_task(runtime.executor(), save_settings(host, std::move(decoded)));
  }
  fs::path approvals() const { return config / "approvals.json"; }
  fs::path entry() const { return home / "autostart" / "tam-boa-desktop.desktop"; }

  // Members are built in the order they are declared. The host takes the bridge and the blocking
  // executor in its constructor, so it has to stay below both.
  runtime::Runtime runtime{runtime::RuntimeOptions{2, 1}};
  runtime::Slot<std::optional<server::BridgeHandle>> bridge;
  SettingsHost host{bridge, runtime.blocking_executor()};
  Told told;
};

TEST_F(SaveSettings, StoresBothFilesThenTellsTheProgramInOrder) {
  put(R"({"setupFinished": true, "agentModes": {"windsurf": "Smart", "grok": "Full auto"}, "future": [1]})");
  const auto answer = save(page_copy());
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  // A successful save answers with JSON null; a failed one carries the reply text in the same
  // value.
  EXPECT_EQ(answer.value, nullptr);

  // "Codex" and "codex" fold into one entry at the place of the first, and "nobody" is dropped.
  // These two keys live in approvals.json, which is why whenClosed must be absent from the other
  // file below.
  EXPECT_EQ(read_bytes(approvals()), R"({"autoRun":["codex","claude"],"whenClosed":"allow"})");
  const Document saved = testing::doc(read_bytes(file));
  EXPECT_EQ(saved["setupFinished"], true);
  EXPECT_EQ(saved["future"], Document::parse("[1]"));
  EXPECT_FALSE(saved.contains("whenClosed"));
  EXPECT_EQ(saved["style"], "floating");
  EXPECT_EQ(saved["displayId"], "LEFT");
  // The five slots stand for claude, codex, cursor, gemini and copilot, in that order. Claude is
  // "Smart" from its slot although the map says "Ask every time". Grok takes the map's mode over
  // the old file's, windsurf is not in the map and keeps its old one, and amp gets no entry.
  EXPECT_EQ(saved["agentModes"],
            Document::parse(R"({"antigravity":"Use default","claude":"Smart","cline":"Use default",
              "codex":"Full auto","copilot":"Smart","cursor":"Ask every time","gemini":"Use default",
              "grok":"Smart","kilo":"Full auto","opencode":"Use default","windsurf":"Smart"})"));
  EXPECT_EQ(saved["general"], Document::parse(R"({"checkUpdates":false,"crashReports":true,"language":"de",
              "openAfterUpdate":false,"startWithWindows":false})"));
  EXPECT_EQ(saved["dorvel"]["petLook"], "retro");
  // The page sent only petLook, so the other members of dorvel are filled from the defaults.
  EXPECT_EQ(saved["dorvel"]["floatGap"], "medium");
  EXPECT_EQ(saved["alerts"]["volume"], 80);

  // The start at login step falls between "display" and "tray": when it fails, only the display
  // line has been recorded, as the last rows of the failure test show.
  EXPECT_EQ(told.all(), (std::vector<std::string>{"display screen LEFT", "tray", "dorvel-style \"floating\"",
                                                  "dorvel-marks \"logos\"", "dorvel-display \"screen\"", "place"}));
  EXPECT_FALSE(fs::exists(entry()));
}

// The same old modes for windsurf and grok survive a null map, but claude has a slot, so its "Full
// auto" from the file gives way.
TEST_F(SaveSettings, WithoutAMapTheOtherAgentsKeepTheirModes) {
  put(R"({"agentModes": {"windsurf": "Smart", "grok": "Full auto", "claude": "Full auto"}})");
  ASSERT_TRUE(save(edited([](json& a) { a["agentModeMap"] = nullptr; })).ok);
  const Document saved = testing::doc(read_bytes(file));
  EXPECT_EQ(saved["agentModes"]["windsurf"], "Smart");
  EXPECT_EQ(saved["agentModes"]["grok"], "Full auto");
  EXPECT_EQ(saved["agentModes"]["claude"], "Smart") << "the slot list wins";
}

TEST_F(SaveSettings, StartAtLoginWritesTheEntryAndOffRemovesIt) {
  ASSERT_TRUE(save(edited([](json& a) { a["general"]["startWithWindows"] = true; })).ok);
  EXPECT_EQ(read_bytes(entry()),
            "[Desktop Entry]\nType=Application\nName=Tam Boa\nComment=A desktop companion for AI coding agents\n"
            "Exec=\"/opt/tam boa/tam-boa-desktop\"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  // page_copy has startWithWindows false, so this save takes away the entry that the one before it
  // wrote.
  ASSERT_TRUE(save(page_copy()).ok);
  EXPECT_FALSE(fs::exists(entry()));
  // Off again with no entry there: nothing to remove, and no failure.
  EXPECT_TRUE(save(page_copy()).ok);
}

// The rows follow the order of the steps: approvals.json, ui.json, the stored display mode, then
// start at login. Each failure leaves the earlier steps done, with nothing rolled back, and the
// later ones never begun, so the two flags and the told list grow from row to row.
TEST_F(SaveSettings, AFailedStepEndsTheSaveAndKeepsWhatWasDone) {
  struct Row {
    const char* what;
    std::function<void()> arrange;
    json args;
    std::string reply;
    bool approvals_written;
    bool ui_written;
    std::vector<std::string> told;
  };
  // Writes are made to fail by putting a folder where a file belongs. That also works for root,
  // whom permission bits would not stop.
  const std::vector<Row> rows{
      {"approvals.json cannot be written",
       [this] { fs::create_directories(approvals()); }, page_copy(),
       "That could not be saved. Try again.", false, false, {}},
      {"ui.json cannot be written", [this] { fs::create_directories(config / "ui.json.lock"); }, page_copy(),
       "Settings could not be saved.", true, false, {}},
      {"the program's path is not found",
       [this] { host.start_at_login.program_path = [] { return std::optional<fs::path>(); }; },
       edited([](json& a) { a["general"] = {{"startWithWindows", true}, {"language", "en"}}; }),
       "The program's own path could not be found.", true, true, {"display screen LEFT"}},
      {"the autostart entry cannot be written",
       [this] {
         // The host is shared by all rows and the row before left it without a program path.
         // Unless it is set again, this row would end at that error and never reach the entry.
         host.start_at_login.program_path = [] { return std::optional<fs::path>("/usr/bin/tam-boa-desktop"); };
         fs::create_directories(entry());
       },
       edited([](json& a) { a["general"] = {{"startWithWindows", true}, {"language", "en"}}; }),
       "The autostart entry tam-boa-desktop.desktop could not be saved.", true, true, {"display screen LEFT"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Clears what the last row wrote along with the folders it put in the way; the config folder
    // is then made anew for arrange to work in.
    fs::remove_all(config);
    fs::remove_all(home / "autostart");
    fs::create_directories(config);
    told.calls.clear();
    row.arrange();
    const auto answer = save(row.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, row.reply);
    // Asks for a regular file and not for mere existence, since the first row has a folder of that
    // name in place.
    EXPECT_EQ(fs::is_regular_file(approvals()), row.approvals_written);
    EXPECT_EQ(fs::is_regular_file(file), row.ui_written);
    EXPECT_EQ(told.all(), row.told);
  }
}

}  // namespace
}  // namespace tamboa::settings
