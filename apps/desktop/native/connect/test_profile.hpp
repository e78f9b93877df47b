#pragma once
// The hook writers run against a test folder (TAM_BOA_PROFILE_DIR) in
// place of the agents' real folders: every kind has its fixed file there,
// so one folder holds a small copy of every agent's configuration.
#include <string_view>

#include "desktop/native/connect/connection.hpp"
#include "desktop/native/connect/user_hooks.hpp"

namespace tamboa::connect {

// A refused test folder answers a blocked preview carrying the reason.
BodyResult profile_preview_blocking(std::string_view agent);
BodyResult profile_apply_blocking(std::string_view agent, std::string_view diff_hash, const ConnectOptions& options);
BodyResult profile_restore_blocking(std::string_view agent);

}  // namespace tamboa::connect
