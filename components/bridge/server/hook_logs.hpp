#pragma once
// The two optional diagnostic files the routes share, each named by an
// environment variable and written only when it is set. Their failures are
// ignored: they never affect a request.
#include <string_view>

namespace tamboa::server {

// Appends the line unchanged to TAM_BOA_HOOK_LOG (trimmed) when set.
void append_hook_log(std::string_view line);

// Appends "{phase} {detail} {ms}" to TAM_BOA_TIMING_LOG when set, {ms}
// counted from the first line this process wrote there. A detail that is
// empty or holds white space writes nothing.
void timing_log(std::string_view phase, std::string_view detail);

}  // namespace tamboa::server
