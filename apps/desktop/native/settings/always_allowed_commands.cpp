#include "desktop/native/settings/always_allowed_commands.hpp"

#include <algorithm>

#include "bridge/diag/config_dir.hpp"
#include "desktop/native/settings/always_allowed.hpp"
#include "desktop/native/settings/native_text_seam.hpp"

namespace tamboa::always_allowed {
namespace {

bool is_rule_id(std::string_view id) {
  return !id.empty() && id.size() <= max_id_bytes && std::all_of(id.begin(), id.end(), [](char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
  });
}

CommandReply done(const std::optional<std::string>& error) {
  if (error) return {false, *error};
  return {true, "null"};
}

CommandReply failure(std::string_view key) { return {false, i18n_seam::tr(key)}; }

}  // namespace

CommandReply always_allowed_list() {
  const auto folder = diag::config_dir();
  return {true, rules_to_json(folder ? load_rules(*folder) : std::vector<AlwaysAllowed>{})};
}

CommandReply always_allowed_remove(std::string_view id) {
  if (!is_rule_id(id)) return failure("err.permissionMissing");
  const auto folder = diag::config_dir();
  if (!folder) return failure("err.permissionSave");
  return done(change_rules(*folder, [&](std::vector<AlwaysAllowed>& rules) {
    std::erase_if(rules, [&](const AlwaysAllowed& rule) { return rule.id == id; });
    return true;
  }));
}

CommandReply always_allowed_clear() {
  const auto folder = diag::config_dir();
  if (!folder) return failure("err.permissionSave");
  return done(save_rules(*folder, {}));
}

}  // namespace tamboa::always_allowed
