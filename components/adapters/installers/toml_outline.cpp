/*
 * Walks a TOML text once, front to back, with one cursor, and notes headers, assigned keys and the
 * line starts that lie inside values. The main loop looks at the start of each statement and
 * branches to a comment, a header or a key. Names in headers and keys go through the same
 * key_path, and value then moves the cursor past whatever is assigned. A line that does not read
 * as a key is skipped instead of ending the scan.
 */
#include "adapters/installers/toml_outline.hpp"

#include <optional>

#include "platform/text.hpp"

namespace tamboa::profile {
namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}

  TomlOutline run() {
    TomlOutline outline;
    // Points into the local outline, so it is valid only while run executes; value and
    // multi_line_string append through it.
    value_lines_ = &outline.value_lines;
    std::vector<std::string> section;
    while (pos_ < s_.size()) {
      skip_blanks();
      if (at_line_end()) {
        skip_line();
        continue;
      }
      if (peek() == '#') {
        skip_line();
        continue;
      }
      if (peek() == '[') {
        const bool array = peek(1) == '[';
        pos_ += array ? 2 : 1;
        auto path = key_path();
        skip_line();
        if (!path) continue;
        section = *path;
        outline.definitions.push_back(
            {array ? TomlDefinition::Kind::array_table : TomlDefinition::Kind::table, section, {}});
        continue;
      }
      auto key = key_path();
      skip_blanks();
      if (!key || peek() != '=') {
        skip_line();  // not a key the writers need to know about
        continue;
      }
      ++pos_;
      // Recorded before the value is read, so a key whose value runs off the end is still listed:
      // `a = [1,` yields the key a with complete set to false.
      outline.definitions.push_back({TomlDefinition::Kind::key, section, *key});
      if (!value()) {
        outline.complete = false;
        break;
      }
    }
    return outline;
  }

 private:
  // Gives NUL past the end, which matches none of the characters tested for, so callers can look
  // ahead without a bounds check.
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
  bool starts(std::string_view what) const { return s_.substr(pos_).starts_with(what); }
  bool at_line_end() const { return pos_ >= s_.size() || peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }

  void skip_blanks() {
    while (peek() == ' ' || peek() == '\t') ++pos_;
  }

  void skip_line() {
    const auto end = s_.find('\n', pos_);
    pos_ = end == std::string_view::npos ? s_.size() : end + 1;
  }

  static bool bare_char(char c) {
    return text::is_ascii_alnum(c) || c == '_' || c == '-';
  }

  // A one-line string starting at the quote; its content, escapes of the
  // basic form reduced to the escaped character.
  std::optional<std::string> one_line_string() {
    const char quote = peek();
    ++pos_;
    std::string out;
    while (pos_ < s_.size() && peek() != '\n') {
      const char c = s_[pos_++];
      if (c == quote) return out;
      if (c == '\\' && quote == '"' && pos_ < s_.size()) {
        out += s_[pos_++];
        continue;
      }
      out += c;
    }
    return std::nullopt;
  }

  // Reads parts separated by dots, with blanks allowed around each: `a . "b.c"` gives a and b.c,
  // since a dot inside quotes does not split. On success the cursor rests on the first character
  // after the path, such as `]` or `=`. An empty part, as in `a..b`, gives nullopt.
  std::optional<std::vector<std::string>> key_path() {
    std::vector<std::string> path;
    while (true) {
      skip_blanks();
      if (peek() == '"' || peek() == '\'') {
        auto part = one_line_string();
        if (!part) return std::nullopt;
        path.push_back(std::move(*part));
      } else {
        const std::size_t start = pos_;
        while (bare_char(peek())) ++pos_;
        if (pos_ == start) return std::nullopt;
        path.emplace_back(s_.substr(start, pos_ - start));
      }
      skip_blanks();
      if (peek() != '.') return path;
      ++pos_;
    }
  }

  // Steps over one value; false when the text ends before the value does.
  bool value() {
    int depth = 0;
    while (pos_ < s_.size()) {
      const char c = peek();
      // Has to come before the single quote test, or the fence would read as an empty string
      // followed by an opening quote.
      if (starts("\"\"\"") || starts("'''")) {
        if (!multi_line_string()) return false;
        continue;
      }
      if (c == '"' || c == '\'') {
        one_line_string();
        continue;
      }
      if (c == '#') {
        // Stops on the newline, not after it, so the code below can still end the value or note
        // the next line start.
        const auto end = s_.find('\n', pos_);
        pos_ = end == std::string_view::npos ? s_.size() : end;
        continue;
      }
      ++pos_;
      if (c == '[' || c == '{') ++depth;
      if ((c == ']' || c == '}') && depth > 0) --depth;
      // Only a newline outside all brackets ends the value. Within them pos_ is already past it,
      // so for `a = [` with `1]` on the next line the offset noted is 6.
      if (c == '\n' && depth == 0) return true;
      if (c == '\n') value_lines_->push_back(pos_);
    }
    return depth == 0;
  }

  bool multi_line_string() {
    const std::string_view fence = s_.substr(pos_, 3);
    const bool basic = fence[0] == '"';
    pos_ += 3;
    while (pos_ < s_.size()) {
      if (peek() == '\n') value_lines_->push_back(pos_ + 1);
      if (basic && peek() == '\\') {
        // The pair is skipped as a whole, so the newline test above never sees this line break and
        // its offset is noted here.
        if (peek(1) == '\n') value_lines_->push_back(pos_ + 2);
        pos_ += 2;
        continue;
      }
      if (starts(fence)) {
        pos_ += 3;
        // Up to two quotes of the same kind may close the content itself.
        for (int extra = 0; extra < 2 && peek() == fence[0]; ++extra) ++pos_;
        return true;
      }
      ++pos_;
    }
    return false;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::vector<std::size_t>* value_lines_ = nullptr;
};

}  // namespace

TomlOutline toml_outline(std::string_view text) { return Scanner(text).run(); }

}  // namespace tamboa::profile
