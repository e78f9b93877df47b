/*
 * Seals text with AES-256-GCM under a key hashed from the caller's material, and opens it again. A
 * sealed file is the magic, the nonce, the ciphertext and the tag, in that order; seal joins these
 * parts and open cuts them apart by their fixed sizes. The two gcm functions do the cipher work on
 * a ready key and nonce and know nothing of the file layout. Nothing is kept between calls, so
 * opening depends only on the bytes and the same material.
 */
#include "account/seal/sealed_file.hpp"

#include "platform/random.hpp"
#include "platform/text.hpp"

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

namespace tamboa::account::seal {
namespace {

// Fixed for every build that must open the same files: 26 ASCII characters.
constexpr std::string_view key_label = "tamboa sealed pet file v01";
// The label goes into every key, so files sealed under another label do not open. This catches a
// changed length, not a swapped letter.
static_assert(key_label.size() == 26);

// Lets each early return below free the context.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// OpenSSL takes lengths as int; the files here are small, larger inputs
// are refused before this.
bool fits_int(std::size_t n) { return n <= static_cast<std::size_t>(INT32_MAX) - 32; }

}  // namespace

// The key is SHA-256 over the label followed by the material. As the label's length is fixed,
// different materials never give the same hash input. The digest has to fill the key exactly, or
// the process stops.
Key file_key(std::string_view material) {
  Key key{};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned int size = 0;
  const bool done = ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(ctx, key_label.data(), key_label.size()) == 1 &&
                    EVP_DigestUpdate(ctx, material.data(), material.size()) == 1 &&
                    EVP_DigestFinal_ex(ctx, key.data(), &size) == 1 && size == key.size();
  // Freed before the outcome is judged; a null context is allowed here.
  EVP_MD_CTX_free(ctx);
  // A digest the library cannot make must not leave a guessable key.
  if (!done) std::abort();
  return key;
}

// Returns the ciphertext with the tag right behind it. GCM must not see the same nonce twice under
// one key, so a caller needs a new nonce for each call, as seal draws one.
std::optional<std::string> gcm_encrypt(const Key& key, const Nonce& nonce, std::string_view plaintext) {
  if (!fits_int(plaintext.size())) return std::nullopt;
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  // The order matters: the cipher is chosen first, then its nonce length is set, and only then are
  // key and nonce handed over, because the nonce is read at the length in force.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1) {
    return std::nullopt;
  }
  // GCM output is as long as its input, so the tag's place is known beforehand; the size check
  // after the final step confirms it.
  std::string out(plaintext.size() + SealedFile::tag_size, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  int written = 0;
  // Empty text skips the update, and the result is the tag alone.
  if (!plaintext.empty() &&
      EVP_EncryptUpdate(ctx.get(), dst, &written, bytes_of(plaintext), static_cast<int>(plaintext.size())) != 1) {
    return std::nullopt;
  }
  int tail = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), dst + written, &tail) != 1) return std::nullopt;
  if (static_cast<std::size_t>(written + tail) != plaintext.size()) return std::nullopt;
  // The tag exists only once the final step has run.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(SealedFile::tag_size),
                          dst + plaintext.size()) != 1) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> gcm_decrypt(const Key& key, const Nonce& nonce, std::string_view ciphertext,
                                       std::string_view tag) {
  // OpenSSL also takes shorter tags, so the full length is required here.
  if (tag.size() != SealedFile::tag_size || !fits_int(ciphertext.size())) return std::nullopt;
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1) {
    return std::nullopt;
  }
  std::string out(ciphertext.size(), '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  int written = 0;
  if (!ciphertext.empty() &&
      EVP_DecryptUpdate(ctx.get(), dst, &written, bytes_of(ciphertext), static_cast<int>(ciphertext.size())) != 1) {
    return std::nullopt;
  }
  // A copy, because the control call takes a pointer that is not const. The tag must be set before
  // the final step, which checks it.
  std::string expected(tag);
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(expected.size()), expected.data()) != 1) {
    return std::nullopt;
  }
  // The library compares the whole tag in constant time here; the output
  // is thrown away unless it matches.
  int tail = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), dst + written, &tail) != 1) {
    // A plain memset on a buffer about to be freed may be optimised away; this call is not.
    OPENSSL_cleanse(out.data(), out.size());
    return std::nullopt;
  }
  return out;
}

platform::Result<std::string> seal(std::string_view plaintext, std::string_view material) {
  using R = platform::Result<std::string>;
  // Refused before a key is derived or a nonce drawn.
  if (plaintext.size() > SealedFile::max_plaintext || !fits_int(plaintext.size())) {
    return R(std::unexpect, "the record is too long to seal");
  }
  const Key key = file_key(material);
  Nonce nonce{};
  // Stops the process rather than hand back guessable bytes.
  platform::fill_random(std::span<unsigned char>(nonce.data(), nonce.size()));
  const auto sealed = gcm_encrypt(key, nonce, plaintext);
  if (!sealed) return R(std::unexpect, "the record could not be sealed");
  std::string out;
  out.reserve(SealedFile::overhead + plaintext.size());
  out.append(SealedFile::magic);
  out.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
  out.append(*sealed);
  return R(std::move(out));
}

platform::Result<std::string, OpenFailure> open(std::string_view bytes, std::string_view material) {
  using R = platform::Result<std::string, OpenFailure>;
  // The length test keeps the cuts below in range. A file of exactly the overhead is allowed and
  // holds empty text.
  if (bytes.size() < SealedFile::overhead || !bytes.starts_with(SealedFile::magic)) {
    return R(std::unexpect, OpenFailure::not_sealed);
  }
  const std::string_view nonce_bytes = bytes.substr(SealedFile::magic.size(), SealedFile::nonce_size);
  const std::string_view tag = bytes.substr(bytes.size() - SealedFile::tag_size);
  // What lies between nonce and tag: a file 100 bytes longer than the overhead has 100 bytes of
  // ciphertext.
  const std::string_view ciphertext = bytes.substr(SealedFile::magic.size() + SealedFile::nonce_size,
                                                   bytes.size() - SealedFile::overhead);
  if (ciphertext.size() > SealedFile::max_plaintext + SealedFile::tag_size) return R(std::unexpect, OpenFailure::not_authentic);
  Nonce nonce{};
  std::memcpy(nonce.data(), nonce_bytes.data(), nonce.size());
  auto plain = gcm_decrypt(file_key(material), nonce, ciphertext, tag);
  // Wrong material and altered bytes cannot be told apart here; both fail the tag.
  if (!plain) return R(std::unexpect, OpenFailure::not_authentic);
  // Content that passed the tag must also be UTF-8: if valid_utf8 gives back anything other than
  // its input, the file is refused.
  if (text::valid_utf8(*plain) != *plain) return R(std::unexpect, OpenFailure::not_sealed);
  return R(std::move(*plain));
}

}  // namespace tamboa::account::seal
