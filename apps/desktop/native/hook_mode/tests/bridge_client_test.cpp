/*
 * Tests the hook program's side of the bridge: finding a port and token in the environment or
 * bridge.json, building the request, sending it over loopback TCP, and turning the answer into a
 * hook reply. Parsing tests work on plain strings, while exchange, deliver and ask_bridge run
 * against real sockets served by helper peers on threads. Endpoint tests share the process
 * environment and per-process temp folders, so each sets or clears the variables it depends on and
 * clears them again at the end. Time limits are shortened through BridgeLimits, so failure paths
 * end in fractions of a second.
 */
#include "desktop/native/hook_mode/bridge_client.hpp"

#include "adapters/command/fallback_reply.hpp"
#include "platform/json_text.hpp"
#include "bridge/config/stored_bridge.hpp"
#include "tests/support/foreign_listener.hpp"
#include "tests/support/loopback_peer.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

namespace tamboa::hook_mode {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackPeer;

// A leading plus is accepted, but blanks, a minus sign and trailing letters are not. 65535 is the
// largest 16-bit port and 65536 the first value refused.
TEST(PortText, ReadsOnlyPlainDecimal) {
  EXPECT_EQ(parse_port_text("+8080"), 8080);
  EXPECT_EQ(parse_port_text("65535"), 65535);
  // The last value does not fit 32 bits either, so a parser that let the number wrap could return
  // a port nobody wrote.
  for (const char* bad : {" 8080", "8080 ", "-1", "+", "", "65536", "80a", "99999999999"}) {
    EXPECT_EQ(parse_port_text(bad), std::nullopt) << bad;
  }
}

// The stored pair counts as a whole: a bad port or a bad token leaves no endpoint, and an unknown
// key such as x is ignored.
TEST(BridgeJson, GivesAnEndpointOnlyForAUsablePair) {
  // The file's token is 64 characters here; the second bad row drops one and must fail at 63.
  const std::string token(64, 'a');
  EXPECT_EQ(endpoint_from_bridge_json(R"({"port":8080,"token":")" + token + R"(","x":1})")->port, 8080);
  // 65616 is 65536 + 80, so a port cut down to 16 bits before the range check would pass as 80.
  // The rows also cover zero, a negative, a fraction, a missing port, a token that is a number, a
  // non-object and text that is not JSON.
  for (const std::string& bad : std::vector<std::string>{
           R"({"port":0,"token":")" + token + "\"}",
           R"({"port":8080,"token":")" + token.substr(1) + "\"}",
           R"({"port":65616,"token":")" + token + "\"}",
           R"({"port":-1,"token":")" + token + "\"}",
           R"({"port":80.5,"token":")" + token + "\"}",
           R"({"token":")" + token + "\"}",
           R"({"port":8080,"token":5})",
           "[8080]",
           "not json",
       }) {
    EXPECT_EQ(endpoint_from_bridge_json(bad), std::nullopt) << bad;
  }
}

// VSCODE_PID is set but holds blanks, and must be reported as false just like a variable that is
// not set.
TEST(CommandBody, IsCompactWithSortedKeys) {
  ::unsetenv("CLAUDE_PROJECT_DIR");
  ::setenv("VSCODE_PID", "  ", 1);
  // The keys arrive as b, a and must leave as a, b, because the expected body is compared byte for
  // byte.
  auto payload = nlohmann::json::parse(R"({"b":1,"a":2})");
  const auto body = json_text::compact(command_body("codex", payload));
  EXPECT_EQ(body, R"({"agent":"codex","caller_env":{"claude_project_dir":false,"vscode_pid":false},"payload":{"a":2,"b":1}})");
  EXPECT_EQ(body.size(), 102u);
  ::setenv("CLAUDE_PROJECT_DIR", "/p", 1);
  // The Claude flag follows the environment variable: the same payload gave false above while it
  // was unset.
  EXPECT_TRUE(command_body("Claude", payload)["caller_env"]["claude_project_dir"].get<bool>());
  ::unsetenv("CLAUDE_PROJECT_DIR");
  ::unsetenv("VSCODE_PID");
}

