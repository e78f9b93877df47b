/*
 * Finds the lines of a YAML text that begin inside a value opened earlier. For each line,
 * yaml_value_lines first asks start_of what the state left by the lines before makes of it, then
 * lets scan update that state. Lines therefore have to be fed in order, with one scanner per text.
 * Lines of a block scalar are not scanned, because quotes and brackets in them are plain text.
 */
#include "adapters/installers/yaml_outline.hpp"

#include <optional>

namespace tamboa::profile {
namespace {

bool blank_char(char c) { return c == ' ' || c == '\t'; }

class LineScanner {
 public:
  // Walks one line from `pos`; what stays open carries over to the next.
  void scan(std::string_view line, std::size_t pos, std::size_t indent) {
    // Quotes and block marks count only where a token may begin: the apostrophe in `it's` follows
    // a letter and opens nothing. A line that continues a quoted scalar is not at such a place.
    bool token_start = quote_ == 0;
    for (; pos < line.size(); ++pos) {
      const char c = line[pos];
      // The line end counts as a blank, so the colon of a bare `key:` still introduces a value.
      const char next = pos + 1 < line.size() ? line[pos + 1] : ' ';
      if (quote_ == '"') {
        if (c == '\\') {
          ++pos;
        } else if (c == '"') {
          quote_ = 0;
        }
        continue;
      }
      if (quote_ == '\'') {
        // A doubled quote stands for one quote character, so `'it''s'` closes only at its last
        // quote.
        if (c == '\'' && next == '\'') {
          ++pos;
        } else if (c == '\'') {
          quote_ = 0;
        }
        continue;
      }
      if (blank_char(c)) continue;
      if (c == '#' && (pos == 0 || blank_char(line[pos - 1]))) return;  // a comment to the end
      if (token_start && (c == '"' || c == '\'')) {
        quote_ = c;
        token_start = false;
      } else if ((c == '[' || c == '{') && (token_start || flow_ > 0)) {
        ++flow_;
        token_start = true;
      } else if (flow_ > 0 && (c == ']' || c == '}')) {
        --flow_;
        token_start = false;
      } else if (flow_ > 0 && c == ',') {
        token_start = true;
      } else if ((c == ':' || ((c == '-' || c == '?') && token_start)) && blank_char(next)) {
        token_start = true;
      } else if (token_start && (c == '&' || c == '!')) {
        // An anchor or a tag comes before the value it names.
        while (pos + 1 < line.size() && !blank_char(line[pos + 1])) ++pos;
      } else if (token_start && flow_ == 0 && (c == '|' || c == '>')) {
        // Steps over marks such as the `2-` in `|2-` and then blanks. Only a line end or a comment
        // may follow; with other text after it the character is ordinary content.
        std::size_t at = pos + 1;
        while (at < line.size() &&
               (line[at] == '+' || line[at] == '-' || (line[at] >= '0' && line[at] <= '9')))
          ++at;
        while (at < line.size() && blank_char(line[at])) ++at;
        if (at == line.size() || line[at] == '#') {
          block_parent_ = indent;
          return;
        }
        token_start = false;
      } else {
        token_start = false;
      }
    }
  }

  enum class Start { outside, block_scalar, open_value };

  // Where the line starts; a line a block scalar does not take ends it.
  Start start_of(std::string_view line, std::size_t indent) {
    if (block_parent_) {
      // The indent equals the length on an empty or all-space line, so such a line never ends the
      // block. Otherwise, with an opening line indented by 2, a line needs at least 3 spaces to
      // belong.
      if (indent == line.size() || indent > *block_parent_) return Start::block_scalar;
      block_parent_.reset();
    }
    return quote_ != 0 || flow_ > 0 ? Start::open_value : Start::outside;
  }

 private:
  // Set only while no quote or flow collection is open, so a block scalar never overlaps the other
  // two states.
  std::optional<std::size_t> block_parent_;
  char quote_ = 0;
  int flow_ = 0;
};

}  // namespace

std::vector<std::size_t> yaml_value_lines(std::string_view text) {
  std::vector<std::size_t> inside;
  LineScanner scanner;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(start, stop - start);
    // A carriage return left in place would look like text after `|` and make empty lines seem
    // filled.
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ') ++indent;
    switch (scanner.start_of(line, indent)) {
      case LineScanner::Start::block_scalar:
        inside.push_back(start);
        break;  // text, nothing opens
      case LineScanner::Start::open_value:
        inside.push_back(start);
        scanner.scan(line, 0, indent);
        break;
      case LineScanner::Start::outside:
        scanner.scan(line, indent, indent);
        break;
    }
    start = stop + 1;
  }
  return inside;
}

}  // namespace tamboa::profile
