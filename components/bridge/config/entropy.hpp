#pragma once
// Randomness from the operating system. There is no weaker fallback: when
// the system cannot give entropy the process stops.
#include <cstddef>
#include <span>
#include <string>

namespace tamboa::config {

void fill_random(std::span<unsigned char> out);

// `bytes` random bytes as lower-case hexadecimal, high half first.
std::string random_hex(std::size_t bytes);

}  // namespace tamboa::config
