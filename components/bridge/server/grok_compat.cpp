/*
 * Recognises Grok requests by three signs, tried in turn until one holds: the User-Agent, a key in
 * the body, and a session id already known as Grok's. A missing or unprintable User-Agent only
 * fails the first sign; a body that is not an object ends the test.
 */
#include "bridge/server/grok_compat.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/text.hpp"

namespace tamboa::server {
namespace {

bool printable(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

bool agent_names_grok(const std::optional<std::string>& user_agent) {
  if (!user_agent || !printable(*user_agent)) return false;
  return text::ascii_lower(*user_agent).find("grok") != std::string::npos;
}

}  // namespace

bool grok_like(const std::optional<std::string>& user_agent, const json_text::Json& body,
               const std::vector<live::LiveSession>& sessions) {
  if (agent_names_grok(user_agent)) return true;
  if (!body.is_object()) return false;
  // The key alone decides; its value may be anything, even null.
  if (body.contains("hookEventName")) return true;
  const auto it = body.find("sessionId");
  if (it == body.end() || !it->is_string()) return false;
  const std::string_view id = text::trim(it->get_ref<const std::string&>());
  // A blank id stops here, so it cannot match a row whose own id is empty.
  if (id.empty()) return false;
  return std::any_of(sessions.begin(), sessions.end(),
                     [&](const live::LiveSession& row) { return row.agent == "grok" && row.id == id; });
}

}  // namespace tamboa::server
