#include "adapters/installers/line_diff.hpp"

#include <cstdint>
#include <vector>

#include "platform/digest.hpp"

namespace tamboa::profile {
namespace {

// Beyond this many table cells the differing middle is shown as removed
// and added whole, so a huge file cannot exhaust memory.
constexpr std::size_t table_limit = 4u << 20;

std::vector<std::string_view> diff_lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}

void emit(std::string& out, char mark, std::string_view line) {
  if (!out.empty()) out += '\n';
  out += mark;
  out.append(line);
}

}  // namespace

std::string line_diff(std::string_view old_text, std::string_view new_text, std::string_view path) {
  if (old_text == new_text) return "No changes.\n";
  std::string head = "--- " + std::string(path) + "\n+++ " + std::string(path) + "\n";
  const auto a = diff_lines_of(old_text);
  const auto b = diff_lines_of(new_text);
  std::string body;
  // Equal leading lines are matched by the walk anyway; the table covers
  // the rest, whose longest common subsequences do not depend on them.
  std::size_t first = 0;
  while (first < a.size() && first < b.size() && a[first] == b[first]) emit(body, ' ', a[first++]);
  const std::size_t n = a.size() - first;
  const std::size_t m = b.size() - first;
  if (n != 0 && m != 0 && (n + 1) * (m + 1) <= table_limit) {
    std::vector<std::uint32_t> table((n + 1) * (m + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return table[i * (m + 1) + j]; };
    for (std::size_t i = n; i-- > 0;) {
      for (std::size_t j = m; j-- > 0;) {
        at(i, j) = a[first + i] == b[first + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    std::size_t i = 0, j = 0;
    while (i < n && j < m) {
      if (a[first + i] == b[first + j]) {
        emit(body, ' ', a[first + i]);
        ++i;
        ++j;
      } else if (at(i + 1, j) >= at(i, j + 1)) {
        emit(body, '-', a[first + i++]);
      } else {
        emit(body, '+', b[first + j++]);
      }
    }
    for (; i < n; ++i) emit(body, '-', a[first + i]);
    for (; j < m; ++j) emit(body, '+', b[first + j]);
  } else {
    for (std::size_t i = 0; i < n; ++i) emit(body, '-', a[first + i]);
    for (std::size_t j = 0; j < m; ++j) emit(body, '+', b[first + j]);
  }
  std::string out = head + body;
  if (!out.ends_with('\n')) out += '\n';
  return out;
}

std::string diff_hash(std::string_view diff) {
  // The digest only fails when the crypto library does; an empty hash then
  // matches no preview, so nothing is written.
  return digest::sha256_hex(diff).value_or("");
}

}  // namespace tamboa::profile
