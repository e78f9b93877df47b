/*
 * Reads and writes the JSON of agents' settings files while keeping the order of members.
 * parse_document goes over the text twice, first with DuplicateNames to look for repeated names
 * and then to build the document; failures come back as text in the Answer.
 */
#include "adapters/installers/agent_json.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

namespace tamboa::profile {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// "[json.exception.parse_error.101] parse error at line 1, column 2: x"
// gives "x"; the position is appended in the program's own words.
std::string reader_message(const char* what) {
  std::string_view text(what);
  if (const auto at = text.find("column "); at != std::string_view::npos) {
    if (const auto colon = text.find(": ", at); colon != std::string_view::npos) return std::string(text.substr(colon + 2));
  }
  if (const auto bracket = text.find("] "); bracket != std::string_view::npos) return std::string(text.substr(bracket + 2));
  return std::string(text);
}

// The reader keeps only the last of two members of one name, so a write
// would drop the user's earlier value: the first name met twice is found
// before anything is read into a document.
class DuplicateNames {
 public:
  // Set when the pass stopped at a repeated name; empty after a full pass and also after a syntax
  // error.
  std::optional<std::string> twice;

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(std::int64_t) { return true; }
  bool number_unsigned(std::uint64_t) { return true; }
  bool number_float(double, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(std::vector<std::uint8_t>&) { return true; }
  bool start_object(std::size_t) {
    names_.emplace_back();
    return true;
  }
  bool end_object() {
    names_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool key(std::string& name) {
    // Each open object has its own set, so {"a":{"a":1}} is accepted, while {"a":1,"a":2} stops at
    // the second "a". Returning false ends the pass.
    if (names_.back().insert(name).second) return true;
    twice = name;
    return false;
  }
  // Ends the pass without throwing, so that Document::parse meets the same fault and throws it
  // with its position.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  std::vector<std::set<std::string>> names_;
};

}  // namespace

std::string json_file_text(const Document& document) {
  // The replace handler matters: by default dump throws on a string that is not valid UTF-8. The
  // false leaves non-ASCII characters unescaped.
  return document.dump(2, ' ', false, Document::error_handler_t::replace) + "\n";
}

std::string_view without_byte_order_mark(std::string_view text) {
  // The result is a view into the caller's text and must not outlive it.
  return text.starts_with(byte_order_mark) ? text.substr(byte_order_mark.size()) : text;
}

installers::Answer<Document> parse_document(std::string_view text) {
  try {
    DuplicateNames names;
    // The result is not needed: a repeated name is left in twice, and a syntax error is raised
    // again by the parse below.
    Document::sax_parse(text, &names);
    if (names.twice) {
      return installers::Answer<Document>(std::unexpect, 
          "the member " + Document(*names.twice).dump(-1, ' ', false, Document::error_handler_t::replace) +
          " is named twice in one object");
    }
    return installers::Answer<Document>(Document::parse(text));
  } catch (const Document::parse_error& e) {
    const std::size_t end = std::min<std::size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < end; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return installers::Answer<Document>(std::unexpect, reader_message(e.what()) + " at line " + std::to_string(line) +
                                              " column " + std::to_string(column));
  } catch (const std::exception& e) {
    // Faults that are not parse errors, such as the number 1e999 being out of range, carry the
    // reader's text without a line and column.
    return installers::Answer<Document>(std::unexpect, e.what());
  }
}

}  // namespace tamboa::profile
