/*
 * Starts real bridges on loopback ports and talks to them over TCP, through a small Beast client,
 * raw sockets and curl. Each test holds the handle that start_bridge returns for as long as it
 * needs the server, since dropping it stops the accepting. The tests go from the reply to a plain
 * request, through a taken port and shutdown, to what happens to waiting requests when the page
 * falls silent or a hook disconnects. The last test calls hook_gate directly, because a loopback
 * connection cannot show it an outside peer.
 */
#include "bridge/server/bridge_start.hpp"

#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "bridge/server/live_publishing.hpp"
#include "bridge/server/page_liveness.hpp"
#include "bridge/server/release_guard.hpp"
#include "bridge_fixture.hpp"
#include "tests/support/child_process.hpp"

namespace tamboa::server::server_test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// The token of every bridge that start_bridge makes; it overwrites whatever the config held.
const std::string token(64, 'c');

// A status of 0 means that no reply was read: beast_get returns a default Answer when the
// connection or the read fails.
struct Answer {
  unsigned status = 0;
  std::string content_type;
  std::string content_length;
  std::string body;
  bool closed = false;  // the server closed the connection after the reply
};

// A blocking Beast client: one GET, then reads to the end of the stream.
Answer beast_get(std::uint16_t port, const std::string& path, const std::string& authorization) {
  asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({asio::ip::address_v4::loopback(), port}, ec);
  if (ec) return {};
  // 11 is HTTP/1.1, where a connection stays open by default, so a close after the reply is the
  // server's own doing.
  http::request<http::empty_body> request{http::verb::get, path, 11};
  request.set(http::field::host, "127.0.0.1");
  // An empty string sends no header at all, which is a different case from a header with an empty
  // value.
  if (!authorization.empty()) request.set(http::field::authorization, authorization);
  http::write(socket, request, ec);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response, ec);
  if (ec) return {};
  Answer answer{response.result_int(), std::string(response[http::field::content_type]),
                std::string(response[http::field::content_length]), response.body()};
  char byte = 0;
  // The reply has been read in full, so one more read gives end of stream if the server closed. On
  // a connection kept open it would block.
  socket.read_some(asio::buffer(&byte, 1), ec);
  answer.closed = ec == asio::error::eof;
  return answer;
}

// Tells whether something listens on the port by connecting once; the socket closes on return
// without sending a byte.
bool accepts(std::uint16_t port) {
  asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({asio::ip::address_v4::loopback(), port}, ec);
  return !ec;
}

class BridgeServer : public BridgeTest {
 protected:
  BridgeHandle start_bridge(BridgeConfig config, ServeOptions options = {}) {
    config.token = token;
    auto started = start(rt, config, std::move(options));
    if (auto* error = std::get_if<BindError>(&started)) {
      ADD_FAILURE() << error->message;
      // There is no handle to return after a failed bind, so the failure is recorded first and the
      // process ends here.
      std::abort();
    }
    return std::move(std::get<BridgeHandle>(started));
  }
};

TEST_F(BridgeServer, HealthOnTheChosenPort) {
  auto handle = start_bridge({});
  // The config names no port, so the one actually bound is read back from the bridge.
  const std::uint16_t port = handle.bridge->port;
  ASSERT_NE(port, 0);
  EXPECT_EQ(handle.bridge->host, "127.0.0.1");
  const auto ok = beast_get(port, "/health", "Bearer " + token);
  EXPECT_EQ(ok.status, 200u);
  EXPECT_EQ(ok.body, R"({"ok":true})");
  EXPECT_EQ(ok.content_type, "text/plain; charset=utf-8");
  // {"ok":true} is 11 bytes long.
  EXPECT_EQ(ok.content_length, "11");
  EXPECT_TRUE(ok.closed);
  // No header, a wrong token of the right length, and the right token behind a lower-case scheme:
  // each must get 401 with an empty body.
  for (const std::string& auth : {std::string(), "Bearer " + std::string(64, 'd'), "bearer " + token}) {
    const auto refused = beast_get(port, "/health", auth);
    EXPECT_EQ(refused.status, 401u) << auth;
    EXPECT_EQ(refused.body, "");
  }
  // With the right token an unknown path is 404, so this status comes from the routing and not
  // from the token check.
  EXPECT_EQ(beast_get(port, "/hook/nothing", "Bearer " + token).status, 404u);

  ASSERT_EQ(::access("/usr/bin/curl", X_OK), 0) << "curl is missing: scripts/packages.txt installs it";
  tamboa::testing::ChildSpec curl;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/health";
  // The -w format adds a blank and the status after the body, so one string checks both.
  curl.argv = {"/usr/bin/curl", "-s", "-w", " %{http_code}", "-H", "Authorization: Bearer " + token, url};
  EXPECT_EQ(tamboa::testing::run_child(curl).out, R"({"ok":true} 200)");
  curl.argv = {"/usr/bin/curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", url};
  EXPECT_EQ(tamboa::testing::run_child(curl).out, "401");
}

