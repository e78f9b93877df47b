/*
 * Computes SHA-256 digests through OpenSSL and makes random version 4 UUIDs, both written out as
 * lowercase hex by one shared helper.
 */
#include "platform/digest.hpp"

#include <openssl/evp.h>

#include <memory>

#include "platform/random.hpp"

namespace tamboa::digest {
namespace {

std::string hex(const unsigned char* bytes, std::size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    // High half first: 0xAF becomes "af".
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0f];
  }
  return out;
}

}  // namespace

std::optional<std::string> sha256_hex(std::string_view bytes) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx) return std::nullopt;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // A failed step or a length other than 32 gives no value, so a caller gets 64 digits or nothing.
  if (EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), out, &len) != 1 || len != 32) {
    return std::nullopt;
  }
  return hex(out, len);
}

std::optional<Uuid> random_uuid_v4() {
  Uuid id{};
  platform::fill_random(id);
  // The top bits carry version 4 and the variant: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8
  // becomes 0xBF.
  id[6] = static_cast<std::uint8_t>((id[6] & 0x0f) | 0x40);
  id[8] = static_cast<std::uint8_t>((id[8] & 0x3f) | 0x80);
  return id;
}

std::string uuid_simple(const Uuid& id) { return hex(id.data(), id.size()); }

}  // namespace tamboa::digest
