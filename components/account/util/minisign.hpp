#pragma once
// The minisign text layouts: a public key line and a detached signature,
// checked with Ed25519 over the signed bytes themselves.
#include "account/util/ed25519.hpp"

#include <optional>
#include <string_view>

namespace tamboa::account::util {

// The bare base64 key line: 42 bytes, "Ed", an 8-byte key id (not kept),
// the 32-byte key, which must be a point of the curve. Anything else, a
// comment line included, gives none.
std::optional<Ed25519Key> parse_minisign_key(std::string_view text);

// Whether the signature text holds a valid signature of `data` under
// `key`. The first line that is neither blank nor a comment is the
// signature: 128 hexadecimal digits, or base64 of a bare 64-byte signature
// or of the 74-byte legacy blob ("Ed", key id, signature). The prehashed
// form ("ED") is refused. Comments are neither checked nor returned.
bool verify_minisign(std::string_view data, std::string_view signature_text, const Ed25519Key& key);

}  // namespace tamboa::account::util
