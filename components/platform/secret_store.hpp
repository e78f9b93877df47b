#pragma once
// The user's credential store (the Secret Service on Linux): small secrets
// kept for this user by the desktop session, never in our own files.
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::platform {

// The secret kept under the service and user names; none when nothing is
// stored, the store is locked or there is no store to ask. Blocks the
// calling thread for the store's answer.
std::optional<std::string> read_secret(std::string_view service, std::string_view user);

// Keeps the secret under the service and user names in the default
// collection, replacing one stored before; false when the store refused it
// or there is no store. Blocks like read_secret.
bool store_secret(std::string_view service, std::string_view user, std::string_view label, std::string_view secret);

}  // namespace tamboa::platform
