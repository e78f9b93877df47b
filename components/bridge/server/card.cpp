/*
 * Writes cards as compact JSON by appending to one string, and shortens long commands for display.
 * Small writers for options, diff lines and questions are handed to one array template, which the
 * card writer and the list writer both use. The public functions estimate the size first, so the
 * text grows in a buffer reserved ahead.
 */
#include "bridge/server/card.hpp"

#include "platform/json_text.hpp"
#include "platform/text.hpp"

namespace tamboa::cards {
namespace {

using json_text::ObjectInto;

// Puts a comma before each item but the first, so an empty vector gives [] and no comma trails.
template <typename T, typename Write>
void array_into(std::string& out, const std::vector<T>& items, Write write) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    write(out, items[i]);
  }
  out += ']';
}

void option_into(std::string& out, const CardOption& option) {
  ObjectInto(out).str("label", option.label).str("description", option.description).close();
}

void diff_line_into(std::string& out, const CardDiffLine& line) {
  ObjectInto members(out);
  if (line.n) {
    members.number("n", *line.n);
  } else {
    // A line without a number keeps its key with null, so every diff line has the same three
    // members.
    members.null("n");
  }
  members.str("op", line.op).str("text", line.text).close();
}

void question_into(std::string& out, const CardQuestion& question) {
  ObjectInto members(out);
  members.str("prompt", question.prompt);
  // key() writes the member's name and yields the output string, so the array goes straight in as
  // its value.
  array_into(members.key("options"), question.options, option_into);
  members.close();
}

void card_into(std::string& out, const Card& card) {
  ObjectInto members(out);
  members.str("id", card.id)
      .str("agentLabel", card.agent_label)
      .str("title", card.title)
      .str("detail", card.detail)
      .number("index", card.index)
      .number("total", card.total)
      .str("kind", card.kind)
      .str("prompt", card.prompt);
  array_into(members.key("options"), card.options, option_into);
  members.boolean("safety", card.safety);
  // The options above are written even when empty, as []. From here on an empty list or text loses
  // its key altogether, while the booleans are written whether true or false.
  if (!card.diff.empty()) array_into(members.key("diff"), card.diff, diff_line_into);
  if (!card.questions.empty()) array_into(members.key("questions"), card.questions, question_into);
  if (!card.plan.empty()) members.str("plan", card.plan);
  members.boolean("practice", card.practice);
  if (!card.agent.empty()) members.str("agent", card.agent);
  if (!card.text.empty()) members.str("text", card.text);
  members.boolean("canAnswer", card.can_answer);
  if (!card.jump_target.empty()) members.str("jumpTarget", card.jump_target);
  if (!card.project.empty()) members.str("project", card.project);
  if (!card.command.empty()) members.str("command", card.command);
  members.close();
}

// About the text's length (escapes aside): reserved at once, a long list's
// text is one allocation of its own instead of a run of doublings.
std::size_t text_size_bound(const Card& card) {
  // The constants leave room for key names, quotes and punctuation. The sum only guides reserve: a
  // text that outgrows it, through escapes for instance, is still written whole at the cost of
  // another allocation.
  std::size_t size = 320 + card.id.size() + card.agent_label.size() + card.title.size() + card.detail.size() +
                     card.kind.size() + 2 * card.prompt.size() + card.plan.size() + card.agent.size() +
                     card.jump_target.size() + card.project.size() + card.command.size();
  for (const auto& option : card.options) size += 32 + option.label.size() + option.description.size();
  for (const auto& line : card.diff) size += 40 + line.op.size() + line.text.size();
  for (const auto& question : card.questions) {
    size += 32 + question.prompt.size();
    for (const auto& option : question.options) size += 32 + option.label.size() + option.description.size();
  }
  return size;
}

}  // namespace

std::string serialize_options(const std::vector<CardOption>& options) {
  std::string out;
  array_into(out, options, option_into);
  return out;
}

std::string serialize_card(const Card& card) {
  std::string out;
  out.reserve(text_size_bound(card));
  card_into(out, card);
  return out;
}

std::string shown_command(std::string_view command) {
  constexpr std::size_t max_bytes = 4096;
  // Exactly 4096 bytes still pass unchanged and without the mark.
  if (command.size() <= max_bytes) return std::string(command);
  std::size_t kept = 0;
  std::size_t pos = 0;
  // Steps over whole characters and stops before the one that would cross the limit. With 4095
  // one-byte characters followed by a three-byte one, next becomes 4098, so kept stays at 4095.
  while (pos < command.size()) {
    std::size_t next = pos;
    (void)text::next_char(command, next);
    if (next > max_bytes) break;
    pos = next;
    kept = pos;
  }
  // Counts characters, not bytes: 5000 one-byte characters keep 4096 and report 904 more. The mark
  // is added on top, so the result is longer than the limit.
  const std::size_t left = text::char_count(command.substr(kept));
  return std::string(command.substr(0, kept)) + "\n\u2026 " + std::to_string(left) + " more characters";
}

std::string serialize_cards(const std::vector<Card>& cards) {
  // Two bytes for the brackets, then one for a comma with each card.
  std::size_t size = 2;
  for (const auto& card : cards) size += text_size_bound(card) + 1;
  std::string out;
  out.reserve(size);
  array_into(out, cards, card_into);
  return out;
}

}  // namespace tamboa::cards
