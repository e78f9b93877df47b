/*
 * Runs load_ui_settings against a real file in a temporary config folder and checks both the
 * returned settings and what is left on disk. A load parses the document, runs the migrations over
 * it, writes it back if they changed something, and then reads and normalizes the values. Markers
 * stored in the document keep a finished migration from running again, so a second load must leave
 * the file alone. The migrations and read_agent_mode_map are also called directly, on documents in
 * memory.
 */
#include "desktop/native/settings/load.hpp"

#include "config_file.hpp"
#include "desktop/native/settings/migrations.hpp"
#include "desktop/native/settings/read_settings.hpp"

namespace tamboa::settings {
namespace {

using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;
using testing::doc;
using testing::inode_of;
using Strings = std::vector<std::string>;

// Creates the folder but not the settings file, so a test that never calls put() sees a first
// start.
class SettingsLoad : public testing::ConfigFile {
 protected:
  SettingsLoad() : ConfigFile(settings_file) {}
  void SetUp() override {
    ConfigFile::SetUp();
    std::filesystem::create_directories(config);
  }
};

// With no settings file, the approval values come from approvals.json. "Claude-Code" and "claude"
// name the same agent, so three entries become two.
TEST_F(SettingsLoad, NoFileGivesDefaultsWithApprovalsAndCreatesNothing) {
  write_bytes(config / "approvals.json", R"({"whenClosed":"allow","autoRun":["Claude-Code","codex","claude"]})");
  const UiSettings s = load_ui_settings();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(s.when_closed, "allow");
  EXPECT_EQ(s.auto_run, (Strings{"claude", "codex"}));
  // Only the two approval fields are copied into a default object, so the comparison proves that
  // every other field kept its default.
  UiSettings want;
  want.when_closed = s.when_closed;
  want.auto_run = s.auto_run;
  EXPECT_EQ(s, want);
}

// Broken input must not be overwritten, or a user's damaged file would be lost for good. Several
// rows contain a readable "desk" after a byte order mark, before a missing brace or in front of a
// NUL, and still give "attached": no part of such a file is used. The length 17 is the 16
// characters of the object plus that NUL.
TEST_F(SettingsLoad, NothingThatIsNoObjectIsMigratedOrWritten) {
  for (const std::string& bytes : std::vector<std::string>{"[]", "42", "null", "", "{", "{} x", "\xEF\xBB\xBF{\"style\":\"desk\"}",
                                  "{\"style\":\"desk\"", std::string("{\"style\":\"desk\"}\0", 17)}) {
    put(bytes);
    // Equal bytes alone would not reveal a write that moves a new file into place; a changed inode
    // does.
    const ino_t before = inode_of(file);
    const UiSettings s = load_ui_settings();
    EXPECT_EQ(read_bytes(file), bytes);
    EXPECT_EQ(inode_of(file), before);
    EXPECT_EQ(s.style, "attached") << bytes;
    EXPECT_EQ(s.dorvel, DorvelPrefs{});
  }
  std::filesystem::remove(file);
  // A folder in the file's place gives the defaults too and must not be removed or replaced.
  std::filesystem::create_directory(file);
  EXPECT_EQ(load_ui_settings().style, "attached");
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(SettingsLoad, OldDocumentIsMigratedOnceAndWrittenSorted) {
  put(R"({"agentModes": ["Smart", "Smart", "Full auto", "Smart", "Smart"]})");
  const UiSettings s = load_ui_settings();
  // The slots are claude, codex, cursor, gemini and copilot. The sample migration turns the third
  // from "Full auto" into "Ask every time", the gemini one resets the fourth from "Smart", and the
  // other three keep their value.
  EXPECT_EQ(s.agent_modes, (Strings{"Smart", "Smart", "Ask every time", "Use default", "Smart"}));
  // On disk the list has become an object with an entry for each of the eleven agents. Keys are
  // sorted, so slot order is no longer visible. The comparison is on bytes, including the indent
  // of two and the final line break.
  const std::string want = R"({
  "agentModes": {
    "antigravity": "Use default",
    "claude": "Smart",
    "cline": "Use default",
    "codex": "Smart",
    "copilot": "Smart",
    "cursor": "Ask every time",
    "gemini": "Use default",
    "grok": "Use default",
    "kilo": "Use default",
    "opencode": "Use default",
    "windsurf": "Use default"
  },
  "dorvel": {
    "hideFullscreen": false
  },
  "fullscreenDefault": 2,
  "geminiSlotMigrated": true,
  "sampleModesMigrated": true
}
)";
  EXPECT_EQ(read_bytes(file), want);
  const ino_t before = inode_of(file);
  EXPECT_EQ(load_ui_settings(), s);
  EXPECT_EQ(read_bytes(file), want);
  EXPECT_EQ(inode_of(file), before);  // the second load wrote nothing
}

// Each migration edits the document in place and returns whether it changed something. M1 and M2
// are stopped by a marker of true, M4 by the integer 2; "yes" or 2.0 do not stop them. M1 sets its
// marker even when the list is missing or too short to have a third slot, so it will not touch a
// list added later. M3 has no marker: it turns a list into an object and fills an existing object
// with the missing agents.
TEST_F(SettingsLoad, MigrationsOneByOne) {
  struct Row {
    const char* name;
    const char* before;
    bool (*migrate)(Document&);
    bool changed;
    const char* after;
  };
  // The M3 list has twelve entries for eleven agents. Index 3 gives gemini "Full auto" and index
  // 10 gives opencode "Smart"; the twelfth is dropped, and "smart", 3 and the empty strings become
  // "Use default". An object is treated more gently: its odd value 5 and the unknown "amp" stay.
  const Row rows[] = {
      {"M1 runs without a list", R"({})", migrate_sample_modes, true, R"({"sampleModesMigrated":true})"},
      {"M1 marker", R"({"sampleModesMigrated":true,"agentModes":["a","b","Full auto"]})", migrate_sample_modes,
       false, R"({"sampleModesMigrated":true,"agentModes":["a","b","Full auto"]})"},
      {"M1 marker not boolean", R"({"sampleModesMigrated":"yes","agentModes":["a","b","Full auto"]})",
       migrate_sample_modes, true, R"({"sampleModesMigrated":true,"agentModes":["a","b","Ask every time"]})"},
      {"M1 short list", R"({"agentModes":["Full auto","Full auto"]})", migrate_sample_modes, true,
       R"({"agentModes":["Full auto","Full auto"],"sampleModesMigrated":true})"},
      {"M2 resets any gemini slot", R"({"agentModes":[1,2,3,{"x":1}]})", migrate_gemini_slot, true,
       R"({"agentModes":[1,2,3,"Use default"],"geminiSlotMigrated":true})"},
      {"M2 marker", R"({"geminiSlotMigrated":true,"agentModes":[1,2,3,4]})", migrate_gemini_slot, false,
       R"({"geminiSlotMigrated":true,"agentModes":[1,2,3,4]})"},
      {"M3 object keeps odd members", R"({"agentModes":{"claude":5,"amp":"Smart"}})", migrate_agent_mode_object, true,
       R"({"agentModes":{"claude":5,"amp":"Smart","codex":"Use default","cursor":"Use default","gemini":"Use default",
           "copilot":"Use default","grok":"Use default","windsurf":"Use default","antigravity":"Use default",
           "cline":"Use default","kilo":"Use default","opencode":"Use default"}})"},
      {"M3 long array", R"({"agentModes":["Smart","smart",3,"Full auto","","","","","","","Smart","Smart"]})",
       migrate_agent_mode_object, true,
       R"({"agentModes":{"claude":"Smart","codex":"Use default","cursor":"Use default","gemini":"Full auto",
           "copilot":"Use default","grok":"Use default","windsurf":"Use default","antigravity":"Use default",
           "cline":"Use default","kilo":"Use default","opencode":"Smart"}})"},
      {"M3 other value", R"({"agentModes":"Smart"})", migrate_agent_mode_object, false, R"({"agentModes":"Smart"})"},
      {"M4 2.0 is no marker", R"({"fullscreenDefault":2.0,"dorvel":{"hideFullscreen":true,"x":1}})",
       migrate_fullscreen_default, true, R"({"fullscreenDefault":2,"dorvel":{"hideFullscreen":false,"x":1}})"},
      {"M4 replaces a string", R"({"dorvel":"x","fullscreenDefault":1})", migrate_fullscreen_default, true,
       R"({"dorvel":{"hideFullscreen":false},"fullscreenDefault":2})"},
      {"M4 marker", R"({"fullscreenDefault":2,"dorvel":{"hideFullscreen":true}})", migrate_fullscreen_default, false,
       R"({"fullscreenDefault":2,"dorvel":{"hideFullscreen":true}})"},
  };
  for (const auto& row : rows) {
    Document d = doc(row.before);
    EXPECT_EQ(row.migrate(d), row.changed) << row.name;
    // The expected text is parsed as well, so its line breaks and spacing do not matter.
    EXPECT_EQ(d, doc(row.after)) << row.name;
  }
}

