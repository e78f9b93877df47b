/*
 * Makes request ids and agent names, and turns the pending list into the cards shown for it. The
 * card builder only reads the entries and copies their fields, so the list stays as it was.
 */
#include "bridge/server/pending.hpp"

#include "platform/digest.hpp"
#include "adapters/installers/agent_names.hpp"
#include "platform/text.hpp"

namespace tamboa::server {

std::optional<std::string> new_request_id() {
  const auto id = digest::random_uuid_v4();
  if (!id) return std::nullopt;
  return "req_" + digest::uuid_simple(*id);
}

std::string agent_match_key(std::string_view label) {
  // " Claude Code " is trimmed and lowered to "claude code", then shortened to "claude".
  auto key = text::ascii_lower(text::trim(label));
  if (key == "claude code") key = "claude";
  return key;
}

std::string agent_card_label(std::string_view agent_word) {
  const auto id = connect::agent_row(agent_word);
  if (!id) return std::string(agent_word);
  for (const auto& row : connect::agent_rows()) {
    // The display name is looked up again as if it were an agent word; if it leads to another
    // agent or to none, the id is used, since a label must lead back to its agent.
    if (row.id == *id) return connect::agent_row(row.display_name) == id ? std::string(row.display_name) : *id;
  }
  return *id;
}

std::vector<Card> cards_from_pending(const std::vector<Pending>& pending) {
  std::vector<Card> cards;
  cards.reserve(pending.size());
  const auto total = static_cast<std::uint32_t>(pending.size());
  for (const Pending& entry : pending) {
    Card card;
    card.id = entry.id;
    card.agent_label = entry.agent_label;
    card.title = entry.title;
    card.detail = entry.detail;
    // The size is read before this card is added, so the first card gets 0 + 1 = 1.
    card.index = static_cast<std::uint32_t>(cards.size() + 1);
    card.total = total;
    card.kind = entry.kind;
    card.prompt = entry.prompt;
    card.options = entry.options;
    card.safety = entry.safety;
    card.diff = entry.diff;
    card.questions = entry.questions;
    card.plan = entry.plan;
    card.practice = false;
    card.agent = agent_match_key(entry.agent_label);
    card.text = entry.prompt;
    card.can_answer = entry.can_answer;
    card.jump_target = entry.session_id;
    card.project = entry.project;
    card.rule_digest = entry.rule_digest;
    card.command = cards::shown_command(entry.whole_command);
    cards.push_back(std::move(card));
  }
  return cards;
}

}  // namespace tamboa::server
