#pragma once
// The sound side's record for the whole run: every cue plays from memory
// on a short thread of its own, so no caller waits for a sound, holds a
// lock while one plays, or sees a sound fail. At most four play at once;
// a cue beyond that is dropped and counted, and the drops of one second
// make one line in dorvel.log. The first failure to reach a sound server
// is logged once per run ("sound unavailable"); later cues try again.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace tamboa::sound {

struct PlayerOptions {
  std::size_t most_at_once = 4;
  // How long the drops are gathered before their line is written.
  std::chrono::milliseconds drop_window{1000};
  // Plays one wave file to its end; the platform's sound server unless set.
  std::function<platform::Failure(std::span<const std::uint8_t> wave)> play_wave;
  // A line for dorvel.log; the log writer unless set.
  std::function<void(std::string_view line)> log;
  std::function<std::chrono::steady_clock::time_point()> now;
};

// The wave's samples on the sound server; a wave that is not mono or
// stereo 16-bit PCM plays nothing and is no failure.
platform::Failure play_wave_on_server(std::span<const std::uint8_t> wave);

class CuePlayer {
 public:
  explicit CuePlayer(PlayerOptions options = {});

  // Plays a copy the player's thread owns and frees. False when the cue
  // was dropped (four playing, or no thread could start).
  bool play(std::vector<std::uint8_t> wave);
  // Plays embedded bytes as they are, without a copy.
  bool play_embedded(std::span<const std::uint8_t> wave);

  // The cues playing now, and those started in this run (dropped ones
  // not counted).
  std::size_t playing() const;
  std::uint64_t started() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace tamboa::sound
