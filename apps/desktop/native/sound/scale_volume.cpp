/*
 * Copies the whole wave, then rewrites the samples of its data chunk in place, so the length and
 * the other bytes carry over.
 */
#include "desktop/native/sound/scale_volume.hpp"

#include <algorithm>

#include "desktop/native/sound/wave_chunks.hpp"

namespace tamboa::sound {

std::vector<std::uint8_t> scale_volume(std::span<const std::uint8_t> wave, std::uint8_t volume) {
  std::vector<std::uint8_t> copy(wave.begin(), wave.end());
  const auto data = find_chunk(wave, "data");
  if (!data) return copy;
  const std::int32_t gain = std::min<std::int32_t>(volume, 100);
  const std::size_t end = data->start + data->size;
  // Relies on find_chunk keeping start + size within the buffer.
  for (std::size_t at = data->start; at + 1 < end; at += 2) {
    const auto sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(copy[at] | (copy[at + 1] << 8)));
    // Multiplies in 32 bits: 32767 * 60 is 1966020, divided by 100 gives 19660.
    const auto scaled = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::int32_t{sample} * gain / 100));
    copy[at] = static_cast<std::uint8_t>(scaled & 0xff);
    copy[at + 1] = static_cast<std::uint8_t>(scaled >> 8);
  }
  return copy;
}

}  // namespace tamboa::sound
