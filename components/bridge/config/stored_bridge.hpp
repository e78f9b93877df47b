#pragma once
// bridge.json: the port and bearer token of the local bridge. The desktop
// program writes it, the hook program reads it; the token is a credential.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "bridge/config/error.hpp"

namespace tamboa::config {

inline constexpr std::string_view stored_bridge_file = "bridge.json";

struct StoredBridge {
  std::uint16_t port = 0;  // 0: not yet known
  std::string token;
  bool operator==(const StoredBridge&) const = default;
};

// 32 random bytes as 64 lower-case hexadecimal characters.
std::string new_token();

// Exactly 64 ASCII hexadecimal digits, either case.
bool is_valid_token(std::string_view token);

// The file as written: four lines, two-space indent, no final line break.
std::string stored_bridge_json(const StoredBridge& bridge);

// An object with "port" and "token" once each (other keys ignored), or the
// array [port, token]; the message of an error names the problem.
Result<StoredBridge> parse_stored_bridge(std::string_view bytes);

// The bytes of bridge.json as the hook program and the desktop program
// both read it: a link is followed, the file must be a regular file of the
// current user, and at most 1 MiB.
Result<std::string> read_bridge_file(const std::filesystem::path& path);

// Reads and parses the file and accepts it only with a valid token; the file
// is never changed, whatever it holds.
Result<StoredBridge> read_stored_bridge(const std::filesystem::path& path);

}  // namespace tamboa::config
