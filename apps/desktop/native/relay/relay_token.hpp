#pragma once
// The relay token: this installation's bearer credential at the relay
// service, 64 lower-case hexadecimal digits. Kept in the Secret Service
// and in the private file relay-token of the configuration folder; made
// once, never deleted.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::relay {

inline constexpr std::string_view TOKEN_SERVICE = "dev.tamboa.desktop";
inline constexpr std::string_view TOKEN_USER = "relay-token";
inline constexpr std::string_view TOKEN_FILE = "relay-token";

// Exactly 64 of 0-9 a-f.
bool is_relay_token(std::string_view text);

// The stored token (the Secret Service first when `use_store`, then the
// file), else a new one kept in both; none when no token can be kept.
std::optional<std::string> relay_token(const std::filesystem::path& config, bool use_store);

}  // namespace tamboa::relay
