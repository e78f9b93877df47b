#include "platform/shell/page_transport.hpp"
#include "platform/text.hpp"

#include <cstdio>

namespace tamboa::shell {
namespace {

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return text::ascii_lower(text.substr(0, prefix.size())) == prefix;
}

}  // namespace

std::string script_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<': out += "\\x3c"; break;  // no "</script>" or "<!--" in any context
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
          // U+2028 and U+2029 end a line in older script engines.
          out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string reply_script(std::uint64_t id, bool ok, std::string_view value_json) {
  return "window.__tamboa&&window.__tamboa.resolve&&window.__tamboa.resolve(" + std::to_string(id) + "," +
         (ok ? "true" : "false") + ",JSON.parse(" + script_string(value_json) + "));";
}

std::string event_script(std::string_view event, std::string_view payload_json) {
  return "window.__tamboa&&window.__tamboa.emit&&window.__tamboa.emit(" + script_string(event) + ",JSON.parse(" +
         script_string(payload_json) + "));";
}

std::string bridge_start_script(std::string_view label) {
  return "window.__tamboa=window.__tamboa||{};window.__tamboa.label=" + script_string(label) + ";";
}

bool is_own_page(const PageOrigin& origin, std::string_view url) {
  const std::string base = origin.text();
  if (url == base) return true;
  return url.size() > base.size() && url.substr(0, base.size()) == base && url[base.size()] == '/';
}

bool is_web_address(std::string_view url) {
  return starts_with_nocase(url, "http://") || starts_with_nocase(url, "https://");
}

}  // namespace tamboa::shell
