#pragma once
// The bridge's HTTP/1.1 server: a loopback listener, one task per
// connection, every read bounded in time, one reply per connection with
// Content-Length, then close. The routes are plain functions over plain
// request values; everything of Beast stays inside http_server.cpp.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace tamboa::server {

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // the path as sent
  std::string peer;    // the peer's address as text
  std::vector<std::string> authorization;  // every Authorization value, in order
  std::string body;
  std::optional<std::string> user_agent{};  // the first User-Agent value, as sent
};

struct HttpResponse {
  unsigned status = 200;
  std::string content_type;  // none when empty
  std::string body;
};

using RouteHandler = std::function<boost::asio::awaitable<HttpResponse>(HttpRequest)>;

struct Route {
  std::string method;
  std::string path;
  RouteHandler handler;
};

struct HttpLimits {
  std::size_t body_limit = 2 * 1024 * 1024;  // larger bodies get 413 before any route
  std::chrono::milliseconds head_limit{10000};  // to read the request line and headers
  std::chrono::milliseconds body_time{30000};   // to read the body after the head
  std::chrono::milliseconds write_limit{10000}; // to write the reply
};

// A bound and listening socket on 127.0.0.1.
class HttpListener {
 public:
  ~HttpListener();
  HttpListener(HttpListener&&) noexcept;
  HttpListener& operator=(HttpListener&&) noexcept;
  std::uint16_t port() const;
  // Where serve() must run: the listener's own strand.
  boost::asio::any_io_executor executor() const;
  // Stops accepting, from any thread; a serve() that waits for a
  // connection returns.
  void close();

  struct Impl;
  explicit HttpListener(std::unique_ptr<Impl> impl);
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

struct BindError {
  std::error_code code;
  std::string message;
};

// IPv4 127.0.0.1 at `port` (0: the system picks), close-on-exec, backlog
// 128; refused unless the address actually bound is 127.0.0.1.
std::variant<HttpListener, BindError> bind_loopback(const boost::asio::any_io_executor& executor,
                                                    std::uint16_t port);

// Serves connections until the listener is closed (spawn it on
// listener.executor()); requests in progress
// finish on their own tasks. 404 for an unknown path, 405 for another
// method on a known one, 413 for a body over the limit.
boost::asio::awaitable<void> serve(HttpListener& listener, std::vector<Route> routes, HttpLimits limits = {});

}  // namespace tamboa::server
