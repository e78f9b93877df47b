#pragma once
// The sealed envelope of a small local file: "TB01", a 12-byte nonce, the
// AES-256-GCM ciphertext and its 16-byte tag. Pure byte transformations:
// reading and writing the file, and what its text means, are the callers'.
#include "platform/result.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::account::seal {

struct SealedFile {
  static constexpr std::string_view magic = "TB01";
  static constexpr std::size_t nonce_size = 12;
  static constexpr std::size_t tag_size = 16;
  // Magic, nonce and tag: a sealed empty text is exactly this long.
  static constexpr std::size_t overhead = magic.size() + nonce_size + tag_size;
  static constexpr std::uint64_t max_plaintext = std::uint64_t{1} << 36;
};

using Key = std::array<unsigned char, 32>;
using Nonce = std::array<unsigned char, SealedFile::nonce_size>;

// Why a file did not open; the caller treats either as "no file".
enum class OpenFailure { not_sealed, not_authentic };

// The AES key of one key material text: SHA-256 over a fixed label and the
// material's bytes.
Key file_key(std::string_view material);

// The sealed bytes, or the failure text (no randomness, too long).
platform::Result<std::string> seal(std::string_view plaintext, std::string_view material);

// The plaintext (valid UTF-8) of bytes sealed under `material`.
platform::Result<std::string, OpenFailure> open(std::string_view bytes, std::string_view material);

// The raw cipher under both: ciphertext followed by the tag, no associated
// data. None when the library refuses.
std::optional<std::string> gcm_encrypt(const Key& key, const Nonce& nonce, std::string_view plaintext);
// The plaintext once the tag over `ciphertext` matches `tag`; none otherwise.
std::optional<std::string> gcm_decrypt(const Key& key, const Nonce& nonce, std::string_view ciphertext,
                                       std::string_view tag);

}  // namespace tamboa::account::seal
