/*
 * Exercises the saving half of the settings: a record is laid over the document already on disk,
 * printed in Python's pretty form and put in place of ui.json. Tests that need the disk go through
 * write_ui_settings and read the file back; those about merging or number forms call
 * merged_settings_document, pretty_json or float_text directly. Owned keys come from the record
 * and other top-level keys are carried over. The failure cases look at the returned text, the
 * bytes left behind and, for some, the log.
 */
#include "desktop/native/settings/write.hpp"

#include <cmath>
#include <thread>

#include "config_file.hpp"
#include "desktop/native/settings/load.hpp"
#include "desktop/native/settings/normalize.hpp"
#include "python_json.hpp"

namespace tamboa::settings {
namespace {

using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;
using testing::doc;
using testing::inode_of;
using Strings = std::vector<std::string>;

class SettingsWrite : public testing::ConfigFile {
 protected:
  SettingsWrite() : ConfigFile(settings_file) {}
  // Parses the file anew on each call, so it shows the latest save.
  Document saved() { return doc(read_bytes(file)); }
};

// Whole numbers keep a ".0" so that they read back as floating point. The exponent form begins at
// 1e16 and below 0.0001, with at least two exponent digits: 1e15 is written out in full, 1e-5
// becomes "1e-05".
TEST(FloatText, ShortestReprForm) {
  const std::pair<double, const char*> rows[] = {
      {120, "120.0"}, {0.1, "0.1"}, {-0.0, "-0.0"}, {1e-5, "1e-05"}, {1e16, "1e+16"},
      {1e15, "1000000000000000.0"}, {1.5e-7, "1.5e-07"}, {0.0001, "0.0001"}, {2.5e20, "2.5e+20"},
  };
  for (const auto& [value, want] : rows) EXPECT_EQ(float_text(value), want) << want;
}

TEST_F(SettingsWrite, BytesMatchPython) {
  // A saved file over a document with keys of every kind, beside documents
  // that exercise the writer on its own.
  put(R"({"setupFinished":true,"future":{"Zeta":[1,2.5,"é",{}],"alpha":null},"ä":[[]],"general":{"checkUpdates":0}})");
  // The record holds no value for checkUpdates, so the 0 in the file is carried into the saved
  // text.
  UiSettings saved_record;
  saved_record.dorvel.desk_spots = {{"HDMI-1", 1919.5, 1080, true}};
  ASSERT_EQ(write_ui_settings(saved_record), std::nullopt);
  UiSettings record;
  record.dorvel.float_x = 120;
  record.dorvel.desk_spots = {{"\\\\.\\DISPLAY1", -0.5, 1e-7, true}, {"日本", 1e16, 1e15, false}};
  // Each text is parsed and printed by both sides, and the two prints are compared. The keys test
  // sorting beyond ASCII, the integers reach both 64-bit limits, and the floats sit on either side
  // of the points where the exponent form begins.
  const std::vector<std::string> texts = {
      read_bytes(file),
      pretty_json(merged_settings_document(Document::object(), record)),
      R"({"b":1,"a":{"z":[],"y":{},"x":[1,[2,[]],{}]},"B":null,"":true,"a b":false,"é":"ü","ключ":"日本語 😀"})",
      R"({"esc":"q\" b\\ n\n r\r t\t b\b f\f \u0001 \u001f \u007f \u2028 /"})",
      R"([0,-0,1,-1,9223372036854775807,-9223372036854775808,18446744073709551615])",
      R"([0.0,-0.0,1.5,120.0,1e-7,0.0001,0.00001,1e15,1e16,123456789.123,-2.5e-300,1.7976931348623157e308,
          5e-324,0.1,0.30000000000000004,1E2,2.5e+20,1234567890123456789.0,100.0e-2])",
      R"({"setupFinished":true,"deep":{"a":{"b":{"c":[{"d":[]}]}}},"list":[[],[[]],{}]})",
      "{}",
      "[]",
      R"("plain")",
  };
  // All texts go through a single run of Python. If it cannot be found or exits with an error, the
  // test fails and is not skipped.
  const auto want = testing::python_pretty(texts);
  ASSERT_TRUE(want.has_value()) << "python3 could not be run";
  // Guards the indexing below, which takes the two lists to be of equal length.
  ASSERT_EQ(want->size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(pretty_json(doc(texts[i])), (*want)[i]) << texts[i];
  }
}