// The status line does not decide: a 500 with a usable body is accepted, while a 200 without the
// blank line that ends the head is not. stdout must be a string and exitCode an integer; a stderr
// or result of the wrong type falls back to empty text or "none".
TEST(ParseBridgeReply, AcceptsOnlyAUsableReplyObject) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
  struct Case {
    std::string bytes;
    bool ok;
    std::string out, err;
    std::int32_t code;
    std::string result;
  };
  // 4294967298 is 2^32 + 2 and comes back as 2, since the low 32 bits are kept.
  // 9223372036854775808 is 2^63, one past the signed 64-bit range, and is refused, as is 2.0
  // because it is not an integer. A second blank line ends the body, so the trailing text is
  // ignored. A body with a byte that is not UTF-8 is refused.
  const Case cases[] = {
      {head + R"({"stdout":"{}","stderr":"","exitCode":0,"result":"allow"})", true, "{}", "", 0, "allow"},
      {head + R"({"stdout":"x","stderr":"e","exitCode":2})", true, "x", "e", 2, "none"},
      {head + R"({"stdout":"x","stderr":5,"exitCode":4294967298,"result":7})", true, "x", "", 2, "none"},
      {"HTTP/1.1 500 Oops\r\n\r\n" R"( {"stdout":"","exitCode":0} )", true, "", "", 0, "none"},
      {head + R"({"stdout":"x","exitCode":0})" "\r\n\r\ntrailing", true, "x", "", 0, "none"},
      {head + R"({"stdout":"x","exitCode":2.0})", false, "", "", 0, ""},
      {head + R"({"exitCode":0})", false, "", "", 0, ""},
      {head + R"({"stdout":"x","exitCode":9223372036854775808})", false, "", "", 0, ""},
      {head + R"(["stdout"])", false, "", "", 0, ""},
      {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", false, "", "", 0, ""},
      {"HTTP/1.1 200 OK\r\n", false, "", "", 0, ""},
      {head + "{\"stdout\":\"\xFF\",\"exitCode\":0}", false, "", "", 0, ""},
  };
  for (const auto& c : cases) {
    const auto got = parse_bridge_reply(c.bytes);
    ASSERT_EQ(got.has_value(), c.ok) << c.bytes;
    // Rows that expect a refusal end here; their remaining fields are placeholders that nothing
    // compares.
    if (!got) continue;
    EXPECT_EQ(got->stdout_text, c.out);
    EXPECT_EQ(got->stderr_text, c.err);
    EXPECT_EQ(got->exit_code, c.code);
    EXPECT_EQ(got->result, c.result);
  }
}

// Shortens both read limits so that a silent peer costs a test 300 ms; the other limits keep their
// defaults unless a test changes them.
BridgeLimits short_limits() {
  BridgeLimits limits;
  limits.long_read = 300ms;
  limits.short_read = 300ms;
  return limits;
}

// The reply comes back raw, with head and body, and the request is compared whole, so a change in
// header order or line ends shows up here.
TEST(Exchange, SendsTheExactRequestAndReadsToTheEnd) {
  const std::string answer = "HTTP/1.1 200 OK\r\n\r\n{\"stdout\":\"{}\",\"exitCode\":0}";
  LoopbackPeer peer(answer);
  const Endpoint endpoint{peer.port(), "tok"};
  // This body is 17 bytes long, which is the Content-Length expected below.
  const std::string body = R"({"agent":"codex"})";
  const auto reply = exchange(endpoint, request_bytes(endpoint, body), 5s, short_limits());
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, answer);
  EXPECT_EQ(peer.received(),
            "POST /hook/command HTTP/1.1\r\n"
            "Host: 127.0.0.1\r\n"
            "Authorization: Bearer tok\r\n"
            "Content-Type: application/json\r\n"
            "Content-Length: 17\r\n"
            "Connection: close\r\n"
            "\r\n"
            R"({"agent":"codex"})");
}

