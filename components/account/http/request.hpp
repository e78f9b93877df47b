#pragma once
// One HTTP/1.1 request to the account service and its reply: one
// connection, Connection: close, one deadline from the start to the last
// byte. No retries, no redirects followed, nothing kept between calls;
// any status is a reply. Blocks the calling thread.
#include "account/account_reply.hpp"
#include "account/http/exchange_options.hpp"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace tamboa::account::http {

// `base` is what account::base_url gave. An empty token sends no
// Authorization line. Nothing is sent to a base that fails the endpoint
// checks, and never a token over plain HTTP.
ReplyResult request(std::string_view base, std::string_view method, std::string_view path,
                    std::string_view body, std::string_view token, const ExchangeOptions& options = {});

// A POST without a token to a path under "/v1/".
ReplyResult post_v1(std::string_view base, std::string_view path, std::string_view body,
                    const ExchangeOptions& options = {});

// The HTTPS part for an endpoint already checked: resolve, connect, TLS,
// write, read, all before `deadline`.
ReplyResult exchange(const std::string& host, std::uint16_t port, std::string_view prefix,
                     std::string_view method, std::string_view path, std::string_view body,
                     std::string_view token, std::chrono::steady_clock::time_point deadline,
                     const ExchangeOptions& options = {});

}  // namespace tamboa::account::http
