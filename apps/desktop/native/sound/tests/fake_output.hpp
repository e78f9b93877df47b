#pragma once
// A player whose sound server is a recorder: every wave it is handed, and
// the lines it logs; plays can be held until the test lets them go.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/native/sound/cue_player.hpp"
#include "tests/support/eventually.hpp"

namespace tamboa::sound::testing {

struct FakeOutput {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<std::uint8_t>> played;
  std::vector<const std::uint8_t*> addresses;
  std::vector<std::string> lines;
  bool holding = false;
  std::optional<std::string> failure;

  PlayerOptions options() {
    PlayerOptions o;
    o.play_wave = [this](std::span<const std::uint8_t> wave) -> platform::Failure {
      std::unique_lock held(mutex);
      played.emplace_back(wave.begin(), wave.end());
      addresses.push_back(wave.data());
      changed.notify_all();
      changed.wait(held, [&] { return !holding; });
      return failure;
    };
    o.log = [this](std::string_view line) {
      std::lock_guard held(mutex);
      lines.emplace_back(line);
    };
    return o;
  }
  void hold() {
    std::lock_guard held(mutex);
    holding = true;
  }
  void release() {
    std::lock_guard held(mutex);
    holding = false;
    changed.notify_all();
  }
  std::size_t played_count() {
    std::lock_guard held(mutex);
    return played.size();
  }
  std::vector<std::string> logged() {
    std::lock_guard held(mutex);
    return lines;
  }
};

// Every cue handed over has ended.
inline bool all_ended(const CuePlayer& player) {
  return tamboa::testing::eventually([&] { return player.playing() == 0; });
}

}  // namespace tamboa::sound::testing
