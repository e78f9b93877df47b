/*
 * Asks hookbin for the command and hands a success on unchanged; whatever the failure, the caller
 * gets the one translated err.shortNames text in its place.
 */
#include "desktop/native/connect/hook_command.hpp"

#include "adapters/installers/hook_program.hpp"
#include "desktop/native/i18n/translate.hpp"

namespace tamboa::connect {

installers::Answer<std::string> hook_command(AgentKind kind) { return hook_command(kind, {}); }

installers::Answer<std::string> hook_command(AgentKind kind, const hookbin::HookProgramOptions& options) {
  auto command = hookbin::hook_command(kind, options);
  if (!command) return installers::Answer<std::string>(std::unexpect, i18n::tr("err.shortNames"));
  return command;
}

}  // namespace tamboa::connect
