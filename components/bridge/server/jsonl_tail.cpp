/*
 * Cuts appended bytes into whole decoded lines, carrying the unfinished tail to the next call in
 * the caller's buffer.
 */
#include "bridge/server/jsonl_tail.hpp"

#include "platform/text.hpp"

namespace tamboa::server {

std::vector<std::string> take_lines(std::string& pending, std::string_view bytes) {
  pending.append(bytes);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // With "ab" pending and "c\r\nd" arriving, this yields "abc" and leaves "d".
  for (std::size_t feed = pending.find('\n'); feed != std::string::npos; feed = pending.find('\n', start)) {
    std::string_view line(pending.data() + start, feed - start);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(text::valid_utf8(line));
    start = feed + 1;
  }
  pending.erase(0, start);
  if (pending.size() > tail_pending_limit) pending.clear();
  return lines;
}

}  // namespace tamboa::server
