#include "desktop/native/hook_mode/bridge_client.hpp"

#include "adapters/command/fallback_reply.hpp"
#include "adapters/json_text.hpp"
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
#include <unistd.h>

#include <thread>

namespace tamboa::hook_mode {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackPeer;

TEST(PortText, ReadsOnlyPlainDecimal) {
  EXPECT_EQ(parse_port_text("+8080"), 8080);
  EXPECT_EQ(parse_port_text("65535"), 65535);
  for (const char* bad : {" 8080", "8080 ", "-1", "+", "", "65536", "80a", "99999999999"}) {
    EXPECT_EQ(parse_port_text(bad), std::nullopt) << bad;
  }
}

TEST(BridgeJson, GivesAnEndpointOnlyForAUsablePair) {
  const std::string token(64, 'a');
  EXPECT_EQ(endpoint_from_bridge_json(R"({"port":8080,"token":")" + token + R"(","x":1})")->port, 8080);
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

TEST(CommandBody, IsCompactWithSortedKeys) {
  ::unsetenv("CLAUDE_PROJECT_DIR");
  ::setenv("VSCODE_PID", "  ", 1);
  auto payload = nlohmann::json::parse(R"({"b":1,"a":2})");
  const auto body = json_text::compact(command_body("codex", payload));
  EXPECT_EQ(body, R"({"agent":"codex","caller_env":{"claude_project_dir":false,"vscode_pid":false},"payload":{"a":2,"b":1}})");
  EXPECT_EQ(body.size(), 102u);
  ::setenv("CLAUDE_PROJECT_DIR", "/p", 1);
  EXPECT_TRUE(command_body("Claude", payload)["caller_env"]["claude_project_dir"].get<bool>());
  ::unsetenv("CLAUDE_PROJECT_DIR");
  ::unsetenv("VSCODE_PID");
}

TEST(ParseBridgeReply, AcceptsOnlyAUsableReplyObject) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
  struct Case {
    std::string bytes;
    bool ok;
    std::string out, err;
    std::int32_t code;
    std::string result;
  };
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
    if (!got) continue;
    EXPECT_EQ(got->stdout_text, c.out);
    EXPECT_EQ(got->stderr_text, c.err);
    EXPECT_EQ(got->exit_code, c.code);
    EXPECT_EQ(got->result, c.result);
  }
}

BridgeLimits short_limits() {
  BridgeLimits limits;
  limits.long_read = 300ms;
  limits.short_read = 300ms;
  return limits;
}

TEST(Exchange, SendsTheExactRequestAndReadsToTheEnd) {
  const std::string answer = "HTTP/1.1 200 OK\r\n\r\n{\"stdout\":\"{}\",\"exitCode\":0}";
  LoopbackPeer peer(answer);
  const Endpoint endpoint{peer.port(), "tok"};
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
  const Endpoint none{1, "t"};
  EXPECT_FALSE(exchange(none, "x", 100ms, short_limits()).has_value());  // nothing listens
  {
    LoopbackPeer silent(std::nullopt);
    EXPECT_FALSE(exchange({silent.port(), "t"}, "x\r\n\r\n", 100ms, short_limits()).has_value());
  }
  {
    LoopbackPeer big(std::string(2000, 'x'));
    auto limits = short_limits();
    limits.reply_cap = 1000;
    EXPECT_FALSE(exchange({big.port(), "t"}, "x\r\n\r\n", 1s, limits).has_value());
  }
  {
    LoopbackPeer peer(std::string("HTTP/1.1 200 OK\r\n\r\n{}"));
    auto limits = short_limits();
    limits.listener_is_own = [](std::uint16_t) { return false; };
    EXPECT_FALSE(exchange({peer.port(), "t"}, "x\r\n\r\n", 1s, limits).has_value());
    EXPECT_EQ(peer.received(), "");
  }
}

// A bridge that takes a large request in small paced reads: sending it
// lasts far longer in total than the send limit, while no single wait does.
TEST(Exchange, TheSendLimitBoundsEachWaitNotTheWholeWrite) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 16 << 10;
  ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  const Endpoint endpoint{ntohs(addr.sin_port), "t"};
  const std::string request = request_bytes(endpoint, std::string(8 << 20, 'x'));
  const std::string answer = "HTTP/1.1 200 OK\r\n\r\n{}";
  std::thread peer([&] {
    pollfd ready{listener, POLLIN, 0};
    if (::poll(&ready, 1, 5000) != 1) return;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::size_t got = 0;
    char buf[16 << 10];
    while (got < request.size()) {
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
  limits.decision_send = 1s;
  const auto reply = exchange(endpoint, request, 30s, limits);
  peer.join();
  ::close(listener);
  EXPECT_EQ(reply, answer);
}

TEST(Deliver, CountsASentRequestEvenWithoutAnAnswer) {
  {
    LoopbackPeer silent(std::nullopt);
    const Endpoint endpoint{silent.port(), "t"};
    EXPECT_TRUE(deliver(endpoint, request_bytes(endpoint, "{}"), BridgeLimits{}));
    EXPECT_NE(silent.wait_request().find("Content-Length: 2\r\n"), std::string::npos);
  }
  EXPECT_FALSE(deliver({1, "t"}, "x", BridgeLimits{}));
}

TEST(AskBridge, TakesTheBridgesReplyOrFailsClosed) {
  const auto payload = nlohmann::json::parse(R"({"hook_event_name":"BeforeTool","tool_name":"shell"})");
  const auto body = command_body("gemini", payload);
  const auto closed = command::desktop_unreachable_reply(CommandAgent::gemini, payload);
  struct Case {
    const char* name;
    std::optional<std::string> answer;  // nothing: the peer never answers
    bool reached;
    std::string outcome;
    HookReply reply;
  };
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
    EXPECT_NE(peer.received().find("\r\n\r\n" + json_text::compact(body)), std::string::npos) << c.name;
  }
  const auto none = ask_bridge(CommandAgent::gemini, body, payload, std::chrono::steady_clock::now(), std::nullopt);
  EXPECT_EQ(none.outcome, "app-closed");
  EXPECT_EQ(none.hold_ms, 0u);
  EXPECT_EQ(none.reply, closed);
}

TEST(ReadLimit, LongForCodexAndClaudeShortForOthers) {
  const BridgeLimits limits;
  EXPECT_EQ(read_limit(CommandAgent::codex, limits), std::chrono::seconds(590));
  EXPECT_EQ(read_limit(command::agent_from_alias("claude-code"), limits), std::chrono::seconds(590));
  EXPECT_EQ(read_limit(CommandAgent::gemini, limits), std::chrono::seconds(25));
}

TEST(BridgeEndpoint, EnvironmentPairDecidesBeforeTheFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("endpoint-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "bridge.json") << R"({"port":9000,"token":")" << std::string(64, 'f') << "\"}";
  ::unsetenv("TAM_BOA_BRIDGE_PORT");
  ::unsetenv("TAM_BOA_BRIDGE_TOKEN");
  EXPECT_EQ(bridge_endpoint(dir.string())->port, 9000);
  ::setenv("TAM_BOA_BRIDGE_PORT", "+8080", 1);
  EXPECT_EQ(bridge_endpoint(dir.string())->port, 9000);  // no token variable: the file decides
  ::setenv("TAM_BOA_BRIDGE_TOKEN", "short", 1);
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

}  // namespace
}  // namespace tamboa::hook_mode
