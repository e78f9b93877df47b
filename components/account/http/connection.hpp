#pragma once
// The pieces of one HTTPS connection, in the order a request uses them:
// resolve, connect, handshake limits, TLS, tuning, then writes and reads.
// Every wait is bounded: by the request's deadline, or by the connection's
// per-operation limit, whichever the step calls for. The update download
// uses the same pieces.
#include "account/account_reply.hpp"
#include "account/http/exchange_options.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::account::http {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// Nothing on success, else the failure text.
using Status = std::optional<std::string>;

// One request's connection: its own event loop, the socket and, over TLS,
// the stream. The socket closes when it goes; nothing outlives a request.
struct Connection {
  explicit Connection(ExchangeOptions options) : options(std::move(options)) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket{io};
  std::shared_ptr<boost::asio::ssl::context> credentials;
  std::optional<boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>> tls;
  // How long one socket operation may wait: the time left when the
  // handshake starts, then the steady socket limit.
  std::chrono::milliseconds wait_limit{0};
  ExchangeOptions options;
};

// One address for host and port from a short-lived resolver thread that
// is never waited for beyond the deadline; a late answer is dropped.
Result<boost::asio::ip::tcp::endpoint> resolve_with_deadline(const std::string& host, std::uint16_t port,
                                                             Deadline deadline,
                                                             const ExchangeOptions& options);

// Connects to the one address with the time left as the limit.
Status connect_with_deadline(Connection& c, const boost::asio::ip::tcp::endpoint& address, Deadline deadline);

// TCP no-delay on; each handshake operation may wait the time left.
Status set_handshake_limits(Connection& c, Deadline deadline);

// Fresh client credentials: TLS 1.2 and 1.3, peers checked against the
// system's trusted roots (or the options' trust file).
Result<std::shared_ptr<boost::asio::ssl::context>> make_credentials(const ExchangeOptions& options);

// The client handshake with `host` as the server name (sent for names,
// not for address literals) and the certificate checked against it.
Status tls_handshake(Connection& c, std::shared_ptr<boost::asio::ssl::context> credentials,
                     const std::string& host);

// TCP no-delay on; each read and write may wait the socket limit.
Status tune_socket(Connection& c);

// Writes all bytes, each write waiting at most the socket limit.
Status write_bytes(Connection& c, std::string_view bytes, Deadline deadline);

// One read of at most `size` bytes appended to `buffer`, waiting for data
// until the deadline. 0 bytes: the server closed the connection.
Result<std::size_t> read_with_deadline(Connection& c, std::string& buffer, std::size_t size,
                                       Deadline deadline);

// The same read, but a pause of one socket limit without data fails with
// the system's time-out text instead of waiting on.
Result<std::size_t> read_within_limit(Connection& c, std::string& buffer, std::size_t size,
                                      Deadline deadline);

}  // namespace tamboa::account::http
