#include "account/util/sha256.hpp"

#include "platform/digest.hpp"

#include <cstdlib>
#include <utility>

namespace tamboa::account::util {

// SHA-256 over memory only fails when the crypto library cannot allocate;
// a digest that silently came out wrong would be worse than stopping.
std::string sha256_hex(std::string_view bytes) {
  auto digest = digest::sha256_hex(bytes);
  if (!digest) std::abort();
  return std::move(*digest);
}

std::string sha256_hex_parts(const std::vector<std::string_view>& parts) {
  std::string joined;
  for (const auto part : parts) joined.append(part).push_back('\0');
  return sha256_hex(joined);
}

}  // namespace tamboa::account::util
