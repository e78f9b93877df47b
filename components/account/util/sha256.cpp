#include "account/util/sha256.hpp"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

namespace tamboa::account::util {
namespace {

std::string hex(const unsigned char* bytes, std::size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0f];
  }
  return out;
}

// SHA-256 over memory only fails when the library cannot allocate; a
// digest that silently came out wrong would be worse than stopping.
void require(int ok) {
  if (ok != 1) std::abort();
}

class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    if (!ctx_) std::abort();
    require(EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr));
  }
  void add(std::string_view bytes) { require(EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size())); }
  std::string hex_digest() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    require(EVP_DigestFinal_ex(ctx_.get(), out, &len));
    return hex(out, len);
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  Sha256 digest;
  digest.add(bytes);
  return digest.hex_digest();
}

std::string sha256_hex_parts(const std::vector<std::string_view>& parts) {
  Sha256 digest;
  for (const auto part : parts) {
    digest.add(part);
    digest.add(std::string_view("\0", 1));
  }
  return digest.hex_digest();
}

}  // namespace tamboa::account::util