TEST_F(SettingsWrite, NoFileYetHoldsExactlyTheOwnedKeys) {
  ASSERT_EQ(write_ui_settings(UiSettings{}), std::nullopt);
  const Document d = saved();
  Strings keys;
  for (const auto& [key, value] : d.items()) keys.push_back(key);
  // Sorted here so that the check is about which keys exist, not about the order the document
  // holds them in.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (Strings{"agentModes", "alerts", "displayId", "displayMode", "dorvel", "finish",
                           "fullscreenDefault", "geminiSlotMigrated", "general", "marks", "mode", "safety",
                           "sampleModesMigrated", "style"}));
  // checkUpdates is written only once it has a value, unlike floatX, which is present as null.
  EXPECT_FALSE(d["general"].contains("checkUpdates"));
  EXPECT_EQ(d["dorvel"]["floatX"], nullptr);
  EXPECT_EQ(d["agentModes"].size(), 11u);
  const std::string bytes = read_bytes(file);
  // Python's dumps ends without a newline, and so must the file.
  EXPECT_NE(bytes.back(), '\n');
  EXPECT_EQ(tamboa::testing::mode_of(file), 0600u);
  ASSERT_EQ(write_ui_settings(UiSettings{}), std::nullopt);
  EXPECT_EQ(read_bytes(file), bytes);  // the same record twice gives the same bytes
}

// Ownership goes by top-level key. Keys the record does not own, here even whenClosed and autoRun,
// are carried over whole. Owned objects are replaced whole, so dorvel.old, general.beta and
// alerts.x vanish and floatGap falls back from "far" to the record's "medium". The one member kept
// inside an owned object is checkUpdates, because this record has no value for it.
TEST_F(SettingsWrite, KeysItDoesNotOwnSurvive) {
  put(R"({"setupFinished":true,"whenClosed":"allow","autoRun":["codex"],"future":{"a":[1,2.5,"é"]},
          "style":"desk","dorvel":{"floatGap":"far","old":1},"general":{"checkUpdates":false,"beta":true},
          "alerts":{"x":1},"fullscreenDefault":2,"geminiSlotMigrated":true})");
  UiSettings record;
  record.style = "floating";
  ASSERT_EQ(write_ui_settings(record), std::nullopt);
  Document d = saved();
  EXPECT_EQ(d["setupFinished"], true);
  EXPECT_EQ(d["whenClosed"], "allow");
  EXPECT_EQ(d["autoRun"], doc(R"(["codex"])"));
  EXPECT_EQ(d["future"], doc(R"({"a":[1,2.5,"é"]})"));
  EXPECT_EQ(d["style"], "floating");
  EXPECT_EQ(d["dorvel"]["floatGap"], "medium");
  EXPECT_FALSE(d["dorvel"].contains("old"));
  EXPECT_EQ(d["general"]["checkUpdates"], false);
  EXPECT_FALSE(d["general"].contains("beta"));
  EXPECT_FALSE(d["alerts"].contains("x"));
}

TEST_F(SettingsWrite, CheckUpdatesIsReadWrittenAndKept) {
  put(R"({"general":{"checkUpdates":"maybe"}})");
  ASSERT_EQ(write_ui_settings(UiSettings{}), std::nullopt);
  EXPECT_EQ(saved()["general"]["checkUpdates"], "maybe");  // no boolean: carried as it is
  // Loading and setting a boolean makes the record's value win over "maybe". From then on it is
  // read back as false and survives a save that changes something else.
  UiSettings record = load_ui_settings();
  record.general.check_updates = false;
  ASSERT_EQ(write_ui_settings(record), std::nullopt);
  EXPECT_EQ(saved()["general"]["checkUpdates"], false);
  UiSettings again = load_ui_settings();
  EXPECT_EQ(again.general.check_updates, false);
  again.style = "desk";
  ASSERT_EQ(write_ui_settings(again), std::nullopt);
  EXPECT_EQ(saved()["general"]["checkUpdates"], false);
}

