// The settings as the pages read them, byte for byte.
#include "desktop/native/settings/settings_view.hpp"

#include "config_file.hpp"
#include "desktop/native/settings/load.hpp"

namespace tamboa::settings {
namespace {

using tamboa::testing::write_bytes;

// Only ui.json is managed through the base's `put`. The approvals sit in a file of their own
// beside it, which a test has to write itself.
class SettingsView : public testing::ConfigFile {
 protected:
  SettingsView() : ConfigFile(settings_file) {}
};

// The whole text is compared, so member order, spacing and number form are all part of what is
// pinned. A new member or a changed default has to be put into this text at the exact place where
// the view prints it. The mode list has five slots, while the map names all eleven agents even
// when nothing has been saved.
TEST_F(SettingsView, DefaultsWithoutAFile) {
  EXPECT_EQ(settings_view_json(load_ui_settings()),
            R"({"whenClosed":"prompt","autoRun":[],"style":"attached","mode":"smart",)"
            R"("safety":[true,true,true,false,false],)"
            R"("agentModes":["Use default","Use default","Use default","Use default","Use default"],)"
            R"("agentModeMap":{"antigravity":"Use default","claude":"Use default","cline":"Use default",)"
            R"("codex":"Use default","copilot":"Use default","cursor":"Use default","gemini":"Use default",)"
            R"("grok":"Use default","kilo":"Use default","opencode":"Use default","windsurf":"Use default"},)"
            R"("finish":[true,true,true,true],"marks":"pets","displayMode":"primary","displayId":"",)"
            R"("sampleModesMigrated":false,)"
            R"("dorvel":{"floatGap":"medium","floatDrag":true,"floatX":null,"attachedWidth":"compact",)"
            R"("attachedHover":false,"deskSize":"medium","deskHome":"right","deskSide":"right",)"
            R"("deskBubbles":true,"deskLights":true,"hideFullscreen":false,"agentLights":true,"deskSpots":[],)"
            R"("petLook":"pet"},)"
            R"("alerts":{"soundPack":"soft","needsSound":"soft-knock","needsNotify":false,"volume":60,)"
            R"("quietOn":false,"quietStart":"23:00","quietEnd":"08:00","muteShare":true,"startSound":false,)"
            R"("usageWarn":{"on":false,"at":[75,90]}},)"
            R"("general":{"startWithWindows":false,"openAfterUpdate":true,"language":"system",)"
            R"("crashReports":true,"checkUpdates":true}})");
}

TEST_F(SettingsView, AFullDocumentInTheRecordsOrder) {
  // The keys are out of the view's order, which shows that the output follows the record and not
  // the file. The switches in dorvel, alerts and general are the reverse of their defaults, so one
  // that was not read would show up with its default. The three migration markers hold the values
  // a save stamps. Of these only sampleModesMigrated appears in the view; setupFinished does not
  // appear either.
  put(R"({
    "general": {"checkUpdates": false, "crashReports": false, "language": "FR", "openAfterUpdate": false,
                "startWithWindows": true},
    "alerts": {"volume": 150, "usageWarn": {"on": true, "at": [95, 50]}, "quietOn": true, "quietStart": "22:30",
               "quietEnd": "07:15", "soundPack": "minimal", "needsSound": "off", "needsNotify": true,
               "muteShare": false, "startSound": true},
    "dorvel": {"petLook": "retro", "floatX": 120, "deskSpots": [{"id": "HDMI-1", "x": 10.5, "y": -3, "left": true}],
               "deskHome": "stay", "deskSide": "left", "floatGap": "far", "floatDrag": false,
               "attachedWidth": "wide", "attachedHover": true, "deskSize": "large", "deskBubbles": false,
               "deskLights": false, "hideFullscreen": true, "agentLights": false},
    "displayId": "HDMI-1", "displayMode": "screen", "marks": "logos", "finish": [false, true, false, true],
    "agentModes": {"opencode": "Smart", "claude": "Full auto", "codex": "Ask every time", "grok": "Smart",
                   "cursor": "Smart", "gemini": "Smart", "copilot": "Use default"},
    "safety": [false, false, true, true, true], "mode": "full", "style": "desk",
    "sampleModesMigrated": true, "geminiSlotMigrated": true, "fullscreenDefault": 2, "setupFinished": true
  })");
  // The list is in neither alphabetical nor slot order, and the view must keep it as stored:
  // gemini, then codex.
  write_bytes(config / "approvals.json", R"({"whenClosed":"allow","autoRun":["gemini","codex"]})");
  // Some values change on the way: volume 150 is held to 100, "FR" becomes "fr", and floatX 120
  // and y -3 print as 120.0 and -3.0 because they are floating point. The warning levels stay in
  // their stored order, 95 before 50. The slots are filled from the stored modes in the order
  // claude, codex, cursor, gemini, copilot, and the agents missing from the file, such as kilo,
  // show "Use default".
  EXPECT_EQ(settings_view_json(load_ui_settings()),
            R"({"whenClosed":"allow","autoRun":["gemini","codex"],"style":"desk","mode":"full",)"
            R"("safety":[false,false,true,true,true],)"
            R"("agentModes":["Full auto","Ask every time","Smart","Smart","Use default"],)"
            R"("agentModeMap":{"antigravity":"Use default","claude":"Full auto","cline":"Use default",)"
            R"("codex":"Ask every time","copilot":"Use default","cursor":"Smart","gemini":"Smart",)"
            R"("grok":"Smart","kilo":"Use default","opencode":"Smart","windsurf":"Use default"},)"
            R"("finish":[false,true,false,true],"marks":"logos","displayMode":"screen","displayId":"HDMI-1",)"
            R"("sampleModesMigrated":true,)"
            R"("dorvel":{"floatGap":"far","floatDrag":false,"floatX":120.0,"attachedWidth":"wide",)"
            R"("attachedHover":true,"deskSize":"large","deskHome":"stay","deskSide":"left",)"
            R"("deskBubbles":false,"deskLights":false,"hideFullscreen":true,"agentLights":false,)"
            R"("deskSpots":[{"id":"HDMI-1","x":10.5,"y":-3.0,"left":true}],"petLook":"retro"},)"
            R"("alerts":{"soundPack":"minimal","needsSound":"off","needsNotify":true,"volume":100,)"
            R"("quietOn":true,"quietStart":"22:30","quietEnd":"07:15","muteShare":false,"startSound":true,)"
            R"("usageWarn":{"on":true,"at":[95,50]}},)"
            R"("general":{"startWithWindows":true,"openAfterUpdate":false,"language":"fr",)"
            R"("crashReports":false,"checkUpdates":false}})");
}

}  // namespace
}  // namespace tamboa::settings
