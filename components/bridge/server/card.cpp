#include "bridge/server/card.hpp"

#include "platform/json_text.hpp"
#include "platform/text.hpp"

namespace tamboa::cards {
namespace {

using json_text::ArrayWriter;
using json_text::ObjectWriter;

template <typename T, typename Write>
std::string array_of(const std::vector<T>& items, Write write) {
  ArrayWriter out;
  for (const auto& item : items) out.raw(write(item));
  return out.finish();
}

std::string serialize_option(const CardOption& option) {
  return ObjectWriter().str("label", option.label).str("description", option.description).finish();
}

std::string serialize_diff_line(const CardDiffLine& line) {
  ObjectWriter out;
  if (line.n) {
    out.number("n", *line.n);
  } else {
    out.null("n");
  }
  return out.str("op", line.op).str("text", line.text).finish();
}

std::string serialize_question(const CardQuestion& question) {
  return ObjectWriter()
      .str("prompt", question.prompt)
      .raw("options", serialize_options(question.options))
      .finish();
}

}  // namespace

std::string serialize_options(const std::vector<CardOption>& options) {
  return array_of(options, serialize_option);
}

std::string serialize_card(const Card& card) {
  ObjectWriter out;
  out.str("id", card.id)
      .str("agentLabel", card.agent_label)
      .str("title", card.title)
      .str("detail", card.detail)
      .number("index", card.index)
      .number("total", card.total)
      .str("kind", card.kind)
      .str("prompt", card.prompt)
      .raw("options", serialize_options(card.options))
      .boolean("safety", card.safety);
  if (!card.diff.empty()) out.raw("diff", array_of(card.diff, serialize_diff_line));
  if (!card.questions.empty()) out.raw("questions", array_of(card.questions, serialize_question));
  if (!card.plan.empty()) out.str("plan", card.plan);
  out.boolean("practice", card.practice);
  if (!card.agent.empty()) out.str("agent", card.agent);
  if (!card.text.empty()) out.str("text", card.text);
  out.boolean("canAnswer", card.can_answer);
  if (!card.jump_target.empty()) out.str("jumpTarget", card.jump_target);
  if (!card.project.empty()) out.str("project", card.project);
  if (!card.command.empty()) out.str("command", card.command);
  return out.finish();
}

std::string shown_command(std::string_view command) {
  constexpr std::size_t max_bytes = 4096;
  if (command.size() <= max_bytes) return std::string(command);
  std::size_t kept = 0;
  std::size_t pos = 0;
  while (pos < command.size()) {
    std::size_t next = pos;
    (void)text::next_char(command, next);
    if (next > max_bytes) break;
    pos = next;
    kept = pos;
  }
  const std::size_t left = text::char_count(command.substr(kept));
  return std::string(command.substr(0, kept)) + "\n\u2026 " + std::to_string(left) + " more characters";
}

std::string serialize_cards(const std::vector<Card>& cards) {
  return array_of(cards, serialize_card);
}

}  // namespace tamboa::cards
