/*
 * Runs a real HTTP server on a loopback port and checks, from the client's side, the bytes it
 * answers, when it closes a connection and when it cancels a route. The fixture registers small
 * routes, shortens the limits and serves from two threads, while the test thread plays the client,
 * mostly by passing the text from request() to exchange(). Routes run on the server's threads, so
 * they report to the tests through atomics in the fixture. Where a test waits for such a report,
 * it polls for about two seconds at most instead of relying on one fixed sleep.
 */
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
#include "bridge/server/request_gate.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/raw_exchange.hpp"

namespace tamboa::server {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

const std::string server_token(64, 'e');
constexpr std::size_t big_reply = 64 * 1024 * 1024;

// Sends the bytes, then reads until the server closes or the limit passes.
std::string exchange(std::uint16_t port, const std::string& bytes, std::chrono::milliseconds limit = 5s,
                     bool* closed_by_server = nullptr) {
  return testing::raw_exchange(port, bytes, {.limit = limit, .closed_by_server = closed_by_server});
}

// An empty auth leaves the Authorization line out; anything else is sent as it stands, so a test
// can send a wrong token too. Content-Length is written even for an empty body, as 0.
std::string request(const std::string& method, const std::string& path, const std::string& body = "",
                    const std::string& auth = "Bearer " + server_token) {
  std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!auth.empty()) r += "Authorization: " + auth + "\r\n";
  r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return r;
}

// The prefix "HTTP/1.1 " is 9 characters and the code 3, hence the minimum of 12: "HTTP/1.1 200
// OK" gives 200. An empty or cut-off reply gives 0, so a connection closed without an answer fails
// the comparison in the test instead of making std::stoi throw.
unsigned status_of(const std::string& reply) {
  if (reply.size() < 12 || !reply.starts_with("HTTP/1.1 ")) return 0;
  return static_cast<unsigned>(std::stoi(reply.substr(9, 3)));
}

class HttpServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port, so test programs running side by side do not
    // collide; port() tells which one it was.
    auto bound = bind_loopback(io_.get_executor(), 0);
    // The message is evaluated only when the assertion fails, so std::get<BindError> is not called
    // on a listener.
    ASSERT_TRUE(std::holds_alternative<HttpListener>(bound)) << std::get<BindError>(bound).message;
    listener_.emplace(std::move(std::get<HttpListener>(bound)));
    std::vector<Route> routes;
    routes.push_back({"GET", "/health", [](HttpRequest r) -> asio::awaitable<HttpResponse> { co_return health(server_token, r); }});
    routes.push_back({"POST", "/echo", [](HttpRequest r) -> asio::awaitable<HttpResponse> {
                        co_return HttpResponse{200, "text/plain", r.peer + "|" + std::to_string(r.body.size())};
                      }});
    routes.push_back({"POST", "/wait", [this](HttpRequest) -> asio::awaitable<HttpResponse> {
                        // The destructor sets the flag however the coroutine ends: by returning,
                        // by an exception from the cancelled wait, or by its frame being
                        // destroyed. A statement after the wait would miss the last two.
                        struct Mark {
                          std::atomic<bool>& flag;
                          ~Mark() { flag = true; }
                        } mark{route_ended_};
                        asio::steady_timer timer(co_await asio::this_coro::executor, 30s);
                        co_await timer.async_wait(asio::use_awaitable);
                        co_return HttpResponse{200, "", "late"};
                      }});
    routes.push_back({"POST", "/later", [](HttpRequest) -> asio::awaitable<HttpResponse> {
                        // Long enough for several probe periods of 50 ms to pass before the answer
                        // is ready.
                        asio::steady_timer timer(co_await asio::this_coro::executor, 300ms);
                        co_await timer.async_wait(asio::use_awaitable);
                        co_return HttpResponse{200, "", "late"};
                      }});
    // Far more than the socket buffers on both ends hold.
    routes.push_back({"GET", "/big", [](HttpRequest) -> asio::awaitable<HttpResponse> {
                        co_return HttpResponse{200, "", std::string(big_reply, 'z')};
                      }});
    // Holds its thread until a second request is in the route at the same
    // time, or five seconds passed.
    routes.push_back({"POST", "/meet", [this](HttpRequest) -> asio::awaitable<HttpResponse> {
                        // The count is never lowered, so the second arrival ends both loops and
                        // both requests answer "met". The loop yields the processor but does not
                        // suspend the coroutine, so each request occupies one of the two server
                        // threads while it waits.
                        ++meeting_;
                        const auto until = std::chrono::steady_clock::now() + 5s;
                        while (meeting_.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                        co_return HttpResponse{200, "", meeting_.load() >= 2 ? "met" : "alone"};
                      }});
    // Refuses a head without the server_token; the route itself counts its runs.
    routes.push_back({"POST", "/gated",
                      [this](HttpRequest r) -> asio::awaitable<HttpResponse> {
                        ++gated_runs_;
                        co_return HttpResponse{200, "", std::to_string(r.body.size())};
                      },
                      [](const HttpRequest& head) {
                        // The gate sees the request as a head and decides from the Authorization
                        // value; a default HeadVerdict lets the request go on to its route.
                        if (authorized(server_token, head.authorization)) return HeadVerdict{};
                        return HeadVerdict{HeadVerdict::Kind::refuse, {401, "", ""}};
                      }});
    // Without the server_token the route still reads a short body.
    routes.push_back({"POST", "/short",
                      [](HttpRequest r) -> asio::awaitable<HttpResponse> {
                        co_return HttpResponse{200, "", "short " + std::to_string(r.body.size())};
                      },
                      [](const HttpRequest& head) {
                        if (authorized(server_token, head.authorization)) return HeadVerdict{};
                        // The 401 is used only when the body is over small_body_limit; a shorter
                        // one still reaches the route.
                        return HeadVerdict{HeadVerdict::Kind::small_body, {401, "", ""}};
                      }});
    // The limits must be in place before serve() is called below. The tests' own waits are chosen
    // to outlast them, so a longer limit here may need longer waits there.
    limits_.head_limit = 300ms;
    limits_.body_time = 5s;  // 2 MiB arrives well within it, even on a busy machine with sanitizers
    limits_.small_body_limit = 100;
    limits_.probe_period = 50ms;
    limits_.write_limit = 500ms;
    // Spawned before the threads start, so io_.run() finds work; with nothing to do it would
    // return at once and the threads would end.
    asio::co_spawn(listener_->executor(), serve(*listener_, std::move(routes), limits_), asio::detached);
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  void TearDown() override {
    listener_->close();
    // Makes run() return even with timers and connections still pending; the joins below would
    // otherwise wait for them.
    io_.stop();
    for (auto& t : threads_) t.join();
  }
  std::uint16_t port() const { return listener_->port(); }

  asio::io_context io_;
  std::optional<HttpListener> listener_;
  std::vector<std::thread> threads_;
  std::atomic<bool> route_ended_{false};
  std::atomic<int> gated_runs_{0};
  std::atomic<int> meeting_{0};
  HttpLimits limits_;
};

TEST_F(HttpServer, RoutesAndTheServersOwnAnswers) {
  const std::string ok = exchange(port(), request("GET", "/health"));
  EXPECT_EQ(status_of(ok), 200u);
  // The body {"ok":true} is 11 characters long.
  EXPECT_NE(ok.find("Content-Length: 11"), std::string::npos);
  EXPECT_TRUE(ok.ends_with(R"({"ok":true})"));
  // This 401 comes from the /health route, since serve() is not given the token. The 405 for a
  // known path with the wrong method and the 404 for an unknown path are the server's own.
  EXPECT_EQ(status_of(exchange(port(), request("GET", "/health", "", ""))), 401u);
  EXPECT_EQ(status_of(exchange(port(), request("POST", "/health"))), 405u);
  EXPECT_EQ(status_of(exchange(port(), request("GET", "/nothing"))), 404u);
  const std::string echoed = exchange(port(), request("POST", "/echo", "abc"));
  EXPECT_TRUE(echoed.ends_with("127.0.0.1|3")) << echoed;
}

