// play_minimal through its command row, and play_cue, over a recording
// player and the settings file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/native/sound/cue_wav.hpp"
#include "desktop/native/sound/play_cue.hpp"
#include "desktop/native/sound/scale_volume.hpp"
#include "desktop/native/sound/sound_commands.hpp"
#include "desktop/native/sound/tests/fake_output.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::sound {
namespace {

using testing::FakeOutput;
using Bytes = std::vector<std::uint8_t>;

// The bytes of a cue as a vector, so an expected sound can be compared with a recorded one or
// passed on to scale_volume. The cue must exist, as the lookup is dereferenced unchecked.
Bytes embedded(const char* cue, const char* pack) {
  const auto w = *cue_wav(cue, pack);
  return Bytes(w.begin(), w.end());
}

// Gives each test its own settings folder, a recording output and a player on top of it. A test
// writes ui.json with settings(), triggers a sound through call() or play_cue, and then reads what
// reached the output.
class PlayCommands : public tamboa::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    // The expected error texts are English, so the language settings of the machine running the
    // tests must not reach the translation.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
    std::filesystem::create_directories(config);
  }
  // Replaces the whole file, so keys a test leaves out take their defaults.
  void settings(const std::string& json) { tamboa::testing::write_bytes(config / "ui.json", json); }

  // The page's call through the row; "ok <json>" or "error <json>".
  std::string call(const std::string& args) {
    // Goes through the row instead of calling play_minimal directly, so that parsing the arguments
    // and its error messages are tested as well.
    const auto& row = sound_commands()[0];
    ipc::Request request{"play_minimal", nlohmann::json::parse(args), "sounds"};
    const ipc::Answer answer = row.main(player, request);
    // Waits for the sound to end, so the caller can count recorded waves without racing the
    // player. An answer that plays nothing passes at once.
    EXPECT_TRUE(testing::all_ended(player));
    return (answer.ok ? "ok " : "error ") + answer.value.dump();
  }
  // Copies under the recorder's mutex, because play_wave appends to the same vector while a cue
  // plays.
  std::vector<Bytes> played() {
    std::lock_guard held(out.mutex);
    return out.played;
  }

  // Must stay declared before the player: the player's callbacks point into it, and members are
  // destroyed in reverse order, so the player goes first.
  FakeOutput out;
  CuePlayer player{out.options()};
};

TEST_F(PlayCommands, TheRowIsAMainThreadCommandWithThreeKeys) {
  const auto rows = sound_commands();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "play_minimal");
  EXPECT_EQ(rows[0].mode, ipc::RunMode::main);
  ASSERT_EQ(rows[0].args.size(), 3u);
  // Index 1 is the volume, following the order of PlayMinimalArgs::fields.
  EXPECT_EQ(rows[0].args.begin()[1].kind, ipc::ArgKind::optional_byte);
}

