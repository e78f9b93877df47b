#include "desktop/native/sound/play_cue.hpp"

namespace tamboa::sound {

// Plays nothing: no sound pack is part of this build.
void play_cue(std::string_view) {}

}  // namespace tamboa::sound
