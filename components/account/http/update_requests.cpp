/*
 * Decides which update addresses are acceptable, fetches the manifest through exchange, and reads
 * a package reply from a connection the caller has already written to. pick_endpoint reduces an
 * address to a configured host and a path, and get_update_manifest goes on only with its result.
 * Failures found here become the one fixed text, while a failed read in download_to_file keeps its
 * own.
 */
#include "account/http/update_requests.hpp"

#include "account/http/read_response.hpp"
#include "account/http/request.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <array>

namespace tamboa::account::http {
namespace {

constexpr std::string_view update_https_scheme = "https://";
constexpr std::string_view manifest_path = "/updates/latest.json";
constexpr std::array<std::string_view, 3> update_roots{"/updates/", "/files/", "/download/"};

std::string failure() { return std::string(UPDATE_FAILURE); }

template <typename T>
Result<T> fail() {
  return Result<T>(std::unexpect, failure());
}

bool same_host(std::string_view a, std::string_view b) {
  // An empty configured host must not match, not even an empty name.
  return !b.empty() && text::ascii_lower(a) == text::ascii_lower(b);
}

}  // namespace

Result<EndpointPick> pick_endpoint(std::string_view address, const UpdateHosts& hosts) {
  using R = Result<EndpointPick>;
  const std::string_view trimmed = text::trim(address);
  if (!trimmed.starts_with(update_https_scheme) || trimmed.size() == update_https_scheme.size()) return fail<EndpointPick>();
  const std::string_view rest = trimmed.substr(update_https_scheme.size());
  // Looks at everything after the scheme, query included. An "@" could put user information in
  // front of the real host.
  if (rest.find_first_of("@\\# ") != std::string_view::npos) return fail<EndpointPick>();
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return fail<EndpointPick>();
  std::string_view authority = rest.substr(0, slash);
  // One ":443" is dropped, so a colon still present means another port: "host:8443" keeps its
  // colon and is refused.
  if (authority.ends_with(":443")) authority.remove_suffix(4);
  if (authority.empty() || authority.find(':') != std::string_view::npos) return fail<EndpointPick>();
  std::string host;
  if (same_host(authority, hosts.mirror)) {
    // The configured spelling is returned, not the one in the address, so letter case from outside
    // goes no further.
    host = hosts.mirror;
  } else if (same_host(authority, hosts.service)) {
    host = hosts.service;
  } else {
    return fail<EndpointPick>();
  }
  const std::string path = "/" + std::string(rest.substr(slash + 1));
  // Only the part before "?" goes through the path checks, while the returned path keeps its
  // query: "/files/a?x=.." passes, "/files/../a" does not.
  const std::string_view checked = std::string_view(path).substr(0, path.find('?'));
  if (checked.find("..") != std::string_view::npos || checked.find('\\') != std::string_view::npos ||
      checked.find("//") != std::string_view::npos) {
    return fail<EndpointPick>();
  }
  // Each root ends in "/", so "/filesystem/a" does not count as being under "/files/".
  const bool under_root = std::any_of(update_roots.begin(), update_roots.end(),
                                      [&](std::string_view root) { return checked.starts_with(root); });
  if (!under_root) return fail<EndpointPick>();
  return R({std::move(host), path});
}

Result<std::string> get_update_manifest(std::string_view address, const UpdateHosts& hosts,
                                        ExchangeOptions options) {
  using R = Result<std::string>;
  const auto pick = pick_endpoint(address, hosts);
  if (!pick) return R(std::unexpect, pick.error());
  if (pick->path != manifest_path) return fail<std::string>();
  // The options are a copy, so these limits replace the caller's for this call only.
  options.request_limit = std::chrono::milliseconds(5000);
  options.body_limit = MANIFEST_LIMIT;
  const auto reply = exchange(pick->host, 443, "", "GET", pick->path, "", "", Clock::now() + options.request_limit,
                              options);
  if (!reply || reply->status != 200 || reply->body.size() > MANIFEST_LIMIT) return fail<std::string>();
  return R(reply->body);
}

// Gathers the body in memory and writes no file. The status is returned without being judged, so
// the caller must look at it before using the body.
Result<DownloadReply> download_to_file(Connection& c, Deadline deadline, const DownloadProgress& progress,
                                       std::uint64_t limit) {
  using R = Result<DownloadReply>;
  std::string buffer;
  std::size_t head_end = std::string::npos;
  for (;;) {
    if (buffer.size() >= 4) {
      head_end = buffer.find("\r\n\r\n");
      if (head_end != std::string::npos) break;
    }
    const auto n = read_with_deadline(c, buffer, DOWNLOAD_READ_SIZE, deadline);
    if (!n) return R(std::unexpect, n.error());
    if (*n == 0 || buffer.size() > DOWNLOAD_HEAD_LIMIT) return fail<DownloadReply>();
  }
  const std::string head = buffer.substr(0, head_end);
  DownloadReply reply;
  reply.status = reply_status(head);
  if (is_chunked(head)) return fail<DownloadReply>();
  // The read that completed the head may have brought the first body bytes too; they are kept, and
  // the four bytes of the blank line are skipped.
  reply.body = buffer.substr(head_end + 4);
  buffer.clear();
  buffer.shrink_to_fit();
  const auto report = [&](std::uint64_t received, std::uint64_t total) {
    // The last read can run past the announced length, so the count is capped at the total.
    if (progress) progress(std::min(received, total), total);
  };
  if (const auto length = content_length(head)) {
    // Refused on the announcement alone, before any more of the body is read.
    if (*length > limit) return fail<DownloadReply>();
    report(reply.body.size(), *length);
    while (reply.body.size() < *length) {
      const auto n = read_with_deadline(c, reply.body, DOWNLOAD_READ_SIZE, deadline);
      if (!n) return R(std::unexpect, n.error());
      if (*n == 0 || reply.body.size() > limit) return fail<DownloadReply>();
      report(reply.body.size(), *length);
    }
    // The total is reported again even if the loop already reached it, and a length of 0 reports 0
    // of 0. A listener must cope with a repeated last call and a zero total.
    report(*length, *length);
    // Drops bytes beyond the announced length: with length 10 and 12 bytes received, the last two
    // go.
    reply.body.resize(*length);
    return R(std::move(reply));
  }
  // Without a length, the end of the stream marks the end of the body. No progress is reported, as
  // there is no total to give.
  for (;;) {
    const auto n = read_with_deadline(c, reply.body, DOWNLOAD_READ_SIZE, deadline);
    if (!n) return R(std::unexpect, n.error());
    if (*n == 0) break;
    if (reply.body.size() > limit) return fail<DownloadReply>();
  }
  return R(std::move(reply));
}

std::string status_error(std::string_view) { return failure(); }
std::string couldnt_check_error(std::string_view) { return failure(); }

}  // namespace tamboa::account::http
