#pragma once
// The chunks of a RIFF/WAVE file, walked the one way scaling and playback
// share.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tamboa::sound {

// A chunk's payload: where it starts and how many of its bytes the buffer
// holds (a size running past the end is clipped).
struct ChunkRegion {
  std::size_t start = 0;
  std::size_t size = 0;
};

// The first chunk of that kind, walking from offset 12 (odd sizes skip a
// pad byte); none when the buffer is no RIFF/WAVE file, the walk reaches
// a header that does not fit, or, for any kind but "data", a "data" chunk
// comes first.
std::optional<ChunkRegion> find_chunk(std::span<const std::uint8_t> wave, std::string_view kind);

// The format a wave's "fmt " chunk declares.
struct WaveFormat {
  std::uint16_t encoding = 0;  // 1: PCM
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
};

std::optional<WaveFormat> wave_format(std::span<const std::uint8_t> wave);

}  // namespace tamboa::sound
