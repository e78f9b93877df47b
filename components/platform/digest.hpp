#pragma once
// Digests and random ids the event model and the bridge need, over the
// system's crypto library. Failures are values: a digest or random source
// that does not work gives no result, never an exception.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::digest {

using Uuid = std::array<std::uint8_t, 16>;

// SHA-256 of the bytes as 64 lower-case hexadecimal characters.
std::optional<std::string> sha256_hex(std::string_view bytes);

// A random version-4 (variant 1) UUID from the system's random source
// (which stops the process rather than give weak bytes; always a value).
std::optional<Uuid> random_uuid_v4();

// The 32 lower-case hexadecimal digits of a UUID, no hyphens.
std::string uuid_simple(const Uuid& id);

}  // namespace tamboa::digest
