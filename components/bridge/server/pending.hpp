#pragma once
// The bridge's record of a hook request that waits for the user. Cards are
// never kept: they are built afresh from the pending list for every list
// sent, once for changes close together.
#include "adapters/card_question.hpp"
#include "platform/json_text.hpp"
#include "bridge/server/card.hpp"
#include "bridge/server/resolution.hpp"
#include "platform/runtime/reply_slot.hpp"
#include "platform/runtime/task.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Holds JSON values, so the whole type is needed here.
#include <nlohmann/json.hpp>

namespace tamboa {

namespace server {
// The two ends of a waiting request's reply slot: the sender stays in the
// pending entry, the receiver with the route.
using ResolutionSender = runtime::ReplySender<Resolution>;
using ResolutionReceiver = runtime::ReplyReceiver<Resolution>;

// A slot whose sender, dropped unused, reads as Cancelled.
inline std::pair<ResolutionSender, ResolutionReceiver> reply_slot(const runtime::Executor& executor) {
  return runtime::reply_slot<Resolution>(executor, Resolution(resolution::Cancelled{}));
}
}  // namespace server

struct Pending {
  // Present while the request waits; taken when it is answered.
  std::optional<server::ResolutionSender> reply;
  std::string id;
  std::string session_id;
  std::string tool_name;
  // What always-allow rules are built from; a question's first prompt.
  std::string command_text;
  std::vector<json_text::Json> suggestions;
  std::string agent_label;
  std::string title;
  // A run card's whole command, uncut.
  std::string whole_command;
  std::string detail;
  std::string kind;
  std::string prompt;
  std::vector<CardOption> options;
  std::vector<CardDiffLine> diff;
  std::vector<CardQuestion> questions;
  std::string plan;
  // Later identical requests wait here for the same answer.
  std::vector<server::ResolutionSender> joined;
  std::string project;
  std::optional<std::string> tool_use_id;
  std::optional<std::string> fingerprint;
  json_text::Json tool_input;
  bool can_answer = false;
  // A request that hit a safety guard is never allowed for the session.
  bool safety = false;
  // SHA-256 of the card title with nothing cut, for an always-allow rule.
  std::string rule_digest;
};

// A request the user allowed for the whole session; kept beside the
// pending list, under the same lock.
struct SessionRule {
  std::string session_id;
  std::string tool_name;
  std::string rule;
  bool operator==(const SessionRule&) const = default;
};

namespace server {

// "req_" and the 32 hexadecimal digits of a random version-4 UUID; none
// when the system's random source fails.
std::optional<std::string> new_request_id();

// Trimmed and ASCII-lower-cased; both spellings of Claude become "claude".
std::string agent_match_key(std::string_view label);

// The agent name a card shows for the agent word a hook sent: its display
// name from the agents' name table, when that name reads back as the same
// agent (the label also names the agent of an always-allow rule); else the
// table's id, or the word itself for an agent the table does not know.
std::string agent_card_label(std::string_view agent_word);

// One card per entry, in list order, numbered from 1.
std::vector<Card> cards_from_pending(const std::vector<Pending>& pending);

}  // namespace server

}  // namespace tamboa