TEST(Exchange, FailsOnSilenceOversizeRefusalAndForeignListener) {
  // Relies on port 1 of the loopback address having no listener, so the connection attempt itself
  // fails.
  const Endpoint none{1, "t"};
  EXPECT_FALSE(exchange(none, "x", 100ms, short_limits()).has_value());  // nothing listens
  {
    // A peer built without an answer stays silent, so the 100 ms read limit has to end the
    // exchange.
    LoopbackPeer silent(std::nullopt);
    EXPECT_FALSE(exchange({silent.port(), "t"}, "x\r\n\r\n", 100ms, short_limits()).has_value());
  }
  {
    // The reply of 2000 bytes is twice the cap set below. It must fail as a whole, not come back
    // cut to 1000 bytes, since a cut reply could be misread.
    LoopbackPeer big(std::string(2000, 'x'));
    auto limits = short_limits();
    limits.reply_cap = 1000;
    EXPECT_FALSE(exchange({big.port(), "t"}, "x\r\n\r\n", 1s, limits).has_value());
  }
  {
    LoopbackPeer peer(std::string("HTTP/1.1 200 OK\r\n\r\n{}"));
    auto limits = short_limits();
    // Says that the listener belongs to somebody else. The peer has a good answer ready, yet must
    // receive nothing, because the request would carry the token.
    limits.listener_is_own = [](std::uint16_t) { return false; };
    EXPECT_FALSE(exchange({peer.port(), "t"}, "x\r\n\r\n", 1s, limits).has_value());
    EXPECT_EQ(peer.received(), "");
  }
}

// A bridge that takes a large request in small paced reads: sending it
// lasts far longer in total than the send limit, while no single wait does.
TEST(Exchange, TheSendLimitBoundsEachWaitNotTheWholeWrite) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The small receive buffer is set on the listener before listen, so the accepted socket inherits
  // it. Otherwise the kernel could take in much of the request at once and the sender would hardly
  // wait.
  const int small = 16 << 10;
  ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // The port stays zero, so bind picks a free one; getsockname then fills it in for the endpoint.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  const Endpoint endpoint{ntohs(addr.sin_port), "t"};
  // 8 MiB read at most 16 KiB at a time takes at least 512 reads. With a 5 ms pause after each,
  // the peer needs more than 2.5 s, well over the 1 s send limit set below.
  const std::string request = request_bytes(endpoint, std::string(8 << 20, 'x'));
  const std::string answer = "HTTP/1.1 200 OK\r\n\r\n{}";
  std::thread peer([&] {
    // The bounded wait lets this thread end when no connection comes; a bare accept would leave
    // the join below hanging.
    pollfd ready{listener, POLLIN, 0};
    if (::poll(&ready, 1, 5000) != 1) return;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::size_t got = 0;
    char buf[16 << 10];
    while (got < request.size()) {
      // Zero or an error means the sender gave up. Leaving the loop then lets the thread finish
      // and the test fail on the reply instead of hanging.
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      std::this_thread::sleep_for(5ms);
    }
    ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(fd);
  });
  // The paced reads keep the sender waiting for well over a second in
  // total, a few milliseconds at a time.
  auto limits = short_limits();
  limits.decision_connect = 5s;
  // A limit on the whole write would run out here before half of the request was taken; a limit on
  // each wait is renewed whenever the peer makes room.
  limits.decision_send = 1s;
  const auto reply = exchange(endpoint, request, 30s, limits);
  peer.join();
  ::close(listener);
  // Comparing the optional with the text also covers failure, as an empty optional equals no
  // string.
  EXPECT_EQ(reply, answer);
}

// deliver reports whether the request went out, not whether it was answered, so a silent peer
// still gives true and a refused connection gives false.
TEST(Deliver, CountsASentRequestEvenWithoutAnAnswer) {
  {
    LoopbackPeer silent(std::nullopt);
    const Endpoint endpoint{silent.port(), "t"};
    EXPECT_TRUE(deliver(endpoint, request_bytes(endpoint, "{}"), BridgeLimits{}));
    // Waits for the request on the peer's side, which proves that it arrived; the length 2 is that
    // of the body {}.
    EXPECT_NE(silent.wait_request().find("Content-Length: 2\r\n"), std::string::npos);
  }
  EXPECT_FALSE(deliver({1, "t"}, "x", BridgeLimits{}));
}

