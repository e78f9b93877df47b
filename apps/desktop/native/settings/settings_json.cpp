/*
 * Parses settings text into a Document and writes a Document back as indented JSON. Reading turns
 * malformed or too deeply nested input into none instead of an exception. Writing recurses through
 * the value with keys sorted and numbers in a fixed form, so equal content gives equal text
 * whatever order its members were added in.
 */
#include "desktop/native/settings/settings_json.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/text.hpp"

namespace tamboa::settings {
namespace {

// Depth counts from 0 at the outermost value: a number inside 255 nested arrays is still read,
// inside 256 it is refused. The limit also bounds the recursion of write_value for parsed
// documents.
constexpr int max_depth = 256;

// Thrown out of the parser's callback to stop at once. Returning false there would merely drop the
// value and let parsing go on.
struct TooDeep {};

void append_escaped(std::string& out, std::string_view raw) {
  const std::string s = text::valid_utf8(raw);
  out += '"';
  for (char ch : s) {
    // Compared as unsigned, because the bytes of non-ASCII characters are negative where char is
    // signed and would then count as control characters.
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (byte < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", byte);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// `level` is the depth of the value itself: its children are indented one step of two spaces
// further, and the closing bracket returns to `level`. The caller has already placed the opening
// position, so nothing is indented before the first character.
void write_value(std::string& out, const Document& value, int level) {
  const auto indent = [&](int n) {
    out += '\n';
    out.append(static_cast<std::size_t>(n) * 2, ' ');
  };
  switch (value.type()) {
    case Document::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      // Sorts pointers, so no member is copied; they stay valid because the document is not
      // changed meanwhile. Keys compare byte by byte, which puts "Z" before "a".
      std::vector<const Document::object_t::value_type*> members;
      for (const auto& member : value.get_ref<const Document::object_t&>()) members.push_back(&member);
      std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->first < b->first; });
      out += '{';
      bool first = true;
      for (const auto* member : members) {
        if (!first) out += ',';
        first = false;
        indent(level + 1);
        append_escaped(out, member->first);
        out += ": ";
        write_value(out, member->second, level + 1);
      }
      indent(level);
      out += '}';
      return;
    }
    case Document::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        indent(level + 1);
        write_value(out, element, level + 1);
      }
      indent(level);
      out += ']';
      return;
    }
    case Document::value_t::string:
      append_escaped(out, value.get_ref<const std::string&>());
      return;
    case Document::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Document::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case Document::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Document::value_t::number_float:
      out += float_text(value.get<double>());
      return;
    // Binary and discarded values have no JSON form and become null, which keeps the output
    // parseable.
    case Document::value_t::null:
    case Document::value_t::binary:
    case Document::value_t::discarded:
      out += "null";
      return;
  }
}

}  // namespace

std::optional<Document> parse_document(std::string_view text) {
  // The parser would skip a byte-order mark and stop at a NUL; neither is
  // JSON text.
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return std::nullopt;
  const Document::parser_callback_t watch = [](int depth, Document::parse_event_t, Document&) {
    if (depth >= max_depth) throw TooDeep{};
    return true;
  };
  try {
    return Document::parse(text, watch);
  } catch (const TooDeep&) {
    return std::nullopt;
  } catch (const Document::exception&) {
    return std::nullopt;
  }
}

// Adds no newline at the end; a caller that wants one appends it.
std::string pretty_json(const Document& value) {
  std::string out;
  write_value(out, value, 0);
  return out;
}

std::string float_text(double value) {
  // JSON has no spelling for infinity or NaN.
  if (!std::isfinite(value)) return "null";
  // Shortest round-trip digits in scientific form, then laid out the way
  // Python's repr lays them out.
  char buf[64];
  const auto done = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(done.ptr - buf));
  const auto e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  const int exponent = std::stoi(std::string(sci.substr(e + 1)));
  std::string sign;
  if (mantissa.starts_with('-')) {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char ch : mantissa) {
    if (ch != '.') digits += ch;
  }
  const int n = static_cast<int>(digits.size());
  // For 1234.5 the scientific form is 1.2345e+03: the digits are 12345, the exponent 3 and the
  // point 4, which gives 1234.5.
  const int point = exponent + 1;  // digits before the decimal point
  // Plain notation covers points from -3 to 16. 0.00012 has point -3 and becomes 0. plus three
  // zeros plus 12; 0.000012 has point -4 and is written 1.2e-05. At the other end 1e15 is written
  // out in full and 1e16 stays 1e+16.
  if (point > -4 && point <= 16) {
    if (point <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    // The added .0 keeps the value a float when it is read back: 5 as a double is written 5.0, and
    // zero 0.0.
    if (point >= n) return sign + digits + std::string(static_cast<std::size_t>(point - n), '0') + ".0";
    return sign + digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  std::string out = sign + digits.substr(0, 1);
  if (n > 1) out += "." + digits.substr(1);
  const int shown = point - 1;
  char exp[16];
  // At least two exponent digits, with the sign written separately: 1e-7 gives 1e-07, and 1e100
  // keeps its three digits.
  std::snprintf(exp, sizeof exp, "e%c%02d", shown < 0 ? '-' : '+', shown < 0 ? -shown : shown);
  return out + exp;
}

}  // namespace tamboa::settings
