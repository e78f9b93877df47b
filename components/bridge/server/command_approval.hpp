#pragma once
// The middle of the command route, for a request that waits while the page
// is alive: the agent's own permission mode, the approval mode and the
// always-allowed rules may settle it at once; an empty card text or a
// prompt the agent asks itself is passed back; otherwise it joins the card
// of its tool call or gets a card of its own, and the answer wait follows.
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "adapters/agent_vocabulary.hpp"
#include "platform/json_text.hpp"
#include "bridge/server/command_body.hpp"
#include "bridge/server/http_server.hpp"
#include "bridge/server/pending.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::server {

struct BridgeState;

// The working values of one /hook/command request.
struct CommandRequest {
  CommandAgent agent = CommandAgent::other;
  std::string agent_id;   // command::agent_id of the agent
  std::string raw_agent;  // the body's `agent` as sent
  json_text::Json payload;
  HookEnvBody caller_env;
  std::string event_word;  // lower-cased event name
};

// Read once per request, the guard last.
struct RequestFacts {
  json_text::Json tool_input;
  std::string tool_name;
  std::string target;
  std::optional<std::string> working_folder;
  bool mode_or_timestamp = false;
  std::optional<std::string> tool_use_id;
  std::optional<std::string> fingerprint;
  std::string session_id;
  bool join_only = false;  // a VS Code hook that only waits on a card already there
  bool guard = false;
};

runtime::Task<RequestFacts> request_facts(BridgeState& bridge, const CommandRequest& request);

// The request waits on a reply slot: on a card of its own, or joined to
// the card of the same tool call.
struct CardWait {
  ResolutionReceiver receiver;
  std::string id;
  bool own_card = false;
};

using ApprovalStep = std::variant<HttpResponse, CardWait>;

// An answer at once, or the wait that gives it.
runtime::Task<ApprovalStep> approve_or_card(std::shared_ptr<BridgeState> bridge, const CommandRequest& request);

// The hook asks without its own card: a running-tool row for every agent
// but claude, whose own hook row shows it.
runtime::Task<void> publish_tool_running(BridgeState& bridge, const CommandRequest& request);

}  // namespace tamboa::server
