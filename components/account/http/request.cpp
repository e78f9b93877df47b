/*
 * Takes a request from a base address to its reply. The request function fixes the deadline and
 * chooses between the plain test exchange and HTTPS; post_v1 narrows it to tokenless POSTs. Both
 * routes resolve, connect, tune the socket, write and read in that order, on a connection local to
 * the call, and the first step that fails ends it with that step's text. HTTPS puts the handshake
 * before the first request byte is written.
 */
#include "account/http/request.hpp"

#include "account/http/connection.hpp"
#include "account/http/endpoint.hpp"
#include "account/http/failure.hpp"
#include "account/http/read_response.hpp"
#include "account/http/request_head.hpp"
#include "account/http/test_form.hpp"

namespace tamboa::account::http {
namespace {

constexpr std::string_view v1_prefix = "/v1/";
constexpr std::string_view http_scheme = "http://";
constexpr std::uint16_t plain_port = 80;

// Two forms: a known kind of failure is turned into its text here, while a step that already
// produced a text has it passed on unchanged.
ReplyResult fail(Failure f) { return ReplyResult(std::unexpect, failure_text(f)); }
ReplyResult fail(std::string text) { return ReplyResult(std::unexpect, std::move(text)); }

// The test base only: plain HTTP to port 80 of its address, the path as
// given, no TLS.
ReplyResult plain_exchange(std::string_view form, std::string_view method, std::string_view path,
                           std::string_view body, Deadline deadline, const ExchangeOptions& options) {
  // Cuts seven characters without looking at them, so the form must begin with the scheme.
  const std::string address(form.substr(http_scheme.size()));
  const auto to = resolve_with_deadline(address, plain_port, deadline, options);
  if (!to) return fail(to.error());
  Connection c(options);
  if (auto failed = connect_with_deadline(c, *to, deadline)) return fail(std::move(*failed));
  if (auto failed = tune_socket(c)) return fail(std::move(*failed));
  // The empty token keeps the Authorization line out of the head.
  if (auto failed = write_request(c, host_header(address, plain_port), method, path, body, {}, deadline)) {
    return fail(std::move(*failed));
  }
  return read_response(c, deadline);
}

}  // namespace

ReplyResult exchange(const std::string& host, std::uint16_t port, std::string_view prefix,
                     std::string_view method, std::string_view path, std::string_view body,
                     std::string_view token, Deadline deadline, const ExchangeOptions& options) {
  // Joined before the check, so what is checked is the same string that goes on the request line,
  // prefix included.
  const std::string full_path = std::string(prefix) + std::string(path);
  // Done before resolving, so a refused request causes no lookup and no connection.
  if (!is_sendable_request(method, full_path, token)) return fail(Failure::unsafe_request);
  const auto to = resolve_with_deadline(host, port, deadline, options);
  if (!to) return fail(to.error());
  Connection c(options);
  if (auto failed = connect_with_deadline(c, *to, deadline)) return fail(std::move(*failed));
  // tls_handshake takes no deadline of its own, so the limits have to be on the connection before
  // it starts.
  if (auto failed = set_handshake_limits(c, deadline)) return fail(std::move(*failed));
  auto credentials = make_credentials(options);
  if (!credentials) return fail(credentials.error());
  if (auto failed = tls_handshake(c, std::move(*credentials), host)) return fail(std::move(*failed));
  if (auto failed = tune_socket(c)) return fail(std::move(*failed));
  if (auto failed = write_request(c, host_header(host, port), method, full_path, body, token, deadline)) {
    return fail(std::move(*failed));
  }
  return read_response(c, deadline);
}

ReplyResult request(std::string_view base, std::string_view method, std::string_view path,
                    std::string_view body, std::string_view token, const ExchangeOptions& options) {
  // Taken before the address is even parsed; each later step gets this same moment, so a slow
  // lookup leaves less time for the read.
  const Deadline deadline = Clock::now() + options.request_limit;
  const std::string_view trimmed = trim_base(base);
  // The trimmed base must equal the test form exactly. When there is no form, this branch is
  // skipped and only the endpoint parser decides.
  if (const auto form = plain_http_test_form(); form && trimmed == *form) {
    // Even in test builds a token never travels in the clear.
    if (!token.empty()) return fail(Failure::https_only);
    // This route bypasses exchange and its check, so the check is made here, on the path without
    // any prefix.
    if (!is_sendable_request(method, path, token)) return fail(Failure::unsafe_request);
    return plain_exchange(*form, method, path, body, deadline, options);
  }
  const auto endpoint = parse_endpoint(trimmed);
  if (!endpoint) return fail(Failure::https_only);
  return exchange(endpoint->host, endpoint->port, endpoint->prefix, method, path, body, token, deadline,
                  options);
}

ReplyResult post_v1(std::string_view base, std::string_view path, std::string_view body,
                    const ExchangeOptions& options) {
  // The final slash counts: "/v1" alone and "/v1x" are both refused, before a deadline is set or
  // anything is sent.
  if (!path.starts_with(v1_prefix)) return fail(Failure::v1_only);
  return request(base, "POST", path, body, {}, options);
}

}  // namespace tamboa::account::http