// Hooks read the reply byte for byte: the status line, the headers in this
// order and nothing else, whoever answers (a route, a gate, the server).
TEST_F(HttpServer, TheWholeReplyAsItGoesOut) {
  struct Case {
    std::string request;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {request("GET", "/health"),
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n"
       "Content-Length: 11\r\n\r\n{\"ok\":true}"},
      {request("POST", "/echo", "abcd"),
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: 11\r\n\r\n127.0.0.1|4"},
      {request("GET", "/health", "", ""), "HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"},
      {request("GET", "/nothing"), "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"},
      {request("POST", "/health"), "HTTP/1.1 405 Method Not Allowed\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"},
      {request("POST", "/gated", "ab", ""), "HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(exchange(port(), c.request), c.reply) << c.request;
}

// Each connection has a strand of its own: none waits for another's route
// to give its thread back.
TEST_F(HttpServer, TwoRequestsRunTheirRoutesAtOnce) {
  std::string first;
  // The client's 10 s outlast the 5 s a lone request spends in /meet. If the routes ran one after
  // the other, the first would therefore be seen to answer "alone". The string is read only after
  // the join, so the two threads do not touch it at once.
  std::thread other([&] { first = exchange(port(), request("POST", "/meet"), 10s); });
  const std::string second = exchange(port(), request("POST", "/meet"), 10s);
  other.join();
  EXPECT_TRUE(first.ends_with("met")) << first;
  EXPECT_TRUE(second.ends_with("met")) << second;
}

TEST_F(HttpServer, ABodyOverTheLimitIsRefusedBeforeAnyRoute) {
  // Exactly 2 MiB, 2097152 bytes, is still accepted; one byte more gives 413.
  const std::string limit_body(2 * 1024 * 1024, 'x');
  EXPECT_EQ(status_of(exchange(port(), request("POST", "/echo", limit_body))), 200u);
  EXPECT_EQ(status_of(exchange(port(), request("POST", "/echo", limit_body + "x"))), 413u);
  // An unknown path gets 413 here and not 404: the size is judged before the missing route is
  // reported.
  EXPECT_EQ(status_of(exchange(port(), request("POST", "/nothing", limit_body + "x"))), 413u);
}

TEST_F(HttpServer, AHalfSentHeadIsClosedAfterItsLimit) {
  bool closed = false;
  // The blank line that would end the head is missing, so head_limit, 300 ms, runs out well within
  // the client's 3 s.
  const std::string reply = exchange(port(), "POST /echo HTTP/1.1\r\nHost: x\r\n", 3s, &closed);
  EXPECT_TRUE(closed) << "the server keeps an idle connection";
  EXPECT_TRUE(reply.empty());
  // Reset, so the second check cannot pass on the result of the first exchange.
  closed = false;
  // The head is complete but only 3 of the 10 announced bytes follow, so body_time, 5 s, is the
  // limit that applies; the client allows 20 s for it.
  exchange(port(), "POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", 20s, &closed);
  EXPECT_TRUE(closed) << "the server keeps a trickling body";
}

// Reads what has come, until the end, a reset or a quiet second.
std::size_t read_what_came(int fd, bool& ended) {
  std::size_t got = 0;
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // A quiet second gives 0 and a failed poll -1. Both return with ended untouched, so the caller
    // must set it to false beforehand.
    if (::poll(&p, 1, 1000) != 1) return got;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // 0 is the end of the stream and a negative value an error such as a reset; both count as
    // ended.
    if (n <= 0) {
      ended = true;
      return got;
    }
    got += static_cast<std::size_t>(n);
  }
}

TEST_F(HttpServer, AClientThatStopsReadingOrNeverClosesIsLetGoAfterTheWriteLimit) {
  {
    const int fd = testing::connect_loopback(port());
    ASSERT_GE(fd, 0);
    const std::string bytes = request("GET", "/big");
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    // 1.5 s without reading: the socket buffers fill, the server's write stalls, and its 500 ms
    // limit passes.
    std::this_thread::sleep_for(limits_.write_limit * 3);  // reads nothing meanwhile
    bool ended = false;
    const std::size_t got = read_what_came(fd, ended);
    EXPECT_TRUE(ended) << "the server still writes to a client that stopped reading";
    // A complete reply would end the stream too, so only the missing bytes show that the write was
    // given up.
    EXPECT_LT(got, big_reply);
    ::close(fd);
  }
  {
    // Answered, then silent and never closing: the server takes in what
    // comes after the answer only for a while.
    const int fd = testing::connect_loopback(port());
    ASSERT_GE(fd, 0);
    const std::string bytes = request("GET", "/health");
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    bool ended = false;
    // Returns once the server ends its side; the client's own side stays open, which is the state
    // the rest of this block needs.
    EXPECT_GT(read_what_came(fd, ended), 0u);
    EXPECT_TRUE(ended) << "the answer has no end";
    std::this_thread::sleep_for(limits_.write_limit * 3);
    // A socket the server has closed answers more bytes with a reset, and
    // the send after that fails.
    (void)::send(fd, "more", 4, MSG_NOSIGNAL);
    // Gives the reset time to arrive; without the pause the next send could still succeed.
    std::this_thread::sleep_for(100ms);
    // MSG_NOSIGNAL makes a send on a broken connection return -1; the SIGPIPE it would otherwise
    // raise ends the test program by default.
    EXPECT_EQ(::send(fd, "more", 4, MSG_NOSIGNAL), -1) << "the server still drains the answered connection";
    ::close(fd);
  }
}

TEST_F(HttpServer, ARouteIsCancelledWhenItsHookGoesAway) {
  exchange(port(), request("POST", "/wait"), 200ms);  // closes its socket while the route waits
  // Waits at most 200 times 10 ms, about 2 s. The route's own timer takes 30 s, so a flag set by
  // then means the route was cancelled and did not simply finish.
  for (int i = 0; i < 200 && !route_ended_; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(route_ended_);
}

TEST_F(HttpServer, ASecondListenerOnATakenPortFails) {
  auto again = bind_loopback(io_.get_executor(), port());
  ASSERT_TRUE(std::holds_alternative<BindError>(again));
  EXPECT_TRUE(std::get<BindError>(again).code == std::errc::address_in_use) << std::get<BindError>(again).message;
}

TEST_F(HttpServer, AHeadWithoutTheTokenIsAnsweredBeforeItsBody) {
  // The head announces 1 MiB and only 10 bytes follow: the answer cannot
  // wait for the rest.
  const std::string head = "POST /gated HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n0123456789";
  EXPECT_EQ(status_of(exchange(port(), head, 3s)), 401u);
  // Here the whole body is sent and the token is wrong instead of absent; the gate refuses both
  // alike.
  EXPECT_EQ(status_of(exchange(port(), request("POST", "/gated", "abc", "Bearer wrong"))), 401u);
  EXPECT_EQ(gated_runs_, 0) << "a refused head never reaches its route";
  const std::string passed = exchange(port(), request("POST", "/gated", "abc"));
  // The blank line in front pins the body to exactly "3"; without it a body of "13" would match as
  // well.
  EXPECT_TRUE(passed.ends_with("\r\n\r\n3")) << passed;
  EXPECT_EQ(gated_runs_, 1);
}

TEST_F(HttpServer, WithoutTheTokenOnlyAShortBodyIsRead) {
  struct Case {
    std::size_t body;
    std::string auth;
    std::string answer;  // the status line's code and the body
  };
  // 100 is small_body_limit itself and still passes without the token. One byte more is refused,
  // while the same 101 bytes with the token are read.
  const std::vector<Case> cases = {
      {100, "", "200 short 100"},
      {101, "", "401 "},
      {101, "Bearer " + server_token, "200 short 101"},
  };
  for (const auto& c : cases) {
    const std::string reply = exchange(port(), request("POST", "/short", std::string(c.body, 'b'), c.auth));
    const auto body_at = reply.find("\r\n\r\n");
    // A refusal has an empty body, so it reads "401 " with the space at the end; no reply at all
    // reads "0 ".
    const std::string got = std::to_string(status_of(reply)) + " " +
                            (body_at == std::string::npos ? "" : reply.substr(body_at + 4));
    EXPECT_EQ(got, c.answer) << c.body << " bytes, auth " << c.auth;
  }
}

TEST_F(HttpServer, AHalfClosedClientKeepsItsRequest) {
  std::string reply = testing::raw_exchange(port(), request("POST", "/later"), {.half_close = true});
  // The client is asked now and then whether it is still there, then answered.
  const std::string probe = "HTTP/1.1 102 Processing\r\n\r\n";
  EXPECT_TRUE(reply.starts_with(probe)) << reply;
  while (reply.starts_with(probe)) reply.erase(0, probe.size());
  // How many probes come depends on timing, so at least one is required and all leading ones are
  // stripped. What is left must be the plain answer.
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
  EXPECT_TRUE(reply.ends_with("\r\n\r\nlate")) << reply;

  const std::string pipelined = exchange(port(), request("POST", "/later") + request("GET", "/health"));
  // A client that keeps its sending side open gets no probe: the reply begins with the final
  // status line at once.
  EXPECT_TRUE(pipelined.starts_with("HTTP/1.1 200 OK\r\n")) << pipelined;
  EXPECT_TRUE(pipelined.ends_with("\r\n\r\nlate")) << "only the first request is answered: " << pipelined;

  // An HTTP/1.0 client may not be sent interim answers: its end of stream
  // is its leaving.
  std::string old = request("POST", "/wait");
  old.replace(old.find("HTTP/1.1"), 8, "HTTP/1.0");
  // The /later requests above do not touch route_ended_, so it is still false when this request
  // starts.
  testing::raw_exchange(port(), old, {.limit = 200ms, .half_close = true});
  for (int i = 0; i < 200 && !route_ended_; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(route_ended_);
}

TEST_F(HttpServer, AHalfClosedClientThatClosesIsLetGo) {
  const int fd = testing::connect_loopback(port());
  ASSERT_GE(fd, 0);
  const std::string bytes = request("POST", "/wait");
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  ::shutdown(fd, SHUT_WR);
  // Six probe periods of 50 ms, so the server has had time to probe the half-closed client and
  // must still keep the route.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(route_ended_) << "a half-close is not a leaving";
  // Read what came (interim answers), so the close itself sends no reset:
  // the next interim answer has to find out.
  char buf[4096];
  // MSG_DONTWAIT ends the loop as soon as nothing is queued; a blocking recv would go on for as
  // long as interim answers keep coming.
  while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
  }
  ::close(fd);
  for (int i = 0; i < 200 && !route_ended_; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(route_ended_);
}

class CappedHttpServer : public HttpServer {
 protected:
  CappedHttpServer() {
    // The constructor runs before SetUp(), which leaves this field alone and passes limits_ to
    // serve().
    limits_.unadmitted_cap = 2;
    limits_.head_limit = 20s;  // only the cap ends these connections
  }
};

TEST_F(CappedHttpServer, PastTheCapTheOldestIdleConnectionIsClosed) {
  std::vector<int> idle;
  for (int i = 0; i < 3; ++i) {
    const int fd = testing::connect_loopback(port());
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
    std::this_thread::sleep_for(50ms);  // accepted in this order
  }
  // Being readable is not enough, since data would also make poll return 1; recv then tells an end
  // or a reset, 0 or -1, from a byte that came. With a time-out of 0 it does not wait.
  const auto closed = [](int fd) {
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    return ::poll(&p, 1, 0) == 1 && ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
  };
  // The cap is 2, so the third connection pushes out the first; polling allows the server time to
  // do it.
  for (int i = 0; i < 200 && !closed(idle[0]); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(closed(idle[0]));
  // Both checks must come before the request below, whose new connection counts against the cap
  // until its head is read.
  EXPECT_FALSE(closed(idle[1]));
  EXPECT_FALSE(closed(idle[2]));
  // A request with the server_token still passes: its connection was new, and its
  // head admitted it.
  EXPECT_EQ(status_of(exchange(port(), request("GET", "/health"))), 200u);
  for (const int fd : idle) ::close(fd);
}

TEST_F(HttpServer, CurlSeesTheSameAnswers) {
  ASSERT_EQ(::access("/usr/bin/curl", X_OK), 0) << "curl is missing: scripts/packages.txt installs it";
  const std::string url = "http://127.0.0.1:" + std::to_string(port()) + "/health";
  testing::ChildSpec spec;
  // "-o -" prints the body and "-w" adds a space and the status code, so one string checks both.
  spec.argv = {"/usr/bin/curl", "-s", "-o", "-", "-w", " %{http_code}", "-H", "Authorization: Bearer " + server_token, url};
  EXPECT_EQ(testing::run_child(spec).out, R"({"ok":true} 200)");
  // No token is sent, yet the answer is 405 and not 401: the method is judged before the route
  // that checks the token runs.
  spec.argv = {"/usr/bin/curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-X", "DELETE", url};
  EXPECT_EQ(testing::run_child(spec).out, "405");
  spec.argv = {"/usr/bin/curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", url};
  EXPECT_EQ(testing::run_child(spec).out, "401");
}

}  // namespace
}  // namespace tamboa::server
