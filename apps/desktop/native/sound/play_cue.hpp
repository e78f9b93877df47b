#pragma once
// Playing one sound cue ("started", "done", "usage-limit", "error",
// "needs-you", "offline") of the current sound pack at the settings'
// volume; never waits for the sound.
#include <string_view>

namespace tamboa::sound {

void play_cue(std::string_view cue);

}  // namespace tamboa::sound
