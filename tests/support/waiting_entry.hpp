#pragma once
// A waiting request as the hook routes add one: a Codex Bash call in
// /home/me/app with its reply slot.
#include "bridge/server/pending.hpp"

#include <string>
#include <utility>

namespace tamboa::testing {

inline Pending waiting_entry(std::string id, server::ResolutionSender sender) {
  Pending p;
  p.reply.emplace(std::move(sender));
  p.session_id = "s-" + id;
  p.id = std::move(id);
  p.tool_name = "Bash";
  p.command_text = "npm test";
  p.agent_label = "Codex";
  p.kind = "permission";
  p.title = "Run npm test?";
  p.project = "/home/me/app";
  return p;
}

}  // namespace tamboa::testing
