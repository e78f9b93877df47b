/*
 * Checks the player's limit of four cues at once, its log lines and its copy-free path, with
 * FakeOutput in place of the sound server. A play returns before its wave has ended, so the tests
 * wait with eventually or all_ended before they read what was recorded.
 */
#include "desktop/native/sound/cue_player.hpp"

#include <gtest/gtest.h>

#include "desktop/native/sound/tests/fake_output.hpp"

namespace tamboa::sound {
namespace {

using testing::FakeOutput;

TEST(CuePlayer, FourPlayAtOnceAndTheRestOfTheSecondIsCountedInOneLine) {
  FakeOutput out;
  auto options = out.options();
  auto now = std::chrono::steady_clock::time_point{};
  options.now = [&now] { return now; };
  CuePlayer player(options);
  // While held, each play_wave call records its wave and then blocks, so the first four cues still
  // occupy the player when the others arrive.
  out.hold();
  const std::vector<std::uint8_t> wave{1, 2, 3, 4};
  int started = 0;
  for (int i = 0; i < 10; ++i) started += player.play(wave) ? 1 : 0;
  EXPECT_EQ(started, 4);
  ASSERT_TRUE(tamboa::testing::eventually([&] { return out.played_count() == 4; }));
  EXPECT_EQ(player.playing(), 4u);
  EXPECT_TRUE(out.logged().empty()) << "the drops are gathered";
  // A second after the first drop the gathered ones are written, with it.
  now += std::chrono::milliseconds(1000);
  // Six of the ten were dropped above; this refusal is the seventh and completes the line.
  EXPECT_FALSE(player.play(wave));
  EXPECT_EQ(out.logged(), (std::vector<std::string>{"sound dropped=7 (at most 4 cues play at once)"}));
  // Begins a new count, written once the cues have ended although the clock stands still.
  EXPECT_FALSE(player.play_embedded(wave));
  out.release();
  ASSERT_TRUE(testing::all_ended(player));
  EXPECT_EQ(out.logged(), (std::vector<std::string>{"sound dropped=7 (at most 4 cues play at once)",
                                                    "sound dropped=1 (at most 4 cues play at once)"}));
  // Room again: the next cue plays.
  EXPECT_TRUE(player.play(wave));
  ASSERT_TRUE(testing::all_ended(player));
  EXPECT_EQ(out.played_count(), 5u);
}

TEST(CuePlayer, NoSoundServerIsOneLineAPlayerAndNeverTheCallersConcern) {
  FakeOutput out;
  out.failure = "Connection refused";
  CuePlayer player(out.options());
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(player.play({1, 2}));
    ASSERT_TRUE(testing::all_ended(player));
  }
  EXPECT_EQ(out.played_count(), 3u) << "each cue tries again";
  EXPECT_EQ(out.logged(), (std::vector<std::string>{"sound unavailable: Connection refused"}));
}

TEST(CuePlayer, TheEmbeddedBytesPlayWithoutACopy) {
  FakeOutput out;
  CuePlayer player(out.options());
  static const std::uint8_t embedded[] = {9, 8, 7, 6};
  ASSERT_TRUE(player.play_embedded(embedded));
  ASSERT_TRUE(testing::all_ended(player));
  ASSERT_EQ(out.addresses.size(), 1u);
  EXPECT_EQ(out.addresses[0], embedded);
}

}  // namespace
}  // namespace tamboa::sound
