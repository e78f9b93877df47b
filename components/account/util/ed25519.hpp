#pragma once
// Ed25519 (RFC 8032) signature checks over the system's crypto library.
#include <array>
#include <string_view>

namespace tamboa::account::util {

using Ed25519Key = std::array<unsigned char, 32>;
using Ed25519Signature = std::array<unsigned char, 64>;

// Whether the 32 bytes decode as a point of the curve (RFC 8032, 5.1.3):
// y below the field prime and x recoverable with the given sign.
bool is_ed25519_point(const Ed25519Key& key);

// Whether the signature is valid for exactly these bytes (the data itself
// is signed, not a digest). A signature whose s is not below the group
// order fails.
bool verify_ed25519(std::string_view data, const Ed25519Signature& signature, const Ed25519Key& key);

}  // namespace tamboa::account::util
