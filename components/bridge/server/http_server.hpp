#pragma once
// The bridge's HTTP/1.1 server: a loopback listener, one task per
// connection, every read bounded in time, one reply per connection with
// Content-Length, then close. A request's head is judged by its route's
// gate before any body is read, so a caller without the token costs a
// short-lived connection and no body. The routes are plain functions over
// plain request values; everything of Beast stays inside http_server.cpp.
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

// What a route makes of a request's head (everything but the body).
struct HeadVerdict {
  enum class Kind {
    admit,       // the body is read under the ordinary limits
    small_body,  // the route must see a short body to answer: read within
                 // the head's limits; a longer one gets `refusal`
    refuse,      // `refusal` is the answer; the body is never read
  };
  Kind kind = Kind::admit;
  HttpResponse refusal{};
};

// Judges the head; none admits every head.
using HeadGate = std::function<HeadVerdict(const HttpRequest& head)>;

struct Route {
  std::string method;
  std::string path;
  RouteHandler handler;
  HeadGate gate{};
};

struct HttpLimits {
  std::size_t body_limit = 2 * 1024 * 1024;  // larger bodies get 413 before any route
  // From the accept to a head its route admits; a connection still without
  // one is dropped then, and so is a refused one that keeps sending.
  std::chrono::milliseconds head_limit{2000};
  // Connections still without an admitted head; past it the oldest goes.
  std::size_t unadmitted_cap = 64;
  // The longest body a route may read before the head is admitted.
  std::size_t small_body_limit = 64 * 1024;
  std::chrono::milliseconds body_time{30000};   // to read an admitted body after the head
  std::chrono::milliseconds write_limit{10000}; // to write the reply
  // While a route waits on a client that half-closed, how often the client
  // is sent an interim 102 to learn whether it is still there.
  std::chrono::milliseconds probe_period{1000};
  // Descriptors the server leaves to the rest of the program (log and
  // state files, child processes): nearer the limit than this, a new
  // connection takes the place of the oldest one without an admitted head,
  // or is closed at once when every one is admitted.
  std::size_t spare_descriptors = 32;
  // After a failed accept (no descriptors left, say), the first pause;
  // each further failure doubles it up to the longest.
  std::chrono::milliseconds accept_pause{10};
  std::chrono::milliseconds longest_accept_pause{1000};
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

// IPv4 127.0.0.1 at `port` (0: the system picks), close-on-exec, the
// address reusable at once after a restart (a port still held by closed
// connections) though never while another socket listens on it, a backlog
// of 4096 (a thousand hooks may arrive at once); refused unless the
// address actually bound is 127.0.0.1.
std::variant<HttpListener, BindError> bind_loopback(const boost::asio::any_io_executor& executor,
                                                    std::uint16_t port);

// Serves connections until the listener is closed (spawn it on
// listener.executor()); requests in progress
// finish on their own tasks. 404 for an unknown path, 405 for another
// method on a known one, 413 for a body over the limit, all from the head.
// While a route runs, the client leaving (a reset, or an end of stream
// from a client that has closed) cancels it; a client that only
// half-closed keeps its request, and bytes it sends meanwhile are dropped.
boost::asio::awaitable<void> serve(HttpListener& listener, std::vector<Route> routes, HttpLimits limits = {});

}  // namespace tamboa::server
