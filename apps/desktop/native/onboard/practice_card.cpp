/*
 * Fills in the one fixed card of the practice round, numbered 1 of 1, with can_answer off.
 */
#include "desktop/native/onboard/practice_card.hpp"

namespace tamboa::onboard {

Card practice_card() {
  Card card;
  card.id = std::string(practice_id);
  card.agent_label = "Claude Code";
  card.title = "npm test";
  card.kind = "permission";
  card.index = 1;
  card.total = 1;
  card.practice = true;
  card.safety = false;
  card.can_answer = false;
  return card;
}

}  // namespace tamboa::onboard
