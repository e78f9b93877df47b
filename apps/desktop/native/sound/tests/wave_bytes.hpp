#pragma once
// Small wave files written byte by byte for the tests: a RIFF/WAVE head
// and the chunks given, each as kind, declared size and payload.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tamboa::sound::testing {

using Bytes = std::vector<std::uint8_t>;

struct Chunk {
  std::string kind;
  std::uint32_t declared;
  Bytes payload;
};

inline void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline Bytes riff(std::initializer_list<Chunk> chunks, std::string head = "RIFF", std::string form = "WAVE") {
  Bytes b(head.begin(), head.end());
  put32(b, 0);
  b.insert(b.end(), form.begin(), form.end());
  for (const Chunk& c : chunks) {
    b.insert(b.end(), c.kind.begin(), c.kind.end());
    put32(b, c.declared);
    b.insert(b.end(), c.payload.begin(), c.payload.end());
  }
  const auto size = static_cast<std::uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  return b;
}

// Little-endian 16-bit samples.
inline Bytes samples(std::initializer_list<std::int16_t> values) {
  Bytes b;
  for (std::int16_t v : values) {
    b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) & 0xff));
    b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
  }
  return b;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A mono 16-bit 48 kHz format chunk.
inline Chunk pcm_format() {
  return {"fmt ", 16, Bytes{1, 0, 1, 0, 0x80, 0xbb, 0, 0, 0, 0x77, 1, 0, 2, 0, 16, 0}};
}

}  // namespace tamboa::sound::testing
