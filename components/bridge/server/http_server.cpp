#include "bridge/server/http_server.hpp"

#include <fcntl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

namespace tamboa::server {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct HttpListener::Impl {
  explicit Impl(const asio::any_io_executor& executor) : strand(asio::make_strand(executor)), acceptor(strand) {}
  asio::strand<asio::any_io_executor> strand;
  tcp::acceptor acceptor;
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
  });
}

namespace {

void close_on_exec(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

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

asio::awaitable<void> write_response(beast::tcp_stream& stream, const HttpResponse& response,
                                     const HttpLimits& limits) {
  http::response<http::string_body> res{static_cast<http::status>(response.status), 11};
  if (!response.content_type.empty()) res.set(http::field::content_type, response.content_type);
  res.body() = response.body;
  res.keep_alive(false);
  res.prepare_payload();
  stream.expires_after(limits.write_limit);
  (void)co_await http::async_write(stream, res, asio::as_tuple(asio::use_awaitable));
  boost::system::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

// After refusing a body it did not read, the server takes in what the
// client still sends, for a bounded time: closing on unread bytes would
// reset the connection and the client would never see the refusal.
asio::awaitable<void> drain(beast::tcp_stream& stream, std::chrono::milliseconds limit) {
  std::array<char, 16384> scratch{};
  stream.expires_after(limit);
  for (;;) {
    auto [ec, n] = co_await stream.async_read_some(asio::buffer(scratch), asio::as_tuple(asio::use_awaitable));
    if (ec || n == 0) co_return;
  }
}

// Runs the route while watching the connection: when the hook goes away
// mid-wait, the route's task is cancelled, so what it holds (a waiting
// card) is released.
asio::awaitable<std::optional<HttpResponse>> run_route(beast::tcp_stream& stream, const Route& route,
                                                        HttpRequest request) {
  auto executor = co_await asio::this_coro::executor;
  std::array<char, 1> probe{};
  auto [order, failure, response, read_error, read_bytes] =
      co_await asio::experimental::make_parallel_group(
          asio::co_spawn(executor, route.handler(std::move(request)), asio::deferred),
          stream.socket().async_read_some(asio::buffer(probe), asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  (void)read_error;
  (void)read_bytes;
  if (order[0] == 0 && !failure) co_return std::move(response);
  co_return std::nullopt;  // the peer went away, or the route failed
}

asio::awaitable<void> session(tcp::socket socket, std::shared_ptr<const std::vector<Route>> routes,
                              HttpLimits limits) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  http::request_parser<http::string_body> parser;
  parser.body_limit(limits.body_limit);
  parser.header_limit(64 * 1024);

  stream.expires_after(limits.head_limit);
  auto [head_error, head_bytes] = co_await http::async_read_header(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
  (void)head_bytes;
  // The parser refuses a Content-Length over the limit as soon as the head
  // is in.
  const bool too_long = head_error == http::error::body_limit ||
                        (!head_error && parser.content_length() && *parser.content_length() > limits.body_limit);
  if (too_long) {
    co_await write_response(stream, status_only(413), limits);
    co_await drain(stream, limits.body_time);
    co_return;
  }
  if (head_error) co_return;
  stream.expires_after(limits.body_time);
  auto [body_error, body_bytes] = co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
  (void)body_bytes;
  if (body_error == http::error::body_limit) {
    co_await write_response(stream, status_only(413), limits);
    co_await drain(stream, limits.body_time);
    co_return;
  }
  if (body_error) co_return;
  // From here the route decides how long the request may wait.
  stream.expires_never();

  auto& message = parser.get();
  HttpRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  boost::system::error_code peer_error;
  const auto peer = stream.socket().remote_endpoint(peer_error);
  if (!peer_error) request.peer = peer.address().to_string();
  for (auto [it, end] = message.equal_range(http::field::authorization); it != end; ++it) {
    request.authorization.emplace_back(it->value());
  }
  if (auto agent = message.find(http::field::user_agent); agent != message.end()) {
    request.user_agent = std::string(agent->value());
  }
  request.body = std::move(message.body());

  HttpResponse refusal;
  const Route* route = find_route(*routes, request, refusal);
  if (route == nullptr) {
    co_await write_response(stream, refusal, limits);
    co_return;
  }
  auto response = co_await run_route(stream, *route, std::move(request));
  if (!response) co_return;
  co_await write_response(stream, *response, limits);
}

}  // namespace

std::variant<HttpListener, BindError> bind_loopback(const asio::any_io_executor& executor, std::uint16_t port) {
  auto impl = std::make_unique<HttpListener::Impl>(executor);
  boost::system::error_code ec;
  const tcp::endpoint wanted(asio::ip::address_v4::loopback(), port);
  impl->acceptor.open(wanted.protocol(), ec);
  if (!ec) close_on_exec(impl->acceptor.native_handle());
  if (!ec) impl->acceptor.bind(wanted, ec);
  if (!ec) impl->acceptor.listen(128, ec);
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
  auto shared_routes = std::make_shared<const std::vector<Route>>(std::move(routes));
  auto& impl = listener.impl();
  auto executor = co_await asio::this_coro::executor;
  for (;;) {
    auto [ec, socket] = co_await impl.acceptor.async_accept(asio::make_strand(executor), asio::as_tuple(asio::use_awaitable));
    if (ec) {
      if (!impl.acceptor.is_open() || ec == asio::error::operation_aborted) co_return;
      continue;  // a connection that failed on its way in
    }
    close_on_exec(socket.native_handle());
    asio::co_spawn(socket.get_executor(), session(std::move(socket), shared_routes, limits), asio::detached);
  }
}

}  // namespace tamboa::server