TEST_F(BridgeServer, AStartOnATakenPortFails) {
  auto first = start_bridge({});
  BridgeConfig again;
  again.token = token;
  // The first handle is still alive, so its port is surely taken.
  again.port = first.bridge->port;
  auto second = start(rt, again);
  ASSERT_TRUE(std::holds_alternative<BindError>(second));
  // Comparing with std::errc matches the portable condition, whatever category the system's error
  // code has.
  EXPECT_TRUE(std::get<BindError>(second).code == std::errc::address_in_use) << std::get<BindError>(second).message;
  EXPECT_EQ(beast_get(first.bridge->port, "/health", "Bearer " + token).status, 200u) << "the first one still serves";
}

TEST_F(BridgeServer, FiringOrDroppingTheTriggerStopsAccepting) {
  for (const bool fire : {true, false}) {
    // Held in an optional so that one pass can destroy the handle, while the other fires the
    // trigger and keeps it.
    std::optional<BridgeHandle> handle(start_bridge({}));
    const auto port = handle->bridge->port;
    ASSERT_TRUE(accepts(port));
    if (fire) {
      handle->shutdown.fire();
    } else {
      handle.reset();
    }
    // The port may still accept for a moment after the trigger, so the check polls instead of
    // looking once.
    EXPECT_TRUE(runtime_test::eventually([&] { return !accepts(port); })) << (fire ? "fired" : "dropped");
  }
}

TEST_F(BridgeServer, ASilentPageHasItsRequestsHandedBack) {
  // Silence counts after 100 ms and is looked for every 10 ms, which keeps the test short.
  auto handle = start_bridge({.page_timeout = 100ms, .watchdog_period = 10ms});
  auto& bridge = *handle.bridge;
  run(set_page_alive(bridge, true));
  // Subscribed before the request is added, so the listener gets both the list with the card and
  // the empty one after the hand-back.
  auto cards = bridge.card_channel.subscribe();
  auto route = add_waiting(bridge, "req_a");
  const auto shown = run(next_value(cards, 5s));
  ASSERT_TRUE(shown);
  EXPECT_EQ(ids_of(*shown), std::vector<std::string>{"req_a"});
  // No heartbeat follows.
  const auto answer = run(route.receive());
  EXPECT_TRUE(std::holds_alternative<resolution::Cancelled>(answer));
  const auto emptied = run(next_value(cards, 5s));
  ASSERT_TRUE(emptied);
  EXPECT_TRUE(emptied->empty());
  EXPECT_FALSE(bridge.page_alive);
}

// A route that waits the way the command route will: entry added, guard
// armed, then the wait.
runtime::Task<HttpResponse> waiting_route(std::shared_ptr<BridgeState> bridge, HttpRequest) {
  auto [sender, receiver] = reply_slot(bridge->executor);
  Pending entry = waiting_entry("req_gone", std::move(sender));
  co_await add_entry(*bridge, std::move(entry));
  // Armed only once the entry is in the list, and before the wait. If the hook goes away during
  // the wait, disarm is never reached and the guard's end releases the request.
  ReleaseGuard guard(bridge, "req_gone");
  (void)co_await receiver.receive();
  guard.disarm();
  co_return HttpResponse{200, "", "answered"};
}

