/*
 * Scans the table for the cue's row and returns a view of the recording's own bytes, so nothing is
 * copied.
 */
#include "desktop/native/sound/cue_wav.hpp"

#include "desktop/native/sound/cue_recordings.hpp"

namespace tamboa::sound {

std::optional<std::span<const std::uint8_t>> cue_wav(std::string_view cue, std::string_view pack) {
  for (const CueRecordings& row : cue_recordings) {
    if (row.name == cue) return pack == "minimal" ? row.minimal : row.soft;
  }
  return std::nullopt;
}

}  // namespace tamboa::sound
