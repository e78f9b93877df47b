/*
 * Settles on one answer from two payload fields and the environment: a lone timestamp gives true,
 * a lone permission mode gives false, and when both or neither are present the other arguments
 * decide.
 */
#include "adapters/live/payload_mode.hpp"

#include "adapters/live/payload_fields.hpp"

namespace tamboa::live {

bool payload_mode_or_timestamp(CommandAgent agent, const json_text::Json& payload,
                               bool claude_project, bool vscode_process) {
  const bool mode = first_field(payload, {"permission_mode"}).has_value();
  const bool stamp = first_field(payload, {"timestamp"}).has_value();
  if (mode && stamp) return claude_project ? vscode_process : true;
  if (mode) return false;
  if (stamp) return true;
  if (claude_project) return false;
  return vscode_process || agent != CommandAgent::claude;
}

}  // namespace tamboa::live