TEST_F(BridgeServer, AHookThatGoesAwayTakesItsCardAlong) {
  ServeOptions options;
  options.routes = [](const std::shared_ptr<BridgeState>& bridge) {
    // The bridge's usual routes stay; /wait is added after them.
    auto routes = bridge_routes(bridge);
    routes.push_back({"POST", "/wait", [bridge](HttpRequest r) { return waiting_route(bridge, std::move(r)); }});
    return routes;
  };
  auto handle = start_bridge({}, std::move(options));
  auto& bridge = *handle.bridge;
  run(set_page_alive(bridge, true));
  // The session starts as waiting, so its later turn to "thinking" shows that the release reached
  // the session list too.
  run(publish_live(bridge, [] {
    live::LiveEvent e;
    e.id = "s-req_gone";
    e.agent = "codex";
    e.state = live::SessionState::waiting;
    return live::LiveUpdate(e);
  }()));
  auto cards = bridge.card_channel.subscribe();
  // Subscribed after the row is published, so the first list here should come from the release.
  auto sessions = bridge.session_channel.subscribe();

  asio::io_context io;
  // A raw socket, because the test must hang up while the request is still waiting; beast_get
  // would block until the reply.
  tcp::socket hook(io);
  hook.connect({asio::ip::address_v4::loopback(), bridge.port});
  asio::write(hook, asio::buffer(std::string("POST /wait HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n")));
  const auto shown = run(next_value(cards, 5s));
  ASSERT_TRUE(shown);
  EXPECT_EQ(ids_of(*shown), std::vector<std::string>{"req_gone"});
  // A later identical request joined the card.
  auto [joined_sender, joined] = reply_slot(rt.executor());
  // The lambda captures by reference, which holds because run blocks until the coroutine has
  // ended. The lock is taken because the server's own coroutines use the same list.
  run([&]() -> runtime::Task<void> {
    auto held = co_await bridge.pending_lock.lock();
    bridge.book.pending.at(0).joined.push_back(std::move(joined_sender));
  }());

  hook.close();
  const auto emptied = run(next_value(cards, 5s));
  ASSERT_TRUE(emptied);
  EXPECT_TRUE(emptied->empty());
  // The joined request has its own slot, so releasing the card must answer it as well, or its
  // route would wait on.
  const auto released = run(joined.receive());
  EXPECT_TRUE(std::holds_alternative<resolution::Released>(released));
  const auto rows = run(next_value(sessions, 5s));
  ASSERT_TRUE(rows && rows->size() == 1);
  EXPECT_EQ(rows->front().state, "thinking");
  // Releasing again finds nothing and sends nothing.
  run(release_request("req_gone", handle.bridge));
  EXPECT_FALSE(cards.try_receive().has_value());
}

TEST(HookGate, LoopbackPeersWithTheTokenPass) {
  struct Row {
    const char* peer;
    std::string authorization;
    // Empty means that the gate lets the request through.
    std::optional<unsigned> refusal;
  };
  const Row rows[] = {
      {"127.0.0.1", "Bearer " + token, std::nullopt},
      {"127.5.6.7", "Bearer " + token, std::nullopt},
      {"::1", "Bearer " + token, std::nullopt},
      {"::ffff:127.0.0.1", "Bearer " + token, 403},
      {"192.168.1.20", "Bearer " + token, 403},
      {"192.168.1.20", "", 403},
      {"127.0.0.1", "", 401},
      {"127.0.0.1", "Bearer  " + token, 401},
  };
  for (const auto& row : rows) {
    HttpRequest request;
    request.peer = row.peer;
    // A row with an empty string leaves the field untouched, as for a request without the header.
    if (!row.authorization.empty()) request.authorization = {row.authorization};
    const auto refused = hook_gate(token, request);
    ASSERT_EQ(refused.has_value(), row.refusal.has_value()) << row.peer << " " << row.authorization;
    if (!refused) continue;
    EXPECT_EQ(refused->status, *row.refusal);
    EXPECT_TRUE(refused->body.empty() && refused->content_type.empty());
  }
}

}  // namespace
}  // namespace tamboa::server::server_test
