#pragma once
// What the bridge answers: the hook reply body the hook program reads, and
// the health check.
#include <string_view>

#include "adapters/command/hook_reply.hpp"
#include "bridge/server/http_server.hpp"

namespace tamboa::server {

// {"exitCode","result","stderr","stdout"}, compact, in that order, as
// application/json with status 200.
HttpResponse reply_json(const HookReply& reply, std::string_view outcome);

// 200 {"ok":true} with the right token, from any peer; else 401.
HttpResponse health(std::string_view token, const HttpRequest& request);

}  // namespace tamboa::server
