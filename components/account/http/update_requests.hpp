#pragma once
// The requests that serve the updater: the release manifest, the check of
// update addresses, and the reader of a package download. Every failure the
// updater shows is the one fixed English text below.
#include "account/account_reply.hpp"
#include "account/http/connection.hpp"
#include "account/http/exchange_options.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::account::http {

inline constexpr std::string_view UPDATE_FAILURE = "Couldn't check just now.";
inline constexpr std::size_t MANIFEST_LIMIT = 65536;
inline constexpr std::size_t DOWNLOAD_READ_SIZE = 8192;
inline constexpr std::size_t DOWNLOAD_HEAD_LIMIT = 65536;  // 65,537 buffered bytes without a whole head fail
inline constexpr std::uint64_t DOWNLOAD_LIMIT = 125829120;  // 120 MiB

// The two hosts an update address may name, as the build sets them; an
// empty one matches nothing.
struct UpdateHosts {
  std::string service;
  std::string mirror;
};

// The endpoint's host as configured and the address's path, query included.
struct EndpointPick {
  std::string host;
  std::string path;
};

struct DownloadReply {
  std::uint16_t status = 0;
  std::string body;  // the bytes as they came, no decoding
};

// (bytes received so far, announced total).
using DownloadProgress = std::function<void(std::uint64_t received, std::uint64_t total)>;

// An https address on port 443 of one of the two hosts with a path under
// /updates/, /files/ or /download/ (the part before "?" checked for "..",
// "\" and "//"), else the failure text.
Result<EndpointPick> pick_endpoint(std::string_view address, const UpdateHosts& hosts);

// The same rule under the name the download uses.
inline Result<EndpointPick> check_update_url(std::string_view address, const UpdateHosts& hosts) {
  return pick_endpoint(address, hosts);
}

// GET /updates/latest.json (no query) within 5 s: the body of a 200 reply of
// at most 65,536 bytes, else the failure text. The options' resolver and
// trust file are the tests' way to a test server; the port asked is 443.
Result<std::string> get_update_manifest(std::string_view address, const UpdateHosts& hosts,
                                        ExchangeOptions options = {});

// Reads the reply of a package GET already written on `c`, every read
// bounded by `deadline`. A chunked reply, a head of 65,537 bytes or more, a
// length or body over `limit` and an early close fail with the update
// failure text; a failed read gives its own text.
Result<DownloadReply> download_to_file(Connection& c, Deadline deadline, const DownloadProgress& progress,
                                       std::uint64_t limit = DOWNLOAD_LIMIT);

// A failed TLS handshake or write, dropped for the update failure text.
std::string status_error(std::string_view handshake_failure);
std::string couldnt_check_error(std::string_view stream_error);

}  // namespace tamboa::account::http
