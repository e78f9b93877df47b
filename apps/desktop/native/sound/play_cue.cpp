/*
 * Loads the settings, looks the cue up in their pack and plays a scaled copy; the volume test
 * comes first, so a muted call skips lookup and copying.
 */
#include "desktop/native/sound/play_cue.hpp"

#include "desktop/native/settings/load.hpp"
#include "desktop/native/sound/cue_wav.hpp"
#include "desktop/native/sound/scale_volume.hpp"

namespace tamboa::sound {

void play_cue(CuePlayer& player, std::string_view cue) {
  const auto settings = settings::load_ui_settings();
  if (settings.alerts.volume == 0) return;
  const auto wave = cue_wav(cue, settings.alerts.sound_pack);
  if (!wave) return;
  (void)player.play(scale_volume(*wave, settings.alerts.volume));
}

}  // namespace tamboa::sound
