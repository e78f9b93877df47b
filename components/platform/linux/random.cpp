/*
 * Fills buffers with random bytes from the kernel and spells them as lower-case hex. If the kernel
 * gives none the process aborts, so callers never go on with unfilled bytes.
 */
#include "platform/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tamboa::platform {

void fill_random(std::span<unsigned char> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "operating system entropy unavailable: %s\n",
                   n < 0 ? std::strerror(errno) : "no bytes");
      std::abort();
    }
    filled += static_cast<std::size_t>(n);
  }
}

std::string random_hex(std::size_t bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::vector<unsigned char> raw(bytes);
  fill_random(raw);
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : raw) {
    // High half first, so the byte 0x3a becomes "3a" and the text has two digits per byte.
    out += digits[b >> 4];
    out += digits[b & 0x0f];
  }
  return out;
}

}  // namespace tamboa::platform
