/*
 * Turns how a card ended into the HTTP reply for the hook, wrapping a verdict as compact JSON for
 * the allow and deny cases and leaving the body empty otherwise.
 */
#include "bridge/server/claude_reply.hpp"

#include <nlohmann/json.hpp>

#include "adapters/claude/decision.hpp"
#include "adapters/claude/session_rules.hpp"
#include "bridge/server/card_wait.hpp"

namespace tamboa::server {
namespace {

HttpResponse served(const decision::Verdict& verdict) {
  return HttpResponse{200, "application/json", json_text::compact(decision::permission_request_reply(verdict))};
}

}  // namespace

HttpResponse claude_allow_reply() { return served(decision::Verdict::allow()); }

HttpResponse resolution_reply(const Resolution& resolution) {
  if (std::holds_alternative<resolution::Allow>(resolution)) return claude_allow_reply();
  if (const auto* session = std::get_if<resolution::AllowSession>(&resolution)) {
    // Only the suggestions carried by the resolution reach the rule, so nothing else widens the
    // session's permissions here.
    return served(decision::Verdict::allow_with(decision::session_allow_rule(session->suggestions)));
  }
  // The user's typed message is not passed on.
  if (std::holds_alternative<resolution::Deny>(resolution)) return served(decision::Verdict::deny(claude_deny_message));
  // Answer, Released and Cancelled end here.
  return empty_reply();
}

}  // namespace tamboa::server
