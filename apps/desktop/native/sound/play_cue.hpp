#pragma once
// One cue for the background tasks (the session pump, the agent watch, the
// hook repair, the usage loop): the current pack at the settings' volume.
#include <string_view>

#include "desktop/native/sound/cue_player.hpp"

namespace tamboa::sound {

// Reads the settings anew on every call, so a changed pack or volume holds
// for the next cue. Volume 0 or an unknown cue (names compare byte for
// byte: " done" is none) is silence. Hands the scaled copy to the player
// and returns at once; reports nothing.
void play_cue(CuePlayer& player, std::string_view cue);

}  // namespace tamboa::sound