TEST_F(PlayCommands, PlayMinimalArguments) {
  // The volume of 20 is a decoy. Requests without a volume are expected at full volume, so a
  // command that took it from the settings would fail here, while the soft pack does apply.
  settings(R"({"alerts":{"soundPack":"soft","volume":20}})");
  struct Case {
    const char* args;
    const char* answer;
    std::optional<Bytes> sound;  // what reaches the sound server; none: nothing
  };
  // Names lose surrounding white space, the no-break space and the em space included, but packs
  // are not trimmed: " minimal" ends up as soft. Volume 255 still fits the byte and counts as 100,
  // while 256, -1 and 1.5 are refused during parsing. An unknown name is an error even at volume
  // 0, whereas a known one at 0 succeeds and plays nothing.
  const Case cases[] = {
      {R"({"name":"done"})", "ok null", embedded("done", "soft")},
      {R"({"name":" done\t"})", "ok null", embedded("done", "soft")},
      {"{\"name\":\"\\u00a0done\\u2003\"}", "ok null", embedded("done", "soft")},
      {R"({"name":"done","volume":null})", "ok null", embedded("done", "soft")},
      {R"({"name":"done","volume":255})", "ok null", embedded("done", "soft")},
      {R"({"name":"done","volume":100})", "ok null", embedded("done", "soft")},
      {R"({"name":"done","volume":0})", "ok null", std::nullopt},
      {R"({"name":"done","volume":40})", "ok null", scale_volume(embedded("done", "soft"), 40)},
      {R"({"name":"needs-you","pack":"minimal"})", "ok null", embedded("needs-you", "minimal")},
      {R"({"name":"needs-you","pack":" minimal"})", "ok null", embedded("needs-you", "soft")},
      {R"({"name":"needs-you","pack":"Minimal"})", "ok null", embedded("needs-you", "soft")},
      {R"({"name":"done","pack":null})", "ok null", embedded("done", "soft")},
      {R"({"name":"chirp","pack":"glass"})", "ok null", embedded("chirp", "minimal")},
      {R"({"name":"chime"})", R"(error "That sound isn't available.")", std::nullopt},
      {R"({"name":"chime","volume":0})", R"(error "That sound isn't available.")", std::nullopt},
      {R"({"name":"Done","pack":"minimal"})", R"(error "That sound isn't available.")", std::nullopt},
      {R"({})",
       R"(error "invalid args `name` for command `play_minimal`: command play_minimal missing required key name")",
       std::nullopt},
      {R"({"name":5})",
       R"(error "invalid args `name` for command `play_minimal`: invalid type: integer `5`, expected a string")",
       std::nullopt},
      {R"({"name":"done","volume":256})",
       R"(error "invalid args `volume` for command `play_minimal`: invalid value: integer `256`, expected u8")",
       std::nullopt},
      {R"({"name":"done","volume":-1})",
       R"(error "invalid args `volume` for command `play_minimal`: invalid value: integer `-1`, expected u8")",
       std::nullopt},
      {R"({"name":"done","volume":1.5})",
       R"(error "invalid args `volume` for command `play_minimal`: invalid type: floating point `1.5`, expected u8")",
       std::nullopt},
      {R"({"name":"done","volume":"50"})",
       R"(error "invalid args `volume` for command `play_minimal`: invalid type: string \"50\", expected u8")",
       std::nullopt},
      {R"({"name":"done","pack":7})",
       R"(error "invalid args `pack` for command `play_minimal`: invalid type: integer `7`, expected a string")",
       std::nullopt},
  };
  for (const Case& c : cases) {
    // The recorder keeps the waves of all cases, so each case is judged by how many it adds.
    const std::size_t before = played().size();
    EXPECT_EQ(call(c.args), c.answer) << c.args;
    const auto now = played();
    if (c.sound) {
      ASSERT_EQ(now.size(), before + 1) << c.args;
      // Compares inside EXPECT_TRUE, so a failure prints the arguments and not tens of thousands
      // of bytes.
      EXPECT_TRUE(now.back() == *c.sound) << c.args << ": another sound";
    } else {
      EXPECT_EQ(now.size(), before) << c.args << ": nothing plays";
    }
  }
}

TEST_F(PlayCommands, FullVolumePlaysTheEmbeddedBytesThemselves) {
  EXPECT_EQ(call(R"({"name":"question","pack":"minimal"})"), "ok null");
  ASSERT_EQ(out.addresses.size(), 1u);
  // The same address proves that no copy was made; equal bytes alone would not.
  EXPECT_EQ(out.addresses[0], cue_wav("question", "minimal")->data());
}

TEST_F(PlayCommands, WithoutAPackTheSettingsChoose) {
  // Minimal is named because soft is what a missing file gives, so the result can only come from
  // this setting.
  settings(R"({"alerts":{"soundPack":"minimal"}})");
  EXPECT_EQ(call(R"({"name":"error"})"), "ok null");
  ASSERT_EQ(played().size(), 1u);
  EXPECT_EQ(played()[0], embedded("error", "minimal"));
}

// The steps share one player and rewrite the file between calls, so settings kept from an earlier
// call would produce the wrong sound.
TEST_F(PlayCommands, PlayCueReadsTheSettingsOnEveryCall) {
  struct Step {
    const char* settings;  // nullptr: no ui.json
    const char* cue;
    std::optional<Bytes> sound;
  };
  // The first step has no file and shows the defaults: the soft pack at volume 60. A volume of 250
  // plays like 100. The untrimmed " done" stays silent here, although play_minimal would accept
  // it.
  const Step steps[] = {
      {nullptr, "done", scale_volume(embedded("done", "soft"), 60)},
      {R"({"alerts":{"soundPack":"minimal","volume":35}})", "offline", scale_volume(embedded("offline", "minimal"), 35)},
      {R"({"alerts":{"soundPack":"minimal","volume":100}})", "needs-you", embedded("needs-you", "minimal")},
      {R"({"alerts":{"soundPack":"minimal","volume":250}})", "needs-you", embedded("needs-you", "minimal")},
      {R"({"alerts":{"soundPack":"soft","volume":0}})", "done", std::nullopt},
      {R"({"alerts":{"soundPack":"soft","volume":80}})", " done", std::nullopt},
      {R"({"alerts":{"soundPack":"soft","volume":80}})", "chime", std::nullopt},
      {R"({"alerts":{"soundPack":"glass","volume":80}})", "chirp", scale_volume(embedded("chirp", "soft"), 80)},
  };
  for (const Step& s : steps) {
    // A step without settings leaves the file as it is, so it only means "no ui.json" while it
    // comes first.
    if (s.settings) settings(s.settings);
    const std::size_t before = played().size();
    play_cue(player, s.cue);
    // play_cue reports nothing, so the recorder is the only evidence, and it is complete only once
    // the player is idle.
    ASSERT_TRUE(testing::all_ended(player));
    const auto now = played();
    if (s.sound) {
      ASSERT_EQ(now.size(), before + 1) << s.cue;
      EXPECT_TRUE(now.back() == *s.sound) << s.cue << " under " << (s.settings ? s.settings : "no settings");
    } else {
      EXPECT_EQ(now.size(), before) << s.cue;
    }
  }
}

}  // namespace
}  // namespace tamboa::sound
