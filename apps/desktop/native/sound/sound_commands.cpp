/*
 * Answers the pages' request for a sound: picks the pack, looks the cue up, then plays it at the
 * requested volume.
 */
#include "desktop/native/sound/sound_commands.hpp"

#include <algorithm>

#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/settings/load.hpp"
#include "desktop/native/sound/cue_wav.hpp"
#include "desktop/native/sound/scale_volume.hpp"
#include "platform/text.hpp"

namespace tamboa::sound {
namespace {

constexpr ipc::Command<CuePlayer> rows[] = {ipc::command<&play_minimal>("play_minimal")};

}  // namespace

ipc::Answer play_minimal(CuePlayer& player, const PlayMinimalArgs& args) {
  // The settings are read only when the page names no pack.
  const std::string pack = args.pack ? *args.pack : settings::load_ui_settings().alerts.sound_pack;
  const auto wave = cue_wav(text::trim(args.name), pack);
  // Comes before the volume is looked at, so an unknown name fails even at volume 0.
  if (!wave) return ipc::failure(i18n::tr("err.sound"));
  const std::uint8_t volume = std::min<std::uint8_t>(args.volume.value_or(100), 100);
  if (volume == 100) {
    (void)player.play_embedded(*wave);
  } else if (volume > 0) {
    (void)player.play(scale_volume(*wave, volume));
  }
  // The player's result is discarded above, so a cue it turns down still answers success.
  return ipc::success();
}

std::span<const ipc::Command<CuePlayer>> sound_commands() { return rows; }

}  // namespace tamboa::sound