// The outcome is the bridge's result word when a usable reply came back, and "app-closed"
// otherwise. In the second case the agent gets the same reply as when the desktop program cannot
// be reached.
TEST(AskBridge, TakesTheBridgesReplyOrFailsClosed) {
  const auto payload = nlohmann::json::parse(R"({"hook_event_name":"BeforeTool","tool_name":"shell"})");
  const auto body = command_body("gemini", payload);
  // Built from the same agent and payload as the calls below, so the comparison holds whatever
  // wording that reply uses.
  const auto closed = command::desktop_unreachable_reply(CommandAgent::gemini, payload);
  struct Case {
    const char* name;
    std::optional<std::string> answer;  // nothing: the peer never answers
    bool reached;
    std::string outcome;
    HookReply reply;
  };
  // The 500 row counts as reached because its body is a full reply; having no result, it gives
  // "none". The 401 row has no body and fails closed, as silence does.
  const Case cases[] = {
      {"ok", std::string("HTTP/1.1 200 OK\r\nX: y\r\n\r\n{\"stdout\":\"{}\",\"stderr\":\"\",\"exitCode\":0,\"result\":\"allow\"}"),
       true, "allow", HookReply{"{}", "", 0}},
      {"500 with a reply body", std::string("HTTP/1.1 500 Internal\r\n\r\n{\"stdout\":\"\",\"stderr\":\"no\",\"exitCode\":2}"),
       true, "none", HookReply{"", "no", 2}},
      {"no body", std::string("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n"), false, "app-closed", closed},
      {"never answers", std::nullopt, false, "app-closed", closed},
  };
  auto limits = short_limits();
  for (const auto& c : cases) {
    LoopbackPeer peer(c.answer);
    const auto got = ask_bridge(CommandAgent::gemini, body, payload, std::chrono::steady_clock::now(),
                                Endpoint{peer.port(), "tok"}, limits);
    EXPECT_EQ(got.reached, c.reached) << c.name;
    EXPECT_EQ(got.outcome, c.outcome) << c.name;
    EXPECT_EQ(got.reply, c.reply) << c.name;
    // The body must follow the blank line directly, also in the rows that fail: the request was
    // sent even though no usable answer came.
    EXPECT_NE(peer.received().find("\r\n\r\n" + json_text::compact(body)), std::string::npos) << c.name;
  }
  // Without an endpoint there is nothing to connect to, so the closed reply comes with a hold time
  // of zero.
  const auto none = ask_bridge(CommandAgent::gemini, body, payload, std::chrono::steady_clock::now(), std::nullopt);
  EXPECT_EQ(none.outcome, "app-closed");
  EXPECT_EQ(none.hold_ms, 0u);
  EXPECT_EQ(none.reply, closed);
}

// The defaults are pinned here: 590 s for codex and for the agent behind the alias claude-code,
// against 25 s for gemini.
TEST(ReadLimit, LongForCodexAndClaudeShortForOthers) {
  const BridgeLimits limits;
  EXPECT_EQ(read_limit(CommandAgent::codex, limits), std::chrono::seconds(590));
  EXPECT_EQ(read_limit(command::agent_from_alias("claude-code"), limits), std::chrono::seconds(590));
  EXPECT_EQ(read_limit(CommandAgent::gemini, limits), std::chrono::seconds(25));
}

TEST(BridgeEndpoint, EnvironmentPairDecidesBeforeTheFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("endpoint-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The file holds a valid pair with a port of its own, so the port in each result tells which
  // source was used.
  std::ofstream(dir / "bridge.json") << R"({"port":9000,"token":")" << std::string(64, 'f') << "\"}";
  ::unsetenv("TAM_BOA_BRIDGE_PORT");
  ::unsetenv("TAM_BOA_BRIDGE_TOKEN");
  EXPECT_EQ(bridge_endpoint(dir.string())->port, 9000);
  ::setenv("TAM_BOA_BRIDGE_PORT", "+8080", 1);
  EXPECT_EQ(bridge_endpoint(dir.string())->port, 9000);  // no token variable: the file decides
  ::setenv("TAM_BOA_BRIDGE_TOKEN", "short", 1);
  // With both variables set the environment wins. Its token may be five characters long, although
  // the file's token must pass the 64-character check.
  const auto env = bridge_endpoint(dir.string());
  ASSERT_TRUE(env.has_value());
  EXPECT_EQ(env->port, 8080);
  EXPECT_EQ(env->token, "short");
  ::setenv("TAM_BOA_BRIDGE_PORT", "65536", 1);
  EXPECT_FALSE(bridge_endpoint(dir.string()).has_value());  // the file is not consulted
  ::unsetenv("TAM_BOA_BRIDGE_PORT");
  ::unsetenv("TAM_BOA_BRIDGE_TOKEN");
  EXPECT_FALSE(bridge_endpoint((dir / "none").string()).has_value());
  std::filesystem::remove_all(dir);
}

