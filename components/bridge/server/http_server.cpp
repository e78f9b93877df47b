#include "bridge/server/http_server.hpp"

#include <fcntl.h>
#include <sys/socket.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>

#include "bridge/server/unadmitted_connections.hpp"
#include "platform/open_file_limit.hpp"

namespace tamboa::server {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct HttpListener::Impl {
  explicit Impl(const asio::any_io_executor& executor)
      : base(executor), strand(asio::make_strand(executor)), acceptor(strand), pause(strand) {}
  // What connections get their own strands from: never the listener's
  // strand, which would run every connection one after another on it.
  asio::any_io_executor base;
  asio::strand<asio::any_io_executor> strand;
  tcp::acceptor acceptor;
  asio::steady_timer pause;  // between failed accepts
  std::uint16_t port = 0;
};

HttpListener::HttpListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpListener::~HttpListener() = default;
HttpListener::HttpListener(HttpListener&&) noexcept = default;
HttpListener& HttpListener::operator=(HttpListener&&) noexcept = default;
std::uint16_t HttpListener::port() const { return impl_->port; }
asio::any_io_executor HttpListener::executor() const { return impl_->strand; }

void HttpListener::close() {
  // The acceptor belongs to its strand; closing from another thread goes there.
  Impl* impl = impl_.get();
  asio::post(impl->strand, [impl] {
    boost::system::error_code ignored;
    impl->acceptor.close(ignored);
    impl->pause.cancel();
  });
}

namespace {

constexpr int listen_backlog = 4096;
constexpr std::size_t header_limit = 64 * 1024;

// FD_CLOEXEC is the only descriptor flag, so there is none to read first.
void close_on_exec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

std::string path_of(std::string_view target) {
  const auto cut = target.find('?');
  return std::string(target.substr(0, cut));
}

HttpResponse status_only(unsigned status) { return {status, "", ""}; }

// The route for the request, or the answer the server itself gives.
const Route* find_route(const std::vector<Route>& routes, const HttpRequest& request, HttpResponse& refusal) {
  const std::string path = path_of(request.target);
  bool known = false;
  for (const auto& route : routes) {
    if (route.path != path) continue;
    known = true;
    if (route.method == request.method) return &route;
  }
  refusal = status_only(known ? 405 : 404);
  return nullptr;
}

struct Shared {
  std::vector<Route> routes;
  HttpLimits limits;
  std::shared_ptr<UnadmittedConnections> unadmitted;
  mutable std::atomic<std::size_t> connections{0};  // open, each holding a descriptor
};

// One connection. Its socket is touched only on its own strand; a closer
// posted there by the unadmitted desk finds it through a weak reference.
struct Connection {
  Connection(tcp::socket socket, std::shared_ptr<const Shared> shared)
      : socket(std::move(socket)), counted(std::move(shared)) {
    ++counted->connections;
  }
  ~Connection() { --counted->connections; }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // A plain socket: a Beast stream's timers would take half a kilobyte in
  // every waiting connection; the read and write phases bound themselves
  // (Deadline).
  tcp::socket socket;
  std::shared_ptr<const Shared> counted;
  bool admitted = false;
  std::string peer;  // the address accept reported, as text
  // Bytes of an interim answer that the socket did not take at once: they
  // go out before the reply.
  std::string owed;
  // Cancels the connection's task: the client left while its route ran.
  asio::cancellation_signal leave;
  struct Watch {
    // What a waiting client sends is dropped; it lives as long as the
    // wait, so a small one keeps a thousand waits small.
    std::array<char, 64> scratch{};
    // Only for a half-closed client; boxed, as an empty one inline would
    // still take a timer's bytes in every waiting connection.
    std::unique_ptr<asio::steady_timer> probe_timer;
    bool over = false;  // the route ended or the client left: no handler acts
    bool left = false;
  } watch;
};

// Closes the connection's socket once `at` passes, so that the read or
// write under way ends in an error. It lives in the frame of the phase it
// bounds (reading the request, writing the reply, the drain): a request
// that waits for its answer keeps no timer. Its timer runs on the
// connection's strand, like everything else that touches the socket.
class Deadline {
 public:
  Deadline(tcp::socket& socket, std::chrono::steady_clock::time_point at)
      : socket_(socket), timer_(socket.get_executor()) {
    move_to(at);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  ~Deadline() { stop(); }

  void move_to(std::chrono::steady_clock::time_point at) {
    stop();
    // A handler whose time had come before a move or the end may still be
    // on its way; its flag tells it to leave the socket alone.
    armed_ = std::make_shared<bool>(true);
    timer_.expires_at(at);
    timer_.async_wait([armed = armed_, socket = &socket_](boost::system::error_code ec) {
      if (ec || !*armed) return;
      boost::system::error_code ignored;
      socket->close(ignored);
    });
  }

  void stop() {
    if (!armed_) return;
    *armed_ = false;
    armed_.reset();
    timer_.cancel();
  }

 private:
  tcp::socket& socket_;
  asio::steady_timer timer_;
  std::shared_ptr<bool> armed_;
};

// The reply as Beast writes it on the wire, built straight into one
// string: a Beast message and a string stream cost a dozen allocations a
// reply. Beast refuses a body on the statuses that may not have one; so
// does this (none: nothing is sent).
std::optional<std::string> wire_bytes(const HttpResponse& response) {
  const auto status = static_cast<http::status>(response.status);
  const bool bodiless = response.status / 100 == 1 || status == http::status::no_content ||
                        status == http::status::not_modified;
  if (bodiless && !response.body.empty()) return std::nullopt;
  const std::string_view reason = http::obsolete_reason(status);
  const std::string length = std::to_string(response.body.size());
  std::string out;
  out.reserve(96 + response.content_type.size() + response.body.size());
  out.append("HTTP/1.1 ").append(std::to_string(response.status)).append(" ").append(reason).append("\r\n");
  if (!response.content_type.empty()) out.append("Content-Type: ").append(response.content_type).append("\r\n");
  out.append("Connection: close\r\nContent-Length: ").append(length).append("\r\n\r\n");
  out.append(response.body);
  return out;
}

asio::awaitable<void> write_response(Connection& conn, const HttpResponse& response,
                                     std::chrono::milliseconds limit) {
  // An interim answer the socket did not take at once goes out first.
  auto reply = wire_bytes(response);
  if (!reply) co_return;
  std::string bytes = std::move(conn.owed);
  conn.owed.clear();
  bytes += *reply;
  // Most replies fit the socket at once. MSG_MORE keeps the last segment
  // back until the shutdown below, whose FIN then rides on it: the hook
  // wakes once for its reply and the end, and the kernel delivers one
  // segment instead of two.
  auto& socket = conn.socket;
  const ssize_t sent =
      ::send(socket.native_handle(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT | MSG_MORE);
  if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) co_return;  // the client is gone
  const std::size_t done = sent > 0 ? static_cast<std::size_t>(sent) : 0;
  if (done < bytes.size()) {
    const Deadline bound(socket, std::chrono::steady_clock::now() + limit);
    auto [error, written] = co_await asio::async_write(socket, asio::buffer(bytes.data() + done, bytes.size() - done),
                                                       asio::as_tuple(asio::use_awaitable));
    (void)written;
    if (error) co_return;
  }
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
}

// After answering, the server takes in what the client still sends (a
// body it did not read, a pipelined request) until the client closes, for
// a bounded time: closing on unread bytes would reset the connection and
// the client could lose the answer. Nearly always the client just closes:
// the first read is small, so the frame of every request stays small too,
// and only a client that keeps sending gets a larger buffer.
asio::awaitable<void> drain(tcp::socket& socket, std::chrono::steady_clock::time_point until) {
  const Deadline bound(socket, until);
  std::array<char, 256> first{};
  auto [ec, n] = co_await socket.async_read_some(asio::buffer(first), asio::as_tuple(asio::use_awaitable));
  if (ec || n == 0) co_return;
  const auto scratch = std::make_unique<std::array<char, 16384>>();
  for (;;) {
    auto [error, got] = co_await socket.async_read_some(asio::buffer(*scratch), asio::as_tuple(asio::use_awaitable));
    if (error || got == 0) co_return;
  }
}

asio::awaitable<void> answer_and_drain(Connection& conn, const HttpResponse& response, const HttpLimits& limits,
                                       std::optional<std::chrono::steady_clock::time_point> deadline) {
  co_await write_response(conn, response, limits.write_limit);
  co_await drain(conn.socket, deadline ? *deadline : std::chrono::steady_clock::now() + limits.write_limit);
}

// An interim answer, which an HTTP/1.1 client must skip: sent only to learn
// whether a half-closed client is still there (one that has closed answers
// it with a reset). False when the client is gone.
bool send_probe(Connection& conn) {
  constexpr std::string_view probe = "HTTP/1.1 102 Processing\r\n\r\n";
  if (!conn.owed.empty()) return true;  // the last one is still on its way
  const ssize_t sent =
      ::send(conn.socket.native_handle(), probe.data(), probe.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  conn.owed.assign(probe.substr(static_cast<std::size_t>(sent)));
  return true;
}

// The client watch runs on completion handlers on the connection's strand
// while the route runs in the connection's own task: no task, frame or
// group of its own per request. When the client goes, it cancels the task.
// On the strand; acts once.
void client_left(Connection& conn) {
  auto& watch = conn.watch;
  if (watch.over) return;
  watch.over = true;
  watch.left = true;
  boost::system::error_code ignored;
  if (watch.probe_timer) watch.probe_timer->cancel();
  conn.socket.cancel(ignored);
  conn.leave.emit(asio::cancellation_type::terminal);
}

void probe_again(std::shared_ptr<Connection> conn, std::chrono::milliseconds period) {
  auto& watch = conn->watch;
  if (watch.over) return;
  if (!send_probe(*conn)) return client_left(*conn);
  if (!watch.probe_timer) watch.probe_timer = std::make_unique<asio::steady_timer>(conn->socket.get_executor());
  watch.probe_timer->expires_after(period);
  watch.probe_timer->async_wait([conn = std::move(conn), period](boost::system::error_code ec) mutable {
    if (ec || conn->watch.over) return;
    probe_again(std::move(conn), period);
  });
}

// Bytes the client sends are dropped. An end of stream is a half-close or a
// close: for an HTTP/1.1 request the client is probed with interim answers,
// which one that has closed meets with a reset; an HTTP/1.0 client may not
// be sent them, so its end of stream counts as leaving.
void watch_client(std::shared_ptr<Connection> conn, bool may_probe, std::chrono::milliseconds period) {
  auto& socket = conn->socket;
  const auto buffer = asio::buffer(conn->watch.scratch);
  socket.async_read_some(buffer, [conn = std::move(conn), may_probe, period](boost::system::error_code ec,
                                                                             std::size_t n) mutable {
    if (conn->watch.over) return;
    if (!ec && n > 0) return watch_client(std::move(conn), may_probe, period);
    if (ec != asio::error::eof || !may_probe) return client_left(*conn);
    conn->socket.async_wait(tcp::socket::wait_error, [conn](boost::system::error_code error) {
      if (!error && !conn->watch.over) client_left(*conn);  // the probe met a reset
    });
    probe_again(std::move(conn), period);
  });
}

// The route runs in the connection's task (session) while the connection
// is watched: when the hook goes away mid-wait, the task is cancelled, so
// what the route holds (a waiting card) is released. It is awaited in the
// session's own frame: a frame of its own would be one more for every
// waiting request to keep.
// After the route: false when the peer went away meanwhile; else the watch
// stops.
bool route_done(Connection& conn) {
  auto& watch = conn.watch;
  if (watch.left) return false;
  watch.over = true;
  boost::system::error_code ignored;
  if (watch.probe_timer) watch.probe_timer->cancel();
  conn.socket.cancel(ignored);
  return true;
}

HttpRequest head_of(const http::request_parser<http::string_body>& parser, std::string peer) {
  const auto& message = parser.get();
  HttpRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  request.peer = std::move(peer);
  for (auto [it, end] = message.equal_range(http::field::authorization); it != end; ++it) {
    request.authorization.emplace_back(it->value());
  }
  if (auto agent = message.find(http::field::user_agent); agent != message.end()) {
    request.user_agent = std::string(agent->value());
  }
  return request;
}

// A request whose head and body are in, with its route. The parser and
// its buffer stay behind in read_request's frame, so a request that waits
// long for its answer keeps neither; it comes boxed, so the session's
// frame, which lives through the wait, keeps a pointer in its place.
struct ReadRequest {
  HttpRequest request;
  const Route* route = nullptr;
  bool may_probe = false;
};

// None when the server has answered the request itself, or the client
// went before it was whole.
asio::awaitable<std::unique_ptr<ReadRequest>> read_request(Connection& conn, const Shared& shared,
                                                         UnadmittedConnections::Ticket& ticket,
                                                         std::chrono::steady_clock::time_point deadline) {
  const HttpLimits& limits = shared.limits;
  auto& socket = conn.socket;
  beast::flat_buffer buffer;
  http::request_parser<http::string_body> parser;
  parser.body_limit(limits.body_limit);
  parser.header_limit(header_limit);
  // The reads' bound. Until the head is admitted it bounds a refusal's
  // answer and drain as well, as it bounds all such a connection does.
  Deadline bound(socket, deadline);
  auto [head_error, head_bytes] = co_await http::async_read_header(socket, buffer, parser, asio::as_tuple(asio::use_awaitable));
  (void)head_bytes;
  // The parser refuses a Content-Length over the limit as soon as the head
  // is in.
  const bool too_long = head_error == http::error::body_limit ||
                        (!head_error && parser.content_length() && *parser.content_length() > limits.body_limit);
  if (too_long) {
    co_await answer_and_drain(conn, status_only(413), limits, deadline);
    co_return nullptr;
  }
  if (head_error) co_return nullptr;

  HttpRequest request = head_of(parser, std::move(conn.peer));
  HttpResponse refusal;
  const Route* route = find_route(shared.routes, request, refusal);
  if (route == nullptr) {
    co_await answer_and_drain(conn, refusal, limits, deadline);
    co_return nullptr;
  }
  const HeadVerdict verdict = route->gate ? route->gate(request) : HeadVerdict{};
  if (verdict.kind == HeadVerdict::Kind::refuse) {
    co_await answer_and_drain(conn, verdict.refusal, limits, deadline);
    co_return nullptr;
  }
  if (verdict.kind == HeadVerdict::Kind::small_body) {
    if (parser.content_length() && *parser.content_length() > limits.small_body_limit) {
      co_await answer_and_drain(conn, verdict.refusal, limits, deadline);
      co_return nullptr;
    }
    parser.body_limit(limits.small_body_limit);
  } else {
    conn.admitted = true;
    ticket.leave();
    bound.move_to(std::chrono::steady_clock::now() + limits.body_time);
  }
  auto [body_error, body_bytes] = co_await http::async_read(socket, buffer, parser, asio::as_tuple(asio::use_awaitable));
  (void)body_bytes;
  // From here the route decides how long the request may wait.
  bound.stop();
  if (body_error == http::error::body_limit) {
    const HttpResponse over = conn.admitted ? status_only(413) : verdict.refusal;
    co_await answer_and_drain(conn, over, limits, conn.admitted ? std::nullopt : std::optional(deadline));
    co_return nullptr;
  }
  if (body_error) co_return nullptr;
  request.body = std::move(parser.get().body());
  co_return std::make_unique<ReadRequest>(ReadRequest{std::move(request), route, parser.get().version() >= 11});
}

asio::awaitable<void> session(std::shared_ptr<Connection> conn, std::shared_ptr<const Shared> shared) {
  const HttpLimits& limits = shared->limits;
  // Until its head is admitted the connection is anybody's: it holds a
  // place among the few, and the head limit bounds all it does.
  auto ticket = shared->unadmitted->enter([weak = std::weak_ptr<Connection>(conn), strand = conn->socket.get_executor()] {
    asio::post(strand, [weak] {
      if (auto held = weak.lock(); held && !held->admitted) {
        boost::system::error_code ignored;
        held->socket.close(ignored);
      }
    });
  });
  const auto deadline = std::chrono::steady_clock::now() + limits.head_limit;
  auto read = co_await read_request(*conn, *shared, ticket, deadline);
  if (!read) co_return;
  std::optional<HttpResponse> response;
  watch_client(conn, read->may_probe, limits.probe_period);
  try {
    auto route = read->route->handler(std::move(read->request));
    read.reset();
    response = co_await std::move(route);
  } catch (...) {
    response.reset();  // the route failed: no answer
  }
  if (!route_done(*conn) || !response) co_return;
  co_await answer_and_drain(*conn, *response, limits, conn->admitted ? std::nullopt : std::optional(deadline));
}

// The kernel always hands out the lowest free descriptor, so a new
// connection's number is a floor on how many are in use; a hole left by a
// closed one hides the rest, which the count of open connections (over
// what the program held when it began to listen) shows.
bool near_descriptor_limit(int fd, std::size_t connections, std::uint64_t held_before, std::uint64_t soft_limit,
                           std::size_t spare) {
  if (soft_limit == 0) return false;
  const std::uint64_t in_use = std::max<std::uint64_t>(static_cast<std::uint64_t>(fd) + 1, held_before + connections);
  return in_use + spare > soft_limit;
}

// A connection's own strand. Over the io_context's plain executor it fits
// inside any_io_executor, so the copies every operation makes allocate
// nothing.
asio::any_io_executor connection_strand(const asio::any_io_executor& base) {
  if (const auto* plain = base.target<asio::io_context::executor_type>()) return asio::make_strand(*plain);
  return asio::make_strand(base);
}

bool out_of_descriptors(const boost::system::error_code& ec) {
  return ec == boost::system::error_code(EMFILE, boost::system::system_category()) ||
         ec == boost::system::error_code(ENFILE, boost::system::system_category());
}

}  // namespace

std::variant<HttpListener, BindError> bind_loopback(const asio::any_io_executor& executor, std::uint16_t port) {
  auto impl = std::make_unique<HttpListener::Impl>(executor);
  boost::system::error_code ec;
  const tcp::endpoint wanted(asio::ip::address_v4::loopback(), port);
  impl->acceptor.open(wanted.protocol(), ec);
  if (!ec) close_on_exec(impl->acceptor.native_handle());
  // A restart finds its port still held by the connections it just served.
  if (!ec) impl->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(wanted, ec);
  if (!ec) impl->acceptor.listen(listen_backlog, ec);
  if (ec) return BindError{ec, ec.message()};
  const auto bound = impl->acceptor.local_endpoint(ec);
  if (ec || !bound.address().is_v4() || bound.address().to_v4() != asio::ip::address_v4::loopback()) {
    impl->acceptor.close(ec);
    return BindError{std::make_error_code(std::errc::address_not_available),
                     "bridge refused to bind anything except 127.0.0.1"};
  }
  impl->port = bound.port();
  return HttpListener(std::move(impl));
}

asio::awaitable<void> serve(HttpListener& listener, std::vector<Route> routes, HttpLimits limits) {
  auto shared = std::make_shared<Shared>();
  shared->routes = std::move(routes);
  shared->limits = limits;
  shared->unadmitted = std::make_shared<UnadmittedConnections>(std::max<std::size_t>(1, limits.unadmitted_cap));
  const std::shared_ptr<const Shared> frozen = shared;
  auto& impl = listener.impl();
  const auto file_limit = platform::open_file_limit();
  const std::uint64_t soft_limit = file_limit ? file_limit->soft : 0;
  const auto held_before = static_cast<std::uint64_t>(impl.acceptor.native_handle()) + 1;
  std::chrono::milliseconds pause{0};
  // The peer's address comes with the accept, so it costs no further call.
  tcp::endpoint peer;
  for (;;) {
    auto [ec, socket] =
        co_await impl.acceptor.async_accept(connection_strand(impl.base), peer, asio::as_tuple(asio::use_awaitable));
    const bool crowded = !ec && near_descriptor_limit(socket.native_handle(), frozen->connections.load() + 1,
                                                      held_before, soft_limit, limits.spare_descriptors);
    if (crowded && !shared->unadmitted->close_oldest()) {
      // Every connection is an admitted request: this one cannot be served.
      socket.close(ec);
      ec = asio::error::no_descriptors;
    }
    if (ec) {
      if (!impl.acceptor.is_open() || ec == asio::error::operation_aborted) co_return;
      // Out of descriptors: a connection nobody vouched for gives its own
      // back. Either way the next try waits, so a failure that lasts does
      // not spin.
      if (out_of_descriptors(ec)) shared->unadmitted->close_oldest();
      pause = pause.count() == 0 ? limits.accept_pause : std::min(pause * 2, limits.longest_accept_pause);
      impl.pause.expires_after(pause);
      (void)co_await impl.pause.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    pause = std::chrono::milliseconds{0};
    close_on_exec(socket.native_handle());
    auto conn = std::make_shared<Connection>(std::move(socket), frozen);
    conn->peer = peer.address().to_string();
    auto strand = conn->socket.get_executor();
    // The task's cancellation lives in the connection, which its end must
    // not outlive: the handler holds it until the task is done.
    auto leave = conn->leave.slot();
    auto task = session(conn, frozen);
    asio::co_spawn(strand, std::move(task),
                   asio::bind_cancellation_slot(leave, [held = std::move(conn)](std::exception_ptr) {}));
    if (crowded) {
      // The closed connection gives its descriptor back on its own strand;
      // accepting faster than that would use up the spare ones.
      impl.pause.expires_after(limits.accept_pause);
      (void)co_await impl.pause.async_wait(asio::as_tuple(asio::use_awaitable));
    }
  }
}

}  // namespace tamboa::server
