#include "account/http/read_response.hpp"

#include "account/http/failure.hpp"
#include "platform/text.hpp"

#include <charconv>
#include <limits>
#include <utility>

namespace tamboa::account::http {
namespace {

constexpr std::uint64_t max64 = std::numeric_limits<std::uint64_t>::max();

// Digits of `base` only, after one optional "+", up to `limit`.
std::optional<std::uint64_t> parse_unsigned(std::string_view s, int base, std::uint64_t limit) {
  if (s.starts_with('+')) s.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc() || end != s.data() + s.size() || value > limit) return std::nullopt;
  return value;
}

// Calls `each(name, value)` for the head's header lines (after the status
// line); `each` returns true to stop.
template <typename Each>
void for_each_header(std::string_view head, Each&& each) {
  bool first = true;
  while (!head.empty()) {
    const auto end = head.find('\n');
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (std::exchange(first, false)) continue;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (each(text::ascii_lower(text::trim(line.substr(0, colon))), line.substr(colon + 1))) return;
  }
}

std::string_view first_line(std::string_view head) {
  std::string_view line = head.substr(0, head.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// `pos` moved past the characters that are (or are not) white space.
std::size_t skip(std::string_view line, std::size_t pos, bool white) {
  while (pos < line.size()) {
    std::size_t after = pos;
    if (text::is_white_space(text::next_char(line, after)) != white) break;
    pos = after;
  }
  return pos;
}

// The second word of a line whose words are split at Unicode white space.
std::optional<std::string_view> second_word(std::string_view line) {
  const std::size_t first_end = skip(line, skip(line, 0, true), false);
  const std::size_t start = skip(line, first_end, true);
  const std::size_t end = skip(line, start, false);
  if (end == start) return std::nullopt;
  return line.substr(start, end - start);
}

constexpr std::string_view head_end = "\r\n\r\n";
constexpr std::string_view line_end = "\r\n";

// Reads into one buffer and remembers the first failure.
class Reader {
 public:
  Reader(Connection& c, Deadline deadline) : c_(c), deadline_(deadline) {}

  std::string buffer;
  std::string failure;

  // Appends up to `size` bytes; false when the connection closed (with
  // `closed_failure` as the failure) or the read failed.
  bool more(std::size_t size, Failure closed_failure) {
    const auto got = read_with_deadline(c_, buffer, size, deadline_);
    if (!got) {
      failure = got.error();
      return false;
    }
    if (*got == 0) {
      failure = failure_text(closed_failure);
      return false;
    }
    return true;
  }

  // One chunk-section line without its CR LF, taken from the buffer.
  std::optional<std::string> line() {
    while (true) {
      const auto end = buffer.find(line_end);
      if (end != std::string::npos) {
        std::string out = text::valid_utf8(std::string_view(buffer).substr(0, end));
        buffer.erase(0, end + line_end.size());
        return out;
      }
      if (!more(LINE_READ_SIZE, Failure::short_reply)) return std::nullopt;
      if (buffer.size() > HEAD_LIMIT) {
        failure = failure_text(Failure::long_header);
        return std::nullopt;
      }
    }
  }

  Connection& connection() { return c_; }
  Deadline deadline() const { return deadline_; }

 private:
  Connection& c_;
  Deadline deadline_;
};

bool over_budget(Reader& r, std::uint64_t size, std::size_t have) {
  const std::size_t limit = r.connection().options.body_limit;
  if (have <= limit && size <= limit - have) return false;
  r.failure = failure_text(Failure::long_reply);
  return true;
}

// Chunks from the buffer on; the body ends at the zero chunk and its
// trailer lines.
std::optional<std::string> chunked_body(Reader& r) {
  std::string body;
  while (true) {
    const auto line = r.line();
    if (!line) return std::nullopt;
    const auto size = chunk_size(*line);
    if (!size) {
      r.failure = failure_text(Failure::short_reply);
      return std::nullopt;
    }
    if (*size == 0) {
      while (true) {
        const auto trailer = r.line();
        if (!trailer) return std::nullopt;
        if (trailer->empty()) return body;
      }
    }
    // Checked against what is left of the budget, so size + 2 cannot wrap.
    if (over_budget(r, *size, body.size())) return std::nullopt;
    const std::size_t piece = static_cast<std::size_t>(*size);
    while (r.buffer.size() < piece + 2) {
      if (!r.more(READ_SIZE, Failure::short_reply)) return std::nullopt;
    }
    body.append(r.buffer, 0, piece);
    r.buffer.erase(0, piece + 2);  // the two bytes after the data are not looked at
  }
}

std::optional<std::string> counted_body(Reader& r, std::uint64_t length) {
  if (over_budget(r, length, 0)) return std::nullopt;
  const std::size_t want = static_cast<std::size_t>(length);
  while (r.buffer.size() < want) {
    if (!r.more(READ_SIZE, Failure::short_reply)) return std::nullopt;
  }
  r.buffer.resize(want);
  return std::move(r.buffer);
}

// Until the server closes; a pause of one socket limit fails.
std::optional<std::string> body_until_close(Reader& r) {
  while (true) {
    const auto got = read_within_limit(r.connection(), r.buffer, READ_SIZE, r.deadline());
    if (!got) {
      r.failure = got.error();
      return std::nullopt;
    }
    if (*got == 0) return std::move(r.buffer);
    if (over_budget(r, 0, r.buffer.size())) return std::nullopt;
  }
}

}  // namespace

std::uint16_t reply_status(std::string_view head) {
  const auto word = second_word(first_line(head));
  if (!word) return 0;
  const auto value = parse_unsigned(*word, 10, std::numeric_limits<std::uint16_t>::max());
  return value ? static_cast<std::uint16_t>(*value) : 0;
}

bool is_chunked(std::string_view head) {
  bool found = false;
  for_each_header(head, [&](const std::string& name, std::string_view value) {
    found = name == "transfer-encoding" && text::ascii_lower(value).find("chunked") != std::string::npos;
    return found;
  });
  return found;
}

std::optional<std::uint64_t> content_length(std::string_view head) {
  std::optional<std::uint64_t> length;
  for_each_header(head, [&](const std::string& name, std::string_view value) {
    if (name == "content-length") length = parse_unsigned(text::trim(value), 10, max64);
    return length.has_value();
  });
  return length;
}

std::optional<std::uint64_t> chunk_size(std::string_view line) {
  return parse_unsigned(text::trim(line.substr(0, line.find(';'))), 16, max64);
}

ReplyResult read_response(Connection& c, Deadline deadline) {
  Reader r(c, deadline);
  std::size_t end = std::string::npos;
  while (true) {
    if (r.buffer.size() >= head_end.size()) end = r.buffer.find(head_end);
    if (end != std::string::npos) break;
    if (!r.more(READ_SIZE, Failure::short_reply)) return ReplyResult(std::unexpect, r.failure);
    // Checked after the read, so a read that completes the head at this
    // size fails as well.
    if (r.buffer.size() > HEAD_LIMIT) return ReplyResult(std::unexpect, failure_text(Failure::long_header));
  }
  const std::string head = text::valid_utf8(std::string_view(r.buffer).substr(0, end));
  r.buffer.erase(0, end + head_end.size());

  std::optional<std::string> body;
  if (is_chunked(head)) {
    body = chunked_body(r);
  } else if (const auto length = content_length(head)) {
    body = counted_body(r, *length);
  } else {
    body = body_until_close(r);
  }
  if (!body) return ReplyResult(std::unexpect, r.failure);
  return ReplyResult({reply_status(head), text::valid_utf8(*body)});
}

}  // namespace tamboa::account::http
