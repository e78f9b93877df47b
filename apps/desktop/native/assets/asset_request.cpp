/*
 * Answers a page request from the embedded files: the path is decoded and tried under up to four
 * keys, and the first one that decompresses is returned with its content type. A key that is
 * absent and one whose stream is damaged are treated alike, so both fall to the next candidate.
 * Only .html results have their text repaired and get a policy.
 */
#include "desktop/native/assets/asset_request.hpp"

#include "platform/text.hpp"
#include "desktop/native/assets/assets.hpp"
#include "desktop/native/assets/content_type.hpp"
#include "desktop/native/assets/page_policy.hpp"

#include <array>

namespace tamboa::assets {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void note(const AssetLog& log, AssetLogLevel level, const std::string& text) {
  if (log) log(level, text);
}

constexpr std::string_view index_page = "/index.html";

}  // namespace

std::string percent_decode(std::string_view path) {
  std::string raw;
  raw.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Needs two characters after the percent sign, so a cut-off escape is copied as written. %65
    // gives 6 * 16 + 5 = 101, the letter e.
    if (path[i] == '%' && i + 2 < path.size()) {
      const int high = hex_value(path[i + 1]);
      const int low = hex_value(path[i + 2]);
      if (high >= 0 && low >= 0) {
        raw.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    raw.push_back(path[i]);
  }
  return text::valid_utf8(raw);
}

std::optional<AssetResponse> asset_request(const AssetSource& source, std::string_view path,
                                           const AssetLog& log) {
  // Removed before decoding, so /connect/ and /connect look up the same keys, while / becomes
  // empty and leads to index.html.
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  std::string rest = decoded.empty() ? std::string("index.html")
                                     : (decoded.front() == '/' ? decoded.substr(1) : decoded);

  const std::array<std::string, 4> keys{"/" + rest, "/" + rest + ".html", "/" + rest + "/index.html",
                                        std::string(index_page)};
  std::optional<std::string> bytes;
  std::size_t at = 0;
  for (; at < keys.size(); ++at) {
    bytes = get(source.table, keys[at]);
    if (bytes) break;
    if (at + 1 < keys.size()) {
      note(log, AssetLogLevel::debug, "asset " + keys[at] + " not found, trying " + keys[at + 1]);
    }
  }
  if (!bytes) {
    note(log, AssetLogLevel::error, "asset request " + std::string(path) + " failed: " + std::string(index_page) +
                                        " is missing or damaged");
    return std::nullopt;
  }

  AssetResponse response;
  response.resolved = keys[at];
  response.content_type = std::string(content_type(response.resolved, *bytes));
  if (response.resolved.ends_with(".html")) {
    // Pages go out as text, so a broken byte cannot reach the parser raw.
    *bytes = text::valid_utf8(*bytes);
    // Hashes go by the resolved key: an unknown route such as /nowhere resolves to /index.html, so
    // its policy must carry that page's hashes for the inline script to run.
    response.content_security_policy = page_policy(source.policy, csp_hashes(source.hashes, response.resolved));
  }
  response.bytes = std::move(*bytes);
  return response;
}

}  // namespace tamboa::assets