// The hook program and the desktop program must agree on which bridge.json
// counts, or one of them talks to a bridge the other never started.
TEST(BridgeEndpoint, BothProgramsReadBridgeJsonAlike) {
  // The process id keeps parallel runs apart, and the folder is cleared first in case an earlier
  // run with the same id left files behind.
  const auto dir = std::filesystem::temp_directory_path() / ("alike-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ::unsetenv("TAM_BOA_BRIDGE_PORT");
  ::unsetenv("TAM_BOA_BRIDGE_TOKEN");
  const std::string good = R"({"port":9000,"token":")" + std::string(64, 'f') + "\"}";
  const auto file = dir / "bridge.json";
  struct Row {
    const char* name;
    // A plain function pointer, so the lambdas in the table capture nothing and get the folder and
    // the valid text as arguments.
    void (*make)(const std::filesystem::path& dir, const std::string& good);
    bool counts;
  };
  // A symbolic link to a good file counts. A fifo does not, and opening one without a writer could
  // block the reader. Only root can give a file away, so for other users the last row's file stays
  // their own and must count.
  const Row rows[] = {
      {"plain file", [](const auto& d, const auto& g) { std::ofstream(d / "bridge.json") << g; }, true},
      {"link to a file",
       [](const auto& d, const auto& g) {
         std::ofstream(d / "real.json") << g;
         std::filesystem::create_symlink(d / "real.json", d / "bridge.json");
       },
       true},
      {"fifo", [](const auto& d, const auto&) { ::mkfifo((d / "bridge.json").c_str(), 0600); }, false},
      {"another user's file",
       [](const auto& d, const auto& g) {
         std::ofstream(d / "bridge.json") << g;
         if (::geteuid() == 0) (void)!::chown((d / "bridge.json").c_str(), 65534, 65534);
       },
       ::geteuid() != 0},
  };
  for (const auto& row : rows) {
    // Both names are removed before each row. A link left from the row before would send the next
    // write into real.json, and a leftover bridge.json would make mkfifo fail.
    std::filesystem::remove(file);
    std::filesystem::remove(dir / "real.json");
    row.make(dir, good);
    // Both readers are held to the same expected value, so a rule changed in one of them alone
    // fails here.
    EXPECT_EQ(bridge_endpoint(dir.string()).has_value(), row.counts) << row.name;
    EXPECT_EQ(static_cast<bool>(config::read_stored_bridge(file)), row.counts) << row.name;
  }
  std::filesystem::remove_all(dir);
}

// A bridge of our own user checked before connecting may have gone, and
// another user's socket taken the port: nothing may reach that socket.
TEST(Exchange, NoByteReachesAnotherUsersSocketBehindAnOwnListener) {
  testing::ForeignListener foreign;
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  ASSERT_TRUE(foreign.start());
  auto limits = short_limits();
  // This first check always passes, so refusing the foreign socket is left to what exchange and
  // deliver do after it.
  limits.listener_is_own = [](std::uint16_t) { return true; };  // as if our bridge was there a moment ago
  const Endpoint endpoint{foreign.port(), std::string(64, 'a')};
  // Twenty rounds of both calls make forty attempts, which gives a race between connecting and
  // checking a chance to show.
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(exchange(endpoint, request_bytes(endpoint, "{}"), 300ms, limits).has_value());
    EXPECT_FALSE(deliver(endpoint, request_bytes(endpoint, "{}"), limits));
  }
  EXPECT_EQ(foreign.stop(), 0);
}

// A bridge of one connection that reads the request and then runs `answer`
// on the connection, in a thread of its own.
class ScriptedBridge {
 public:
  // The socket listens and the port is known before the constructor returns, so a client may
  // connect at once; the backlog holds the connection until the thread accepts it.
  explicit ScriptedBridge(std::function<void(int)> answer) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 4);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The callback is moved into the thread because the parameter dies with the constructor. The
    // thread also uses this object, which must therefore stay in place until the destructor has
    // joined it.
    thread_ = std::thread([this, answer = std::move(answer)] {
      const int c = ::accept(listener_, nullptr, nullptr);
      if (c < 0) return;
      // One read is enough for the short requests used with this class; a longer one would be
      // taken only in part.
      char buf[4096];
      (void)!::read(c, buf, sizeof buf);
      answer(c);
      ::close(c);
    });
  }
  // The order matters: shutdown wakes a thread still blocked in accept, join waits for a running
  // answer, and only then is the descriptor closed, so the thread cannot use a closed or reused
  // number.
  ~ScriptedBridge() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// A bridge that answers with a byte now and then never holds the hook past
