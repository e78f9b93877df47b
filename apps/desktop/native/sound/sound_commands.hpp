#pragma once
// The pages' sound command, as a row of the one command model; the router
// joins it.
//
//   play_minimal {name, volume?, pack?}: name trimmed; volume 0 to 255,
//   null or absent meaning 100 (above 100 counts as 100); pack as given,
//   null or absent meaning the settings' pack. An unknown cue answers the
//   "err.sound" text; otherwise null at once while the cue plays.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>

#include "desktop/native/ipc/command.hpp"
#include "desktop/native/sound/cue_player.hpp"

namespace tamboa::sound {

struct PlayMinimalArgs {
  std::string name;
  std::optional<std::uint8_t> volume;
  std::optional<std::string> pack;
  static constexpr auto fields = std::tuple{ipc::field("name", &PlayMinimalArgs::name),
                                            ipc::field("volume", &PlayMinimalArgs::volume),
                                            ipc::field("pack", &PlayMinimalArgs::pack)};
};

ipc::Answer play_minimal(CuePlayer& player, const PlayMinimalArgs& args);

std::span<const ipc::Command<CuePlayer>> sound_commands();

}  // namespace tamboa::sound