// The old marker 1 lets the reset run once: true becomes false and the marker becomes 2. From then
// on a true in the file is the user's own choice and has to survive every load.
TEST_F(SettingsLoad, FullscreenDefaultResetsOnceThenKeepsTheUsersChoice) {
  put(R"({"fullscreenDefault":1,"dorvel":{"hideFullscreen":true},"sampleModesMigrated":true,"geminiSlotMigrated":true})");
  EXPECT_FALSE(load_ui_settings().dorvel.hide_fullscreen);
  const Document after = doc(read_bytes(file));
  EXPECT_EQ(after["fullscreenDefault"], 2);
  // Editing a copy of the migrated document keeps its markers; without the 2 the next load would
  // reset the choice again.
  Document chosen = after;
  chosen["dorvel"]["hideFullscreen"] = true;
  put(pretty_json(chosen));
  EXPECT_TRUE(load_ui_settings().dorvel.hide_fullscreen);
  EXPECT_TRUE(load_ui_settings().dorvel.hide_fullscreen);
}

// Sections differ in how much one bad value costs. In alerts and dorvel it sends the whole section
// back to its defaults, while top-level members, mode entries and checkUpdates fail on their own.
// The rows pair the bad value with a good neighbour such as quietOn or floatGap to show which of
// the two applies.
TEST_F(SettingsLoad, ReadingRules) {
  struct Row {
    const char* name;
    const char* file;
    std::function<void(const UiSettings&)> check;
  };
  // The lambdas below hold this by reference, so it must live until the loop at the end is done.
  const AlertPrefs alert_defaults;
  const Row rows[] = {
      {"claude's odd value", R"({"agentModes":{"claude":5}})",
       [](const UiSettings& s) {
         EXPECT_EQ(s.agent_modes[0], "Use default");
         // The migration adds the ten missing agents, and claude comes back from its slot, so the
         // count is eleven despite the unusable 5.
         EXPECT_EQ(s.agent_mode_map.size(), 11u);
       }},
      {"volume above 100", R"({"alerts":{"volume":150,"quietOn":true}})",
       [](const UiSettings& s) {
         // 150 still fits a byte, so it is read and then limited to 100, and quietOn survives. 300
         // and -1 do not fit, and 50.5 and 5e1 are no integers in JSON; those rows lose the whole
         // section.
         EXPECT_EQ(s.alerts.volume, 100);
         EXPECT_TRUE(s.alerts.quiet_on);
       }},
      {"volume 300", R"({"alerts":{"volume":300,"quietOn":true}})",
       [&](const UiSettings& s) { EXPECT_EQ(s.alerts, alert_defaults); }},
      {"volume 50.5", R"({"alerts":{"volume":50.5,"quietOn":true}})",
       [&](const UiSettings& s) { EXPECT_EQ(s.alerts, alert_defaults); }},
      {"volume 5e1", R"({"alerts":{"volume":5e1,"quietOn":true}})",
       [&](const UiSettings& s) { EXPECT_EQ(s.alerts, alert_defaults); }},
      {"volume -1", R"({"alerts":{"volume":-1,"quietOn":true}})",
       [&](const UiSettings& s) { EXPECT_EQ(s.alerts, alert_defaults); }},
      {"warning levels only", R"({"alerts":{"usageWarn":{"at":[90]}}})",
       [](const UiSettings& s) {
         EXPECT_FALSE(s.alerts.usage_warn.on);
         // A missing "on" is no error: it stays false while the levels are taken.
         EXPECT_EQ(s.alerts.usage_warn.at, (std::vector<std::uint8_t>{90}));
       }},
      {"a level of 256", R"({"alerts":{"usageWarn":{"on":true,"at":[90,256]},"volume":10})",
       [&](const UiSettings& s) { EXPECT_EQ(s.alerts, alert_defaults); }},
      {"usageWarn a string", R"({"alerts":{"usageWarn":"on","volume":10}})",
       [&](const UiSettings& s) { EXPECT_EQ(s.alerts, alert_defaults); }},
      {"alerts by position", R"({"alerts":["minimal","off",true,20]})",
       [](const UiSettings& s) {
         // A list is read by position, here sound pack, needs sound, needs notify and volume.
         // Positions that are left out keep their defaults, but the eleven entries of the next row
         // are too many and void the section.
         EXPECT_EQ(s.alerts.sound_pack, "minimal");
         EXPECT_EQ(s.alerts.needs_sound, "off");
         EXPECT_TRUE(s.alerts.needs_notify);
         EXPECT_EQ(s.alerts.volume, 20);
         EXPECT_EQ(s.alerts.quiet_start, "23:00");
       }},
      {"alerts with surplus positions", R"({"alerts":["minimal","off",true,20,false,"1:00","2:00",true,true,[],1]})",
       [&](const UiSettings& s) { EXPECT_EQ(s.alerts, alert_defaults); }},
      {"desk spot without y", R"({"dorvel":{"floatGap":"far","deskSpots":[{"id":"a","x":1}]}})",
       [](const UiSettings& s) { EXPECT_EQ(s.dorvel, DorvelPrefs{}); }},
      {"desk spots in both forms", R"({"dorvel":{"floatGap":"far","floatX":120,"deskSpots":[{"id":"a","x":1,"y":2.5,"left":true},["b",3,4]]}})",
       [](const UiSettings& s) {
         // A spot may be an object or a list of id, x, y and left, where a missing left means
         // false. A missing y is not forgiven: the row before loses even its valid floatGap.
         EXPECT_EQ(s.dorvel.float_gap, "far");
         EXPECT_EQ(s.dorvel.float_x, 120.0);
         EXPECT_EQ(s.dorvel.desk_spots,
                   (std::vector<DeskSpotSaved>{{"a", 1, 2.5, true}, {"b", 3, 4, false}}));
       }},
      {"desk spot a number", R"({"dorvel":{"floatGap":"far","deskSpots":[5]}})",
       [](const UiSettings& s) { EXPECT_EQ(s.dorvel, DorvelPrefs{}); }},
      {"null where a text belongs", R"({"dorvel":{"floatGap":null,"petLook":"off"}})",
       [](const UiSettings& s) { EXPECT_EQ(s.dorvel.pet_look, "pet"); }},
      {"floatX null", R"({"dorvel":{"floatX":null,"petLook":"off"}})",
       [](const UiSettings& s) {
         // Null is a valid "not set" for floatX, so petLook is still read. In the row before, null
         // for a text voids the section and petLook stays "pet".
         EXPECT_FALSE(s.dorvel.float_x);
         EXPECT_EQ(s.dorvel.pet_look, "off");
       }},
      {"section a number", R"({"dorvel":7,"style":"floating"})",
       [](const UiSettings& s) {
         EXPECT_EQ(s.dorvel, DorvelPrefs{});
         EXPECT_EQ(s.style, "floating");
       }},
      {"safety skips what is no boolean", R"({"safety":[false,0,true]})",
       [](const UiSettings& s) { EXPECT_EQ(s.safety, (std::vector<bool>{false, true, true, false, false})); }},
      {"top-level members on their own", R"({"style":5,"mode":"full","marks":"logos","displayMode":["screen"]})",
       [](const UiSettings& s) {
         EXPECT_EQ(s.style, "attached");
         EXPECT_EQ(s.mode, "full");
         EXPECT_EQ(s.marks, "logos");
         EXPECT_EQ(s.display_mode, "primary");
       }},
      {"language in capitals, checkUpdates false", R"({"general":{"language":"DE","checkUpdates":false,"x":1}})",
       [](const UiSettings& s) {
         EXPECT_EQ(s.general.language, "de");
         // Comparing with false also demands that a value is present; EXPECT_FALSE on the optional
         // itself would pass when it is unset.
         EXPECT_EQ(s.general.check_updates, false);
       }},
      {"checkUpdates no boolean", R"({"general":{"crashReports":false,"checkUpdates":"no"}})",
       [](const UiSettings& s) {
         EXPECT_FALSE(s.general.crash_reports);
         EXPECT_FALSE(s.general.check_updates.has_value());
       }},
      {"sample marker as read", R"({"sampleModesMigrated":true})",
       [](const UiSettings& s) { EXPECT_TRUE(s.sample_modes_migrated); }},
      {"mode map from the object", R"({"agentModes":{"grok":"Full auto","Grok":"Smart","claude":"Smart"}})",
       [](const UiSettings& s) {
         EXPECT_EQ(s.agent_mode_map.at("grok"), "Full auto");
         // Agent keys match by exact case, so "Grok" neither adds an entry nor overrides "grok".
         EXPECT_EQ(s.agent_mode_map.count("Grok"), 0u);
         EXPECT_EQ(s.agent_modes[0], "Smart");
       }},
  };
  for (const auto& row : rows) {
    // The checks run inside lambdas, so without the trace a failure would not say which row it
    // belongs to.
    SCOPED_TRACE(row.name);
    put(row.file);
    row.check(load_ui_settings());
  }
}

// This step only sorts texts to agents and does not judge them: "x" and the unknown "amp" pass
// through, and normalizing deals with them later. Anything but a text leaves no entry, so null in
// the second slot omits codex without moving "Full auto" away from cursor.
TEST(ReadAgentModeMap, ObjectAndArrayForms) {
  EXPECT_EQ(read_agent_mode_map(doc(R"({"claude":"x","codex":5,"amp":"Smart"})")),
            (std::map<std::string, std::string>{{"claude", "x"}, {"amp", "Smart"}}));
  EXPECT_EQ(read_agent_mode_map(doc(R"(["Smart",null,"Full auto"])")),
            (std::map<std::string, std::string>{{"claude", "Smart"}, {"cursor", "Full auto"}}));
  EXPECT_TRUE(read_agent_mode_map(doc(R"("Smart")")).empty());
}

}  // namespace
}  // namespace tamboa::settings
