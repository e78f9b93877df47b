/*
 * Reads a frame front to back: magic, descriptor, the rest of the header, then one block after
 * another until the one flagged as last. The position never passes the end of the data, so the
 * subtractions that give the remaining length cannot wrap.
 */
#include "desktop/native/usage/zstd_raw.hpp"

#include <cstdint>

namespace tamboa::usage {
namespace {

constexpr unsigned char magic[4] = {0x28, 0xB5, 0x2F, 0xFD};
constexpr std::uint8_t dictionary_bits = 0x03;
constexpr std::uint8_t reserved_bit = 0x08;
constexpr std::uint8_t unused_bit = 0x10;
constexpr std::uint8_t checksum_bit = 0x04;
constexpr std::uint8_t single_segment_bit = 0x20;

std::uint8_t byte_at(std::string_view data, std::size_t i) { return static_cast<std::uint8_t>(data[i]); }

// The top two bits choose the field's length; code 0 means one byte with the single-segment bit
// and no field without it.
std::size_t content_size_bytes(std::uint8_t descriptor) {
  switch (descriptor >> 6) {
    case 0: return (descriptor & single_segment_bit) ? 1 : 0;
    case 1: return 2;
    case 2: return 4;
    default: return 8;
  }
}

}  // namespace

std::optional<std::string> read_zstd_raw(std::string_view data) {
  // The shortest header is six bytes: magic, descriptor, and either a window byte or a one-byte
  // content size.
  if (data.size() <= 5) return std::nullopt;
  for (std::size_t i = 0; i < 4; ++i) {
    if (byte_at(data, i) != magic[i]) return std::nullopt;
  }
  const std::uint8_t descriptor = byte_at(data, 4);
  if (descriptor & (dictionary_bits | reserved_bit | unused_bit)) return std::nullopt;
  const std::size_t window_bytes = (descriptor & single_segment_bit) ? 0 : 1;
  // Descriptor 0x20 gives 5 + 0 + 1 = 6, and 0x80 gives 5 + 1 + 4 = 10.
  std::size_t at = 5 + window_bytes + content_size_bytes(descriptor);
  if (data.size() < at) return std::nullopt;

  std::string out;
  for (;;) {
    if (data.size() - at < 3) return std::nullopt;
    // Three bytes, lowest first: 29 00 00 is 0x29, so the last flag is 1, the type 0 and the size
    // 5.
    const std::uint32_t header = byte_at(data, at) | (byte_at(data, at + 1) << 8) | (byte_at(data, at + 2) << 16);
    at += 3;
    const bool last = header & 1;
    const std::uint32_t type = (header >> 1) & 3;
    const std::size_t size = header >> 3;
    if (type != 0) return std::nullopt;  // RLE, compressed and reserved blocks
    if (data.size() - at < size) return std::nullopt;
    out.append(data.substr(at, size));
    at += size;
    if (last) break;
  }
  if ((descriptor & checksum_bit) && data.size() - at < 4) return std::nullopt;
  return out;
}

}  // namespace tamboa::usage
