/*
 * Turns the text or picked answers of a question card into one reply and resolves the waiting
 * request with it. An answer that comes out empty is turned down before the bridge lock is taken,
 * and the pet's record is written after the bridge has accepted the reply.
 */
#include "desktop/native/cards/answer_question.hpp"

#include "platform/text.hpp"
#include "bridge/server/resolve_request.hpp"
#include "desktop/native/cards/card_tables.hpp"
#include "desktop/native/cards/road.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/i18n/user_error_text.hpp"

namespace tamboa::cards {

std::string final_answer_text(const std::string& text, const std::vector<std::string>& answers) {
  const auto trimmed = text::trim(text);
  if (!trimmed.empty()) return std::string(trimmed);
  // Typed text wins over picked answers. With blank text, the answers " a ", "" and "b" give "a",
  // a line feed and "b": the blank one adds no separator.
  std::string joined;
  for (const auto& answer : answers) {
    const auto part = text::trim(answer);
    if (part.empty()) continue;
    if (!joined.empty()) joined += '\n';
    joined += part;
  }
  return joined;
}

runtime::Task<std::optional<std::string>> answer_question(app::Road& road, std::string id, std::string text,
                                                          std::vector<std::string> answers) {
  std::string final_text = final_answer_text(text, answers);
  if (final_text.empty()) co_return i18n::tr("err.answerFirst");
  auto slot = co_await road.running_bridge.lock();
  server::BridgeState* bridge = app::bridge_in(*slot);
  if (!bridge) co_return i18n::tr("err.notReady");
  // The joined text and the untouched list travel together; blank entries are still in the list.
  server::Reply reply = server::reply::Answer{std::move(final_text), std::move(answers)};
  auto resolving = server::resolve_request(*bridge, id, std::move(reply));
  const auto refused = co_await std::move(resolving);
  if (refused) co_return i18n::user_error_text(server::decide_error_text(*refused));
  pet::record_answered(road, id);
  co_return std::nullopt;
}

}  // namespace tamboa::cards