// its read limit; one that leaves the connection open after a whole reply
// is not waited on.
TEST(Exchange, TheReadLimitBoundsTheWholeReply) {
  auto limits = short_limits();
  // Both ownership checks are answered with yes, which leaves the read limit as the thing under
  // test.
  limits.listener_is_own = [](std::uint16_t) { return true; };
  limits.peer_is_own = [](int) { return true; };
  {
    // The gaps of 20 ms are far below the 300 ms limit, so a limit on each wait would not fire and
    // the exchange would return all 150 bytes after 3 s. Only a limit on the total makes it fail.
    ScriptedBridge trickle([](int c) {
      // One byte every 20 ms for up to 3 s, as long as the hook listens.
      for (int i = 0; i < 150; ++i) {
        // A failed send means the hook has hung up; returning at once keeps the destructor's join
        // short.
        if (::send(c, "x", 1, MSG_NOSIGNAL) != 1) return;
        std::this_thread::sleep_for(20ms);
      }
    });
    const Endpoint endpoint{trickle.port(), "tok"};
    EXPECT_FALSE(exchange(endpoint, request_bytes(endpoint, "{}"), 300ms, limits).has_value());
  }
  {
    // Declared before the bridge, so it is destroyed after it and outlives the thread that reads
    // it.
    std::atomic<bool> done{false};
    ScriptedBridge open([&](int c) {
      // The body is exactly 28 bytes, so Content-Length tells the reader that the reply is whole
      // while the connection is still open.
      const std::string whole = "HTTP/1.1 200 OK\r\nContent-Length: 28\r\n\r\n{\"stdout\":\"ok\",\"exitCode\":0}";
      (void)!::send(c, whole.data(), whole.size(), MSG_NOSIGNAL);
      // Holds the connection for up to 5 s, longer than the 2 s read limit, so the end of the
      // stream cannot be what completes the reply.
      for (int i = 0; i < 250 && !done; ++i) std::this_thread::sleep_for(20ms);  // left open
    });
    const Endpoint endpoint{open.port(), "tok"};
    const auto whole = exchange(endpoint, request_bytes(endpoint, "{}"), 2s, limits);
    // Set before the assertions: a failing one leaves the block early, and the join would
    // otherwise wait out the remaining seconds.
    done = true;
    ASSERT_TRUE(whole.has_value()) << "a complete reply was thrown away";
    const auto reply = parse_bridge_reply(*whole);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->stdout_text, "ok");
  }
}

TEST(BridgeEndpoint, ATokenThatCouldBreakTheHeadIsNoEndpoint) {
  ::setenv("TAM_BOA_BRIDGE_PORT", "9000", 1);
  // The token goes into the Authorization line, where a line break would start a new header.
  // Blanks, tabs and the DEL character are refused as well.
  for (const char* bad : {"abc\r\nX-Evil: 1", "abc\ndef", "with blank", "tab\there", "\x7f"}) {
    ::setenv("TAM_BOA_BRIDGE_TOKEN", bad, 1);
    // Two layers: the outer optional says that both variables are set, the inner one whether they
    // form a usable endpoint. A bad token is thus told apart from an absent one, which would let
    // the file decide.
    const auto found = endpoint_from_env();
    ASSERT_TRUE(found.has_value()) << "both variables are set";
    EXPECT_FALSE(found->has_value()) << bad;
  }
  ::setenv("TAM_BOA_BRIDGE_TOKEN", "fine-token_1", 1);
  EXPECT_TRUE(endpoint_from_env()->has_value());
  ::unsetenv("TAM_BOA_BRIDGE_PORT");
  ::unsetenv("TAM_BOA_BRIDGE_TOKEN");
}

}  // namespace
}  // namespace tamboa::hook_mode
