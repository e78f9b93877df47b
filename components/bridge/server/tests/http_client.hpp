/*
 * Builds a POST with a bearer token and sends it to a loopback port. Each call makes its own
 * io_context and socket and blocks the calling thread, so a test needs no running event loop on
 * the client side. A failed connect or read comes back as a default HttpAnswer, so callers check
 * the status instead of catching an exception.
 */
#pragma once
// A blocking HTTP client for the route tests: one POST on a connection of
// its own, its answer read whole.
#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <cstdint>
#include <string>

namespace tamboa::server::server_test {

struct HttpAnswer {
  unsigned status = 0;  // 0: no answer
  std::string content_type;
  std::string body;
};

inline boost::beast::http::request<boost::beast::http::string_body> post_request(
    const std::string& path, const std::string& body, const std::string& bearer, const std::string& user_agent = "",
    const std::string& content_type = "") {
  namespace http = boost::beast::http;
  http::request<http::string_body> request{http::verb::post, path, 11};
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::authorization, "Bearer " + bearer);
  if (!user_agent.empty()) request.set(http::field::user_agent, user_agent);
  if (!content_type.empty()) request.set(http::field::content_type, content_type);
  request.body() = body;
  // Derives Content-Length from the body, so it must come after the body is set: "abc" gives
  // Content-Length: 3.
  request.prepare_payload();
  return request;
}

// The receive limit only guards against a hang.
inline HttpAnswer blocking_post(std::uint16_t port, const std::string& path, const std::string& body,
                                const std::string& bearer, const std::string& user_agent = "",
                                const std::string& content_type = "") {
  namespace asio = boost::asio;
  namespace http = boost::beast::http;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({asio::ip::address_v4::loopback(), port}, ec);
  if (ec) return {};
  timeval limit{20, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  // The read below overwrites this error code, so an answer that came before the whole request was
  // written can still be returned.
  http::write(socket, post_request(path, body, bearer, user_agent, content_type), ec);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response, ec);
  if (ec) return {};
  return {response.result_int(), std::string(response[http::field::content_type]), response.body()};
}

}  // namespace tamboa::server::server_test
