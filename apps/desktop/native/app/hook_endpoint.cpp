/*
 * Checks Claude Code's settings text for the old request form and repairs the file only when it is
 * found. No path, or no such text, counts as fine, and the file is then left untouched.
 */
#include "desktop/native/app/hook_endpoint.hpp"

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/agent_repair.hpp"
#include "adapters/installers/backup_files.hpp"
#include "adapters/installers/own_hook_signs.hpp"
#include "bridge/diag/config_dir.hpp"
#include "bridge/diag/log_writer.hpp"
#include "desktop/native/connect/hook_command.hpp"

namespace tamboa::app {

bool check_hook_endpoint() {
  const auto path = profile::config_path(AgentKind::claude);
  if (!path) return true;
  // An unreadable file reads as empty.
  if (!install::text_has_old_request_form(profile::agent_file_text(*path))) return true;
  const auto command = connect::hook_command(AgentKind::claude);
  // Without a command there is nothing to write in place of the old entry, so the file keeps it
  // and the caller gets false.
  if (!command) return false;
  install::AgentPlace place;
  place.config_dir = diag::config_dir().value_or(std::filesystem::path());
  place.log = [](diag::LogFile file, std::string_view line) { diag::append_log(file, line); };
  return install::repair_agent(AgentKind::claude, *path, *command, false, place);
}

}  // namespace tamboa::app
