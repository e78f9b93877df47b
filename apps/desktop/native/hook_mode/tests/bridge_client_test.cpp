#include "desktop/native/hook_mode/bridge_client.hpp"

#include "adapters/json_text.hpp"
#include "desktop/native/hook_mode/tests/loopback_peer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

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

TEST(Deliver, CountsASentRequestEvenWithoutAnAnswer) {
  {
    LoopbackPeer silent(std::nullopt);
    const Endpoint endpoint{silent.port(), "t"};
    EXPECT_TRUE(deliver(endpoint, request_bytes(endpoint, "{}"), BridgeLimits{}));
    EXPECT_NE(silent.wait_request().find("Content-Length: 2\r\n"), std::string::npos);
  }
  EXPECT_FALSE(deliver({1, "t"}, "x", BridgeLimits{}));
}

}  // namespace
}  // namespace tamboa::hook_mode
