#pragma once
// Randomness from the operating system, the only source in the programs.
// There is no weaker fallback: when the system cannot give entropy the
// process stops, so no caller ever holds a guessable token or id.
#include <cstddef>
#include <span>
#include <string>

namespace tamboa::platform {

void fill_random(std::span<unsigned char> out);

// `bytes` random bytes as lower-case hexadecimal, high half first.
std::string random_hex(std::size_t bytes);

}  // namespace tamboa::platform
