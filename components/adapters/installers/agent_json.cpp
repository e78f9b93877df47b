#include "adapters/installers/agent_json.hpp"

#include <nlohmann/json.hpp>

namespace tamboa::profile {
namespace {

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

}  // namespace

std::string json_file_text(const Document& document) {
  return document.dump(2, ' ', false, Document::error_handler_t::replace) + "\n";
}

installers::Answer<Document> parse_document(std::string_view text) {
  try {
    return installers::Answer<Document>::ok(Document::parse(text));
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
    return installers::Answer<Document>::fail(reader_message(e.what()) + " at line " + std::to_string(line) +
                                              " column " + std::to_string(column));
  } catch (const std::exception& e) {
    return installers::Answer<Document>::fail(e.what());
  }
}

}  // namespace tamboa::profile
