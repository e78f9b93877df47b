#pragma once
// A cue sound at the user's volume.
#include <cstdint>
#include <span>
#include <vector>

namespace tamboa::sound {

// A copy of the wave whose "data" samples (signed 16-bit little-endian,
// whatever the format chunk says) become s * min(volume, 100) / 100,
// truncated toward zero. A final odd byte, the bytes past the data chunk
// and a buffer that is no RIFF/WAVE file, has no data chunk or ends inside
// a chunk header stay as they are.
std::vector<std::uint8_t> scale_volume(std::span<const std::uint8_t> wave, std::uint8_t volume);

}  // namespace tamboa::sound
