// The pages' sound command against a real sound server started here: what
// reaches the sink is recorded from its monitor.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bridge/diag/config_dir.hpp"
#include "bridge/diag/log_writer.hpp"
#include "desktop/native/sound/sound_commands.hpp"
#include "tests/support/sound_server.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::sound {
namespace {

// Runs the first row of the command table as a page's play_minimal message would and flattens the
// answer to one text, so a success without a value reads "ok null". The args must be valid JSON,
// because parse throws otherwise.
std::string call(CuePlayer& player, const std::string& args) {
  const ipc::Answer answer = sound_commands()[0].main(player, {"play_minimal", nlohmann::json::parse(args), "sounds"});
  return (answer.ok ? "ok " : "error ") + answer.value.dump();
}

// Playing goes on after the call has answered, so the count of running cues is polled until it
// falls to zero.
bool ended(const CuePlayer& player) {
  return tamboa::testing::eventually([&] { return player.playing() == 0; });
}

class SoundServerTest : public tamboa::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    std::filesystem::create_directories(config);
  }
};

TEST_F(SoundServerTest, DoneReachesTheSinkAndVolumeZeroPutsNothingThere) {
  tamboa::testing::SoundServer server;
  ASSERT_TRUE(server.start(home / "pulse")) << tamboa::testing::read_bytes(server.log());
  CuePlayer player;

  tamboa::testing::SinkRecording silent;
  // The recording starts before the call, so that a cue played by mistake could not slip past it.
  ASSERT_TRUE(silent.start(server, home / "silent.raw"));
  EXPECT_EQ(call(player, R"({"name":"done","volume":0})"), "ok null");
  EXPECT_EQ(player.started(), 0u);
  // As long as the cue would have lasted, and then some.
  ASSERT_TRUE(silent.record_on(1.5));
  const auto quiet = silent.stop();
  EXPECT_LT(tamboa::testing::loudest_rms(quiet), 1.0);

  tamboa::testing::SinkRecording loud;
  // A second recording in its own file keeps the muted stretch out of these figures.
  ASSERT_TRUE(loud.start(server, home / "done.raw"));
  EXPECT_EQ(call(player, R"({"name":"done"})"), "ok null");
  ASSERT_TRUE(ended(player));
  // Keeps recording after the player is done, so that sound still queued on its way to the sink is
  // caught too.
  ASSERT_TRUE(loud.record_on(1.0));
  const auto heard = loud.stop();
  // Still one after two calls: the muted call did not count as a start.
  EXPECT_EQ(player.started(), 1u);
  RecordProperty("loudest_rms", std::to_string(tamboa::testing::loudest_rms(heard)));
  RecordProperty("rms", std::to_string(tamboa::testing::rms(heard)));
  RecordProperty("samples", std::to_string(heard.size()));
  // The soft "done" peaks near -4 dBFS; its loudest 100 ms are far above 1000.
  EXPECT_GT(tamboa::testing::loudest_rms(heard), 1000.0);
  EXPECT_GT(tamboa::testing::rms(heard), 300.0);
}

TEST_F(SoundServerTest, WithoutAServerTheCallAnswersNullAndOneLineIsLogged) {
  ::setenv("PULSE_SERVER", ("unix:" + (home / "no-such-server").string()).c_str(), 1);
  // Made only after PULSE_SERVER names a socket nobody listens on, so the player cannot reach a
  // real server at any point.
  CuePlayer player;
  EXPECT_EQ(call(player, R"({"name":"done"})"), "ok null");
  ASSERT_TRUE(ended(player));
  // Another cue, pack and volume, to show that the second failure adds no second log line.
  EXPECT_EQ(call(player, R"({"name":"error","pack":"minimal","volume":50})"), "ok null");
  ASSERT_TRUE(ended(player));
  ::unsetenv("PULSE_SERVER");
  // Lines may still be waiting in the writer, so they are flushed before the file is read.
  diag::flush_logs();
  const auto log = tamboa::testing::read_bytes(*diag::log_dir() / "dorvel.log");
  std::size_t lines = 0;
  for (std::size_t at = log.find("sound unavailable"); at != std::string::npos;
       at = log.find("sound unavailable", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << log;
  // Counts attempts and not sounds heard: both calls add one although no server was there.
  EXPECT_EQ(player.started(), 2u);
}

}  // namespace
}  // namespace tamboa::sound
