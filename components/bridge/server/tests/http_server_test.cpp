#include "bridge/server/http_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <thread>

#include "bridge/server/hook_reply_body.hpp"
#include "tests/support/child_process.hpp"

namespace tamboa::server {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

const std::string token(64, 'e');

// A blocking client: sends the bytes, then reads until the server closes
// or the limit passes. `hold_open` keeps the sending side open.
std::string exchange(std::uint16_t port, const std::string& bytes, std::chrono::milliseconds limit = 5s,
                     bool* closed_by_server = nullptr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return "connect failed";
  }
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  const auto until = std::chrono::steady_clock::now() + limit;
  bool closed = false;
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) {
      closed = true;
      break;
    }
    reply.append(buf, static_cast<std::size_t>(n));
  }
  if (closed_by_server) *closed_by_server = closed;
  ::close(fd);
  return reply;
}

std::string request(const std::string& method, const std::string& path, const std::string& body = "",
                    const std::string& auth = "Bearer " + token) {
  std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!auth.empty()) r += "Authorization: " + auth + "\r\n";
  r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return r;
}

unsigned status_of(const std::string& reply) {
  if (reply.size() < 12 || !reply.starts_with("HTTP/1.1 ")) return 0;
  return static_cast<unsigned>(std::stoi(reply.substr(9, 3)));
}

class HttpServer : public ::testing::Test {
 protected:
  void SetUp() override {
    auto bound = bind_loopback(io_.get_executor(), 0);
    ASSERT_TRUE(std::holds_alternative<HttpListener>(bound)) << std::get<BindError>(bound).message;
    listener_.emplace(std::move(std::get<HttpListener>(bound)));
    std::vector<Route> routes;
    routes.push_back({"GET", "/health", [](HttpRequest r) -> asio::awaitable<HttpResponse> { co_return health(token, r); }});
    routes.push_back({"POST", "/echo", [](HttpRequest r) -> asio::awaitable<HttpResponse> {
                        co_return HttpResponse{200, "text/plain", r.peer + "|" + std::to_string(r.body.size())};
                      }});
    routes.push_back({"POST", "/wait", [this](HttpRequest) -> asio::awaitable<HttpResponse> {
                        struct Mark {
                          std::atomic<bool>& flag;
                          ~Mark() { flag = true; }
                        } mark{route_ended_};
                        asio::steady_timer timer(co_await asio::this_coro::executor, 30s);
                        co_await timer.async_wait(asio::use_awaitable);
                        co_return HttpResponse{200, "", "late"};
                      }});
    HttpLimits limits;
    limits.head_limit = 300ms;
    limits.body_time = 5s;  // 2 MiB arrives well within it, even on a busy machine with sanitizers
    asio::co_spawn(listener_->executor(), serve(*listener_, std::move(routes), limits), asio::detached);
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  void TearDown() override {
    listener_->close();
    io_.stop();
    for (auto& t : threads_) t.join();
  }
  std::uint16_t port() const { return listener_->port(); }

  asio::io_context io_;
  std::optional<HttpListener> listener_;
  std::vector<std::thread> threads_;
  std::atomic<bool> route_ended_{false};
};

TEST_F(HttpServer, RoutesAndTheServersOwnAnswers) {
  const std::string ok = exchange(port(), request("GET", "/health"));
  EXPECT_EQ(status_of(ok), 200u);
  EXPECT_NE(ok.find("Content-Length: 11"), std::string::npos);
  EXPECT_TRUE(ok.ends_with(R"({"ok":true})"));
  EXPECT_EQ(status_of(exchange(port(), request("GET", "/health", "", ""))), 401u);
  EXPECT_EQ(status_of(exchange(port(), request("POST", "/health"))), 405u);
  EXPECT_EQ(status_of(exchange(port(), request("GET", "/nothing"))), 404u);
  const std::string echoed = exchange(port(), request("POST", "/echo", "abc"));
  EXPECT_TRUE(echoed.ends_with("127.0.0.1|3")) << echoed;
}

TEST_F(HttpServer, ABodyOverTheLimitIsRefusedBeforeAnyRoute) {
  const std::string limit_body(2 * 1024 * 1024, 'x');
  EXPECT_EQ(status_of(exchange(port(), request("POST", "/echo", limit_body))), 200u);
  EXPECT_EQ(status_of(exchange(port(), request("POST", "/echo", limit_body + "x"))), 413u);
  EXPECT_EQ(status_of(exchange(port(), request("POST", "/nothing", limit_body + "x"))), 413u);
}

TEST_F(HttpServer, AHalfSentHeadIsClosedAfterItsLimit) {
  bool closed = false;
  const std::string reply = exchange(port(), "POST /echo HTTP/1.1\r\nHost: x\r\n", 3s, &closed);
  EXPECT_TRUE(closed) << "the server keeps an idle connection";
  EXPECT_TRUE(reply.empty());
  closed = false;
  exchange(port(), "POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", 20s, &closed);
  EXPECT_TRUE(closed) << "the server keeps a trickling body";
}

TEST_F(HttpServer, ARouteIsCancelledWhenItsHookGoesAway) {
  exchange(port(), request("POST", "/wait"), 200ms);  // closes its socket while the route waits
  for (int i = 0; i < 200 && !route_ended_; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(route_ended_);
}

TEST_F(HttpServer, ASecondListenerOnATakenPortFails) {
  auto again = bind_loopback(io_.get_executor(), port());
  ASSERT_TRUE(std::holds_alternative<BindError>(again));
  EXPECT_TRUE(std::get<BindError>(again).code == std::errc::address_in_use) << std::get<BindError>(again).message;
}

TEST_F(HttpServer, CurlSeesTheSameAnswers) {
  ASSERT_EQ(::access("/usr/bin/curl", X_OK), 0) << "curl is missing: scripts/packages.txt installs it";
  const std::string url = "http://127.0.0.1:" + std::to_string(port()) + "/health";
  testing::ChildSpec spec;
  spec.argv = {"/usr/bin/curl", "-s", "-o", "-", "-w", " %{http_code}", "-H", "Authorization: Bearer " + token, url};
  EXPECT_EQ(testing::run_child(spec).out, R"({"ok":true} 200)");
  spec.argv = {"/usr/bin/curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-X", "DELETE", url};
  EXPECT_EQ(testing::run_child(spec).out, "405");
  spec.argv = {"/usr/bin/curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", url};
  EXPECT_EQ(testing::run_child(spec).out, "401");
}

}  // namespace
}  // namespace tamboa::server
