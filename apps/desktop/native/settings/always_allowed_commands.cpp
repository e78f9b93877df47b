/*
 * Runs the settings page's list, remove and clear commands on the rules file in the configuration
 * folder and turns each outcome into a reply.
 */
#include "desktop/native/settings/always_allowed_commands.hpp"

#include "bridge/diag/config_dir.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/settings/always_allowed.hpp"

namespace tamboa::always_allowed {
namespace {

CommandReply done(const std::optional<std::string>& error) {
  if (error) return {false, *error};
  // A change has no data to hand back, so its success is the JSON text null.
  return {true, "null"};
}

CommandReply failure(std::string_view key) { return {false, i18n::tr(key)}; }

}  // namespace

CommandReply always_allowed_list() {
  const auto folder = diag::config_dir();
  // Without a configuration folder the list is simply empty, while the two changing commands fail
  // with err.permissionSave.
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
