#pragma once
// The Claude route's answers to a PermissionRequest, in Claude Code's
// PermissionRequest form, served as JSON.
#include "bridge/server/http_server.hpp"
#include "bridge/server/resolution.hpp"

namespace tamboa::server {

inline constexpr const char* claude_deny_message = "Denied in Tam Boa.";

// Behaviour allow, no updated permissions.
HttpResponse claude_allow_reply();

// Allow; allow for the session with the carried suggestions as session
// rules; deny with "Denied in Tam Boa."; the empty reply for the rest.
HttpResponse resolution_reply(const Resolution& resolution);

}  // namespace tamboa::server
