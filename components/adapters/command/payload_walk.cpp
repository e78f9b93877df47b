#include "adapters/command/payload_walk.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <vector>

#include "adapters/live/payload_fields.hpp"
#include "platform/text.hpp"

namespace tamboa::command {

using json_text::Json;

std::optional<std::string> first_field(const Json& value, std::span<const std::string_view> keys) {
  // An explicit stack: a payload may nest deeper than the call stack allows.
  std::vector<const Json*> stack{&value};
  while (!stack.empty()) {
    const Json* node = stack.back();
    stack.pop_back();
    if (node->is_array()) {
      for (auto it = node->rbegin(); it != node->rend(); ++it) stack.push_back(&*it);
    } else if (node->is_object()) {
      for (std::string_view key : keys) {
        auto found = node->find(key);
        if (found != node->end() && found->is_string()) {
          const auto& s = found->get_ref<const std::string&>();
          if (!s.empty()) return s;
        }
      }
      // Members are held sorted by key, so reversed pushing visits them in order.
      for (auto it = node->rbegin(); it != node->rend(); ++it) stack.push_back(&*it);
    }
  }
  return std::nullopt;
}

std::optional<std::string> first_field(const Json& value,
                                       std::initializer_list<std::string_view> keys) {
  return first_field(value, std::span<const std::string_view>(keys.begin(), keys.size()));
}

std::string event_name(const Json& payload) {
  auto name = first_field(payload, live::keys::event_name);
  return name ? text::ascii_lower(*name) : std::string();
}

}  // namespace tamboa::command
