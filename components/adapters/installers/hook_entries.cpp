#include "adapters/installers/hook_entries.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace tamboa::profile {

const nlohmann::ordered_json* hooks_member(const nlohmann::ordered_json& document) {
  if (!document.is_object()) return nullptr;
  const auto hooks = document.find("hooks");
  return hooks != document.end() && hooks->is_object() ? &*hooks : nullptr;
}

void walk_hook_entries(const nlohmann::ordered_json& hooks,
                       const std::function<bool(const nlohmann::ordered_json& entry, const HookEntryPlace& at)>& visit) {
  if (!hooks.is_object()) return;
  std::vector<std::string> events;
  for (const auto& [event, list] : hooks.items()) events.push_back(event);
  std::sort(events.begin(), events.end());
  for (const auto& event : events) {
    const auto& list = hooks[event];
    if (!list.is_array()) continue;
    for (std::size_t g = 0; g < list.size(); ++g) {
      const auto& group = list[g];
      if (!group.is_object()) continue;
      const auto inner = group.find("hooks");
      if (inner == group.end() || !inner->is_array()) continue;
      for (std::size_t h = 0; h < inner->size(); ++h) {
        if (visit((*inner)[h], HookEntryPlace{event, g, h})) return;
      }
    }
  }
}

}  // namespace tamboa::profile
