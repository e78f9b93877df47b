/*
 * Builds the JSON hook reply, whose status stays 200 whatever exit code it carries, and the
 * token-checked health answer.
 */
#include "bridge/server/hook_reply_body.hpp"

#include "platform/json_text.hpp"
#include "bridge/server/request_gate.hpp"

namespace tamboa::server {

HttpResponse reply_json(const HookReply& reply, std::string_view outcome) {
  json_text::ObjectWriter body;
  body.number("exitCode", reply.exit_code).str("result", outcome).str("stderr", reply.stderr_text).str("stdout", reply.stdout_text);
  return {200, "application/json", body.finish()};
}

HttpResponse health(std::string_view token, const HttpRequest& request) {
  // With the content type empty, the server writes no Content-Type header.
  if (!authorized(token, request.authorization)) return {401, "", ""};
  return {200, "text/plain; charset=utf-8", R"({"ok":true})"};
}

}  // namespace tamboa::server
