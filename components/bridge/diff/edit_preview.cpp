/*
 * Turns the JSON input of an editing tool into a few numbered diff rows. Old and new texts are
 * first collected as pairs, from the input itself, then from its nested input, then from a write
 * tool's whole content. Each pair is split into lines, the equal lines at both ends are stripped,
 * and what is left becomes removed and added rows. All pairs feed one bounded row collector, so
 * earlier pairs use up the room of later ones.
 */
#include "bridge/diff/edit_preview.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "platform/text.hpp"

namespace tamboa::diff {
namespace {

using json_text::Json;

constexpr std::string_view old_keys[] = {"old_string", "old_text", "oldText", "old"};
constexpr std::string_view new_keys[] = {"new_string", "new_text", "newText", "new"};
constexpr std::string_view content_keys[] = {"content", "contents", "new_string"};

// Tools whose input carries the whole new file rather than a pair.
constexpr std::string_view write_tools[] = {"write", "write_file"};

// The value under `tool_input`, else under `toolInput`; a present
// `tool_input` wins even when it holds nothing useful.
const Json* nested_input(const Json& input) {
  if (!input.is_object()) return nullptr;
  for (std::string_view key : {std::string_view("tool_input"), std::string_view("toolInput")}) {
    const auto it = input.find(key);
    if (it != input.end()) return &*it;
  }
  return nullptr;
}

bool is_write_tool(std::string_view tool_name) {
  const std::string name = text::ascii_lower(text::trim(tool_name));
  return std::find(std::begin(write_tools), std::end(write_tools), name) != std::end(write_tools);
}

// Each source is tried only when the ones before it gave no pair. Whole content is paired with an
// empty old text, so a write tool's rows are all "+", numbered from 1.
std::vector<EditPair> preview_pairs(std::string_view tool_name, const Json& input) {
  std::vector<EditPair> pairs;
  edit_pairs(input, pairs);
  const Json* nested = nested_input(input);
  if (pairs.empty() && nested) edit_pairs(*nested, pairs);
  if (pairs.empty() && is_write_tool(tool_name)) {
    auto content = text_field(input, content_keys);
    if (!content && nested) content = text_field(*nested, content_keys);
    if (content) pairs.push_back({std::string(), std::move(*content)});
  }
  return pairs;
}

class Preview {
 public:
  bool full() const { return lines_.size() >= max_preview_lines; }

  // Rows past the limit are dropped silently, which lets add_pair emit its rows without checking
  // for room.
  void add(std::string_view op, const std::string& line, std::size_t number) {
    if (full()) return;
    lines_.push_back({static_cast<std::uint32_t>(number), std::string(op),
                      std::string(text::clip_chars(line, max_line_chars))});
  }

  std::vector<CardDiffLine> take() { return std::move(lines_); }

 private:
  std::vector<CardDiffLine> lines_;
};

// Only the ends are compared, so equal lines between two changes show as removed and added. Old
// a,b,c against new a,x,c gives head 1 and tail 1, hence the rows " " a 1, "-" b 2, "+" x 2, " " c
// 3. Two identical texts leave just their last line as context.
void add_pair(const EditPair& pair, Preview& out) {
  const auto old_lines = render_lines(pair.old_text);
  const auto new_lines = render_lines(pair.new_text);
  const std::size_t shorter = std::min(old_lines.size(), new_lines.size());
  std::size_t head = 0;
  while (head < shorter && old_lines[head] == new_lines[head]) ++head;
  std::size_t tail = 0;
  // Stopping at shorter - head keeps a line from counting in both head and tail. Old a,a against
  // new a has head 1, so tail stays 0 and the second a is shown as removed.
  while (tail < shorter - head &&
         old_lines[old_lines.size() - 1 - tail] == new_lines[new_lines.size() - 1 - tail]) {
    ++tail;
  }
  const std::size_t old_end = old_lines.size() - tail;
  const std::size_t new_end = new_lines.size() - tail;

  if (head > 0) out.add(" ", old_lines[head - 1], head);
  for (std::size_t i = head; i < old_end; ++i) out.add("-", old_lines[i], i + 1);
  for (std::size_t i = head; i < new_end; ++i) out.add("+", new_lines[i], i + 1);
  // The trailing context row carries its number in the old text, which differs from the new one
  // when the change adds or removes lines. Numbers count from the start of the pair's text.
  if (tail > 0) out.add(" ", old_lines[old_end], old_end + 1);
}

}  // namespace

std::optional<std::string> text_field(const Json& value, std::span<const std::string_view> keys) {
  if (!value.is_object()) return std::nullopt;
  for (std::string_view key : keys) {
    const auto it = value.find(key);
    if (it != value.end() && it->is_string()) return it->get_ref<const std::string&>();
  }
  return std::nullopt;
}

void edit_pairs(const Json& value, std::vector<EditPair>& into) {
  // An explicit stack: nesting depth comes from the payload.
  std::vector<const Json*> stack{&value};
  while (!stack.empty()) {
    const Json* node = stack.back();
    stack.pop_back();
    if (!node->is_object()) continue;
    auto old_text = text_field(*node, old_keys);
    auto new_text = text_field(*node, new_keys);
    // Both sides must be strings, but either may be empty: an empty old text is a pure insertion.
    if (old_text && new_text) into.push_back({std::move(*old_text), std::move(*new_text)});
    const auto edits = node->find("edits");
    if (edits == node->end() || !edits->is_array()) continue;
    // Pushed in reverse so that the first edit is popped first and the pairs keep the order of the
    // array.
    for (auto it = edits->rbegin(); it != edits->rend(); ++it) stack.push_back(&*it);
  }
}

std::vector<std::string> render_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    std::size_t end = feed;
    // Only a carriage return right before a line feed is stripped: "a\r\nb\r" gives "a" and "b\r".
    // Empty text gives no lines at all.
    if (end > start && text[end - 1] == '\r') --end;
    lines.emplace_back(text.substr(start, end - start));
    start = feed + 1;
  }
  return lines;
}

std::vector<CardDiffLine> edit_preview(std::string_view tool_name, const Json& tool_input) {
  Preview out;
  for (const auto& pair : preview_pairs(tool_name, tool_input)) {
    if (out.full()) break;
    add_pair(pair, out);
  }
  return out.take();
}

}  // namespace tamboa::diff