// Modes are merged in three layers: the old document, then the record's map, then the slot list,
// which has the last word for its five agents. Unknown agents and unknown modes are dropped on the
// way.
TEST_F(SettingsWrite, AgentModeMerge) {
  struct Row {
    const char* name;
    const char* old_modes;
    std::map<std::string, std::string> map;
    Strings slots;
    std::map<std::string, std::string> want;  // agents not named: "Use default"
  };
  // In an old array the position names the agent: the sixth entry is grok's and the eighth
  // antigravity's, and null gives the default. A slot list that is too short still rules all five
  // slots: with only {"Smart"}, gemini loses its old "Full auto" and codex the map's, and both end
  // at "Use default". Old keys must match exactly, so "Grok" and the mode "smart" count for
  // nothing.
  const Row rows[] = {
      {"short old array", R"(["Smart","Full auto"])", {},
       {"Ask every time", "Smart", "Use default", "Use default", "Use default"},
       {{"claude", "Ask every time"}, {"codex", "Smart"}}},
      {"old array beyond the slots", R"(["a","b","c","d","e","Smart",null,"Full auto"])", {},
       {"Smart", "Smart", "Smart", "Smart", "Smart"},
       {{"claude", "Smart"}, {"codex", "Smart"}, {"cursor", "Smart"}, {"gemini", "Smart"}, {"copilot", "Smart"},
        {"grok", "Smart"}, {"antigravity", "Full auto"}}},
      {"short record list", R"({"claude":"Smart","gemini":"Full auto","cline":"Smart"})",
       {{"codex", "Full auto"}}, {"Smart"},
       {{"claude", "Smart"}, {"cline", "Smart"}}},
      {"odd old keys", R"({"Grok":"Smart","grok":"smart","amp":"Smart","kilo":"Full auto"})", {},
       Strings(5, "Use default"), {{"kilo", "Full auto"}}},
      {"map over old, slots over map", R"({"grok":"Smart","kilo":"Smart"})",
       {{"grok", "Full auto"}, {"claude", "Full auto"}, {"amp", "Smart"}, {"opencode", "nonsense"}},
       {"Ask every time", "Use default", "Use default", "Use default", "Use default"},
       {{"grok", "Full auto"}, {"kilo", "Smart"}, {"claude", "Ask every time"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UiSettings record;
    record.agent_mode_map = row.map;
    record.agent_modes = row.slots;
    const Document old = doc(std::string(R"({"agentModes":)") + row.old_modes + "}");
    const Document modes = merged_settings_document(old, record)["agentModes"];
    // The loop below asks only about known agents; the count is what shows that none such as amp
    // was added.
    ASSERT_EQ(modes.size(), 11u);
    for (std::string_view agent : mode_agents) {
      auto it = row.want.find(std::string(agent));
      EXPECT_EQ(modes[std::string(agent)], it == row.want.end() ? "Use default" : it->second) << agent;
    }
  }
}

// JSON has no form for NaN or infinity, so both become null. Lists go out as the record holds
// them: two safety values are not padded to five, and the warning levels are not sorted.
TEST_F(SettingsWrite, ValueForms) {
  UiSettings record;
  record.dorvel.float_x = NAN;
  record.dorvel.desk_spots = {{"a", INFINITY, 2, true}, {"b", 3.25, 4, false}};
  record.alerts.volume = 42;
  record.alerts.usage_warn = {true, {95, 50}};
  record.safety = {false, true};
  const Document d = merged_settings_document(Document::object(), record);
  EXPECT_EQ(d["dorvel"]["floatX"], nullptr);
  EXPECT_EQ(d["dorvel"]["deskSpots"], doc(R"([{"id":"a","x":null,"y":2.0,"left":true},{"id":"b","x":3.25,"y":4.0,"left":false}])"));
  EXPECT_TRUE(d["alerts"]["volume"].is_number_integer());
  EXPECT_EQ(d["alerts"]["usageWarn"], doc(R"({"on":true,"at":[95,50]})"));
  EXPECT_EQ(d["safety"], doc("[false,true]"));
  // A parsed 2 and 2.0 compare as equal, so only the printed text can show that the coordinate
  // stays floating point.
  const std::string text = pretty_json(d);
  EXPECT_NE(text.find(R"("y": 2.0)"), std::string::npos);
}

// The markers get their final values whatever stood there before, be it a text, an older number or
// false.
TEST_F(SettingsWrite, MarkersAreStamped) {
  put(R"({"sampleModesMigrated":"yes","fullscreenDefault":1,"geminiSlotMigrated":false})");
  ASSERT_EQ(write_ui_settings(UiSettings{}), std::nullopt);
  const Document d = saved();
  EXPECT_EQ(d["sampleModesMigrated"], true);
  EXPECT_EQ(d["geminiSlotMigrated"], true);
  // The comparison with 2 would also accept 2.0, so the integer form is checked on its own.
  EXPECT_TRUE(d["fullscreenDefault"].is_number_integer());
  EXPECT_EQ(d["fullscreenDefault"], 2);
}

TEST_F(SettingsWrite, FreshInstallSaveLoadSaveRunsNoMigration) {
  UiSettings first;
  first.dorvel.hide_fullscreen = true;
  first.agent_modes = {"Smart", "Smart", "Full auto", "Full auto", "Smart"};
  ASSERT_EQ(write_ui_settings(normalize_settings_json(first)), std::nullopt);
  const std::string bytes = read_bytes(file);
  // Equal bytes would not reveal a file that was replaced by an identical one; a changed inode
  // would.
  const ino_t inode = inode_of(file);

  const UiSettings loaded = load_ui_settings();
  EXPECT_EQ(inode_of(file), inode);  // no migration rewrote the file
  EXPECT_EQ(read_bytes(file), bytes);
  EXPECT_TRUE(loaded.dorvel.hide_fullscreen);
  EXPECT_EQ(loaded.agent_modes, (Strings{"Smart", "Smart", "Full auto", "Full auto", "Smart"}));

  // Saving the loaded record must give the first bytes again, which shows that loading neither
  // lost nor altered anything the save writes.
  ASSERT_EQ(write_ui_settings(loaded), std::nullopt);
  EXPECT_EQ(read_bytes(file), bytes);
  EXPECT_TRUE(load_ui_settings().dorvel.hide_fullscreen);
}

// Three kinds of unreadable file: broken JSON, valid JSON that is not an object, and an object
// behind a byte order mark. Each is moved aside whole and a new file is begun from the record, so
// the style is the default "attached" even where the damaged text had "desk".
TEST_F(SettingsWrite, DamagedFileIsMovedAsideAndLogged) {
  const std::string damaged = "{\"style\": \"desk\", oops";
  for (const std::string& bytes : {damaged, std::string("[1,2]"), std::string("\xEF\xBB\xBF{}")}) {
    put(bytes);
    ASSERT_EQ(write_ui_settings(UiSettings{}), std::nullopt);
    EXPECT_EQ(saved()["style"], "attached");
  }
  // Each move takes the next free name, so an earlier damaged file is never overwritten.
  EXPECT_EQ(read_bytes(config / "ui.json.bad"), damaged);
  EXPECT_EQ(read_bytes(config / "ui.json.bad.2"), "[1,2]");
  EXPECT_EQ(read_bytes(config / "ui.json.bad.3"), "\xEF\xBB\xBF{}");
  const std::string log = dorvel_log();
  const std::string from = "settings moved unreadable " + file.string() + " to " + file.string();
  // The newline belongs to the search: without it ".bad" would also be found in the lines for
  // ".bad.2" and ".bad.3".
  EXPECT_NE(log.find(from + ".bad\n"), std::string::npos) << log;
  EXPECT_NE(log.find(from + ".bad.3\n"), std::string::npos) << log;
}

TEST_F(SettingsWrite, ALinkedFileIsReadAndSavedThroughItsLink) {
  // The user's dotfiles link stays a link; the file it names gets the save.
  put(R"({"style":"desk","mine":1})");
  const std::filesystem::path dotfiles = home / "dotfiles";
  std::filesystem::create_directories(dotfiles);
  std::filesystem::rename(file, dotfiles / "tam-boa-ui.json");
  // The target is relative, so it is resolved from the folder that holds the link and not from the
  // working directory. The link's text must come out of the save unchanged.
  std::filesystem::create_symlink("../dotfiles/tam-boa-ui.json", file);
  UiSettings changed = load_ui_settings();
  EXPECT_EQ(changed.style, "desk") << "a linked file is read, not ignored";
  changed.style = "attached";
  ASSERT_EQ(write_ui_settings(changed), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_EQ(std::filesystem::read_symlink(file), "../dotfiles/tam-boa-ui.json");
  const Document written = doc(read_bytes(dotfiles / "tam-boa-ui.json"));
  EXPECT_EQ(written["style"], "attached");
  EXPECT_EQ(written["mine"], 1);
  std::vector<std::string> beside;
  for (const auto& entry : std::filesystem::directory_iterator(dotfiles))
    beside.push_back(entry.path().filename());
  EXPECT_EQ(beside, std::vector<std::string>{"tam-boa-ui.json"})
      << "no temporary file left beside the target";
  // A link to another user's file is refused with the reason, and stays.
  const std::filesystem::path other = home / "other-ui.json";
  write_bytes(other, "{}");
  // Giving a file to another user needs root, hence the assertion on the call itself.
  ASSERT_EQ(::chown(other.c_str(), 4242, 4242), 0) << "the tests run as root";
  std::filesystem::remove(file);
  std::filesystem::create_symlink(other, file);
  // The caller gets the general reply; the particular reason goes to the log, checked below.
  EXPECT_EQ(write_ui_settings(UiSettings{}), "Settings could not be saved.");
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_EQ(read_bytes(other), "{}");
  EXPECT_NE(dorvel_log().find("settings not saved " + file.string() + ": the file is a symbolic link to " +
                              other.string() + ", which belongs to another user, so it was left untouched\n"),
            std::string::npos)
      << dorvel_log();
}

TEST_F(SettingsWrite, FileThatCannotBeReadFailsTheSave) {
  if (::geteuid() == 0) return;  // root reads every file
  std::filesystem::remove(file);
  put(R"({"setupFinished":true})");
  ::chmod(file.c_str(), 0);
  // A file that cannot be read is not treated as a damaged one: the save fails and the content
  // stays. Writing over it would have lost setupFinished.
  EXPECT_EQ(write_ui_settings(UiSettings{}), "Settings could not be saved.");
  ::chmod(file.c_str(), 0600);
  EXPECT_EQ(read_bytes(file), R"({"setupFinished":true})");
}

// Two ways to have no folder: a plain file already holds its name, and then, with the folder
// variable unset, HOME is a relative path. Both give the same reply.
TEST_F(SettingsWrite, FolderThatCannotBeMadeFailsTheSave) {
  std::filesystem::create_directories(home);
  write_bytes(config, "a file where the folder belongs");
  EXPECT_EQ(write_ui_settings(UiSettings{}), "Settings could not be saved.");
  ::unsetenv("TAM_BOA_CONFIG_DIR");
  ::setenv("HOME", "relative", 1);
  EXPECT_EQ(write_ui_settings(UiSettings{}), "Settings could not be saved.");
}

// Each save reads, merges and replaces the file, so saves that overlap must neither mix their
// records nor lose the keys they do not own.
TEST_F(SettingsWrite, SixteenThreadsSavingAtOnceLeaveOneWholeSave) {
  put(R"({"setupFinished":true,"mine":{"keep":[1,2,3]}})");
  constexpr int threads = 16;
  std::vector<std::string> expected(threads);
  std::vector<UiSettings> records(threads);
  for (int i = 0; i < threads; ++i) {
    records[i].display_id = "display-" + std::to_string(i);
    records[i].dorvel.float_x = i * 10.5;
    records[i].alerts.volume = static_cast<std::uint8_t>(i);
    // Worked out from the starting file before any thread runs. This holds for whichever save
    // comes last, because each one replaces all owned keys and carries the others over, leaving no
    // trace of the saves before it.
    expected[i] = pretty_json(merged_settings_document(doc(read_bytes(file)), records[i]));
  }
  std::vector<std::optional<std::string>> results(threads);
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) {
    // i is captured by value since the loop goes on changing it. Each thread writes only its own
    // element of results, which was given its full size beforehand.
    pool.emplace_back([&, i] { results[i] = write_ui_settings(records[i]); });
  }
  for (auto& t : pool) t.join();
  for (int i = 0; i < threads; ++i) EXPECT_EQ(results[i], std::nullopt) << i;
  const std::string bytes = read_bytes(file);
  EXPECT_NE(std::find(expected.begin(), expected.end(), bytes), expected.end()) << bytes;
  EXPECT_EQ(saved()["mine"], doc(R"({"keep":[1,2,3]})"));
  // A save that met a half-written file would have moved it aside as damaged.
  EXPECT_FALSE(std::filesystem::exists(config / "ui.json.bad"));
  for (const auto& entry : std::filesystem::directory_iterator(config)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace tamboa::settings
