/*
 * Reduces a tool call to a hash that identifies it. The payload reader picks the session id, tool
 * name and tool input out of the JSON and hands them to the general function, which trims the two
 * texts, joins them with the compact input and hashes the result. A missing required piece gives
 * none, so no request is ever identified by a partial key.
 */
#include "adapters/live/fingerprint.hpp"

#include "platform/digest.hpp"
#include "platform/text.hpp"

#include <nlohmann/json.hpp>

namespace tamboa::live {
namespace {

using json_text::Json;

// The first of the two spellings that is present, whatever its type.
const Json* member(const Json& object, std::string_view snake, std::string_view camel) {
  // The snake_case key wins by mere presence. If it holds a number, the caller's string check
  // fails and the camelCase key is not tried.
  for (const auto key : {snake, camel}) {
    const auto it = object.find(key);
    if (it != object.end()) return &*it;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> request_fingerprint(std::string_view a, std::string_view b,
                                               const json_text::Json& value) {
  const auto first = text::trim(a);
  const auto second = text::trim(b);
  if (first.empty() || second.empty()) return std::nullopt;
  std::string input;
  // The line feed between the parts keeps the pairs "ab", "c" and "a", "bc" from giving the same
  // hash input.
  input.append(first).append("\n").append(second).append("\n").append(json_text::compact(value));
  return digest::sha256_hex(input);
}

std::optional<std::string> payload_fingerprint(const json_text::Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  const auto session = payload.find("session_id");
  if (session == payload.end() || !session->is_string()) return std::nullopt;
  const Json* tool = member(payload, "tool_name", "toolName");
  if (tool == nullptr || !tool->is_string()) return std::nullopt;
  const Json* input = member(payload, "tool_input", "toolInput");
  // An absent input is hashed as JSON null, so a call without input still has an identity, the
  // same as one that sends null.
  return request_fingerprint(session->get_ref<const std::string&>(),
                             tool->get_ref<const std::string&>(), input ? *input : Json(nullptr));
}

}  // namespace tamboa::live
