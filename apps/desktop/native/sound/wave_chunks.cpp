/*
 * Finds chunks in a RIFF/WAVE buffer and reads the format from its "fmt " chunk. The walk steps
 * from header to header and returns offsets into the caller's buffer, copying nothing. wave_format
 * builds on that walk and inherits its rule that the format must come before the sound data.
 */
#include "desktop/native/sound/wave_chunks.hpp"

#include <algorithm>
#include <cstring>

namespace tamboa::sound {
namespace {

bool tag_at(std::span<const std::uint8_t> b, std::size_t at, std::string_view tag) {
  return b.size() >= at + 4 && std::memcmp(b.data() + at, tag.data(), 4) == 0;
}

// Does no bounds check: the caller must know that four bytes from `at` on exist.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

std::optional<ChunkRegion> find_chunk(std::span<const std::uint8_t> wave, std::string_view kind) {
  if (!tag_at(wave, 0, "RIFF") || !tag_at(wave, 8, "WAVE")) return std::nullopt;
  // 64-bit offsets: a 32-bit size can never wrap past the end.
  std::uint64_t at = 12;
  // A header is read only when its eight bytes fit, which also keeps wave.size() - start from
  // going below zero.
  while (at + 8 <= wave.size()) {
    const auto header = static_cast<std::size_t>(at);
    const std::uint64_t size = u32_at(wave, header + 4);
    const std::size_t start = header + 8;
    if (tag_at(wave, header, kind)) {
      return ChunkRegion{start, static_cast<std::size_t>(std::min<std::uint64_t>(size, wave.size() - start))};
    }
    if (tag_at(wave, header, "data")) return std::nullopt;
    // A chunk at 12 with size 5 has its payload at 20, so the next header is at 20 + 5 + 1 = 26.
    at = start + size + (size & 1);
  }
  return std::nullopt;
}

std::optional<WaveFormat> wave_format(std::span<const std::uint8_t> wave) {
  const auto fmt = find_chunk(wave, "fmt ");
  // The last field read ends at byte 16 of the payload, so a shorter or clipped chunk is refused.
  if (!fmt || fmt->size < 16) return std::nullopt;
  const std::size_t p = fmt->start;
  return WaveFormat{u16_at(wave, p), u16_at(wave, p + 2), u32_at(wave, p + 4), u16_at(wave, p + 14)};
}

}  // namespace tamboa::sound
