// The relay connection against a websocket peer the test starts itself
// (relay_peer.py, python3-websockets) behind TLS with a throwaway
// certificate authority.
#include "desktop/native/relay/relay_session.hpp"

#include "bridge/diag/log_writer.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/running_child.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_pki.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace tamboa::relay {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using testing::SERVICE_NAME;

// It has 64 lower-case hex digits, the shape the relay's own tokens have.
const std::string SESSION_TOKEN = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The peer for one test: its port, and what it reports line by line.
class RelayPeer {
 public:
  // The constructor blocks until the peer's first report, which carries the port it listens on. If
  // that report is missing or has no port, port_ stays 0, and peer() turns that into a test
  // failure.
  RelayPeer(const std::filesystem::path& pki, const json& script)
      : child_({TAMBOA_PYTHON, TAMBOA_RELAY_PEER, pki.string(), script.dump()}) {
    const auto first = next();
    if (first && first->contains("port")) port_ = (*first)["port"].get<std::uint16_t>();
  }
  std::uint16_t port() const { return port_; }

  std::optional<json> next(milliseconds limit = milliseconds(40000)) {
    const auto line = child_.read_line(limit);
    if (!line) return std::nullopt;
    // Parsing without exceptions yields a discarded value for a bad line, so callers see the same
    // empty result as for a timeout.
    auto parsed = json::parse(*line, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
  }

  // The next report holding `key`, the others before it kept in `seen`.
  std::optional<json> next_with(const std::string& key, milliseconds limit = milliseconds(40000)) {
    // The limit applies to each line and not to the whole search, so a peer that keeps reporting
    // other things can hold this loop longer than the limit.
    while (auto report = next(limit)) {
      if (report->contains(key)) return report;
      seen.push_back(*report);
    }
    return std::nullopt;
  }

  std::vector<json> seen;

 private:
  testing::RunningChild child_;
  std::uint16_t port_ = 0;
};

// A bound socket that does not listen: connecting to it is refused.
struct RefusingPort {
  RefusingPort() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The address starts zeroed, so the port asked for is 0 and the kernel picks a free one;
    // getsockname then reads back which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  // The socket stays open for the object's whole life, which keeps the port bound and stops
  // another program from listening on it during the test.
  ~RefusingPort() { ::close(fd); }
  int fd = -1;
  std::uint16_t port = 0;
};

boost::asio::ip::tcp::endpoint loopback(std::uint16_t port) {
  return {boost::asio::ip::make_address("127.0.0.1"), port};
}

class RelaySession : public testing::TempHome {
 protected:
  // One certificate authority serves the whole suite, as the tests just read its files. The folder
  // is removed when the last test has run.
  static void SetUpTestSuite() { pki_ = std::make_unique<testing::TestPki>(testing::make_test_pki()); }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(pki_->folder, ec);
    pki_.reset();
  }
  void SetUp() override {
    TempHome::SetUp();
    // A session that finds this flag off ends at its next pass, so it has to be on before any test
    // calls run().
    state.enabled.store(true);
  }

  // Every name resolves to the peer on 127.0.0.1; the test authority is trusted.
  SessionOptions options_for(std::uint16_t port) const {
    SessionOptions o;
    o.trust_file = pki_->ca().string();
    // The name is ignored here but still used by TLS, so the certificate is checked against the
    // real host name while the connection goes to this machine. The port is captured by value
    // because the function object outlives this call.
    o.resolve = [port](const std::string&, std::uint16_t) { return std::vector{loopback(port)}; };
    return o;
  }

  static RelayOrigin origin(std::uint16_t port) { return {SERVICE_NAME, port, true}; }

  std::unique_ptr<RelayPeer> peer(const json& script) {
    auto p = std::make_unique<RelayPeer>(pki_->folder, script);
    EXPECT_NE(p->port(), 0) << "the relay peer did not start";
    return p;
  }

  // The result is true when the session never got connected and false when it was connected and
  // then ended. The call blocks for the whole session, so tests that must act meanwhile run it on
  // another thread.
  bool run(RelayPeer& p, SessionOptions o) { return session(state, origin(p.port()), SESSION_TOKEN, facts, o); }
  bool run(RelayPeer& p) { return run(p, options_for(p.port())); }

  // dorvel.log so far, read once and then emptied.
  std::string take_log() {
    // Flushing comes first so that lines still waiting to be written are in the file when it is
    // read. Removing the file afterwards makes the next call return just what was logged since.
    diag::flush_logs();
    const auto path = config / "logs" / "dorvel.log";
    std::string text = testing::read_bytes(path);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return text;
  }

  // The log's lines without their timestamps.
  std::vector<std::string> log_lines() {
    std::vector<std::string> out;
    std::string all = take_log();
    std::size_t from = 0;
    while (from < all.size()) {
      const auto end = all.find('\n', from);
      const std::string line = all.substr(from, end - from);
      const auto blank = line.find(' ');
      // Everything up to the first space is the timestamp: "T1 relay connected" becomes "relay
      // connected". A line without a space is kept whole.
      out.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
      // A last line without a newline was already taken in full by substr, and computing end + 1
      // from npos would wrap to 0 and start over.
      if (end == std::string::npos) break;
      from = end + 1;
    }
    return out;
  }

  // Empties the channel without waiting, so it gives a full picture only after the session has
  // ended.
  std::vector<RelayFact> taken() {
    std::vector<RelayFact> out;
    while (auto f = facts.try_take()) out.push_back(*f);
    return out;
  }

  // Static because the suite-level setup and teardown run without a fixture object.
  static inline std::unique_ptr<testing::TestPki> pki_;
  RelayState state;
  FactChannel facts;
};

using Lines = std::vector<std::string>;

TEST_F(RelaySession, TheUpgradeCarriesExactlyItsLinesAndTheToken) {
  auto p = peer({{"steps", {{{"close", true}}}}});
  // The first address refuses; the next one is tried within the same limit.
  RefusingPort refusing;
  auto o = options_for(p->port());
  o.resolve = [&](const std::string&, std::uint16_t) {
    return std::vector{loopback(refusing.port), loopback(p->port())};
  };
  // False shows that the second address was reached after the first had refused.
  EXPECT_FALSE(run(*p, o));
  const auto request = p->next_with("request");
  ASSERT_TRUE(request);
  const auto lines = (*request)["request"].get<Lines>();
  // The exact count matters as much as the lines: it fails if the client starts to send any
  // further header.
  ASSERT_EQ(lines.size(), 7u) << request->dump();
  EXPECT_EQ(lines[0], "GET /v1/relay/socket HTTP/1.1");
  EXPECT_EQ(lines[1], "Host: account.test:" + std::to_string(p->port()));
  EXPECT_EQ(lines[2], "Upgrade: websocket");
  EXPECT_EQ(lines[3], "Connection: Upgrade");
  // The key is 16 random bytes in base64: 128 bits fill 22 characters, and two padding signs
  // complete the last group.
  EXPECT_TRUE(std::regex_match(lines[4], std::regex("Sec-WebSocket-Key: [A-Za-z0-9+/]{22}==")))
      << lines[4];
  EXPECT_EQ(lines[5], "Sec-WebSocket-Version: 13");
  EXPECT_EQ(lines[6], "Authorization: Bearer " + SESSION_TOKEN);
  EXPECT_EQ(log_lines(), (Lines{"relay connected"}));
  // The flag and the socket holder are both cleared before session() returns, so another thread
  // never sees a finished session as connected.
  EXPECT_FALSE(state.connected.load());
  EXPECT_FALSE(state.socket.holds());
}

// Both 80 and 443 count as web ports whatever the scheme, so 80 is left out even for a TLS origin.
TEST_F(RelaySession, TheHostValueNamesThePortOnlyWhenItIsNotAWebPort) {
  EXPECT_EQ(relay_host_value({"relay.test", 8443, true}), "relay.test:8443");
  EXPECT_EQ(relay_host_value({"relay.test", 443, true}), "relay.test");
  EXPECT_EQ(relay_host_value({"relay.test", 80, true}), "relay.test");
}

TEST_F(RelaySession, FactsFromThePeerComeOutOfTheChannelInOrder) {
  const auto fact = [](int seq, int at) {
    return json{{"text", json{{"agent", "claude"}, {"event", "e" + std::to_string(seq)}, {"sid", "s1"},
                              {"seq", seq}, {"at", at}}
                             .dump()}};
  };
  // The first message arrives in the same write as the 101 reply.
  auto p = peer({{"handshake", "frame-with-reply"},
                 {"steps",
                  {fact(1, 100), fact(3, 300), {{"text", "not json"}}, fact(2, 200),
                   {{"text", R"({"agent":"codex","event":"Stop","at":0})"}}, {{"close", true}}}}});
  // The peer sends sequence numbers 1, 3, 2. Fact 3 is held back until 2 has arrived, then both go
  // out in order. The text that is not JSON is skipped without ending the session, and the last
  // fact has no number and passes straight through.
  EXPECT_FALSE(run(*p));
  const auto got = taken();
  std::vector<std::string> order;
  for (const auto& f : got) order.push_back(f.agent + "/" + f.event);
  EXPECT_EQ(order, (Lines{"claude/WithReply", "claude/e1", "claude/e2", "claude/e3", "codex/Stop"}));
  ASSERT_EQ(got.size(), 5u);
  // Tool and project are missing from the message and come out as empty strings.
  EXPECT_EQ(got[1], (RelayFact{"claude", "e1", "", "s1", "", 100}));
  // The last fact with a time set it; one with at 0 leaves it.
  EXPECT_EQ(state.last_event_at.load(), 300u);
}

TEST_F(RelaySession, AHeldFactIsHandedOverWhenItFallsDueWhileTheLineIsQuiet) {
  const auto fact = [](int seq) {
    return json{{"text", json{{"agent", "claude"}, {"event", "e" + std::to_string(seq)}, {"sid", "s"},
                              {"seq", seq}}
                             .dump()}};
  };
  auto p = peer({{"steps", {fact(1), fact(3)}}});  // 2 never comes; then quiet
  // The session blocks, so it runs on its own thread while the test reads the channel from this
  // one.
  auto ended = std::async(std::launch::async, [&] { return run(*p); });
  const auto first = facts.take_for(milliseconds(20000));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->event, "e1");
  // Well before the 25 s idle wait would end: the pass wakes for the flush.
  const auto held = facts.take_for(milliseconds(15000));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->event, "e3");
  // The peer has no close step, so the session has to be ended from here. Without this the wait
  // below would fail, and the future's destructor would then block until the session ended.
  close_socket(state);
  ASSERT_EQ(ended.wait_for(milliseconds(10000)), std::future_status::ready);
  EXPECT_FALSE(ended.get());
}

TEST_F(RelaySession, AFullChannelDropsFactsWithoutWaiting) {
  json steps = json::array();
  // Nothing takes from the channel while the session runs, so the first 32 facts fill it and the
  // last 8 are dropped. It is the newest facts that are lost, as the times 1 to 32 below show.
  for (int i = 1; i <= 40; ++i) {
    steps.push_back({{"text", json{{"agent", "claude"}, {"event", "Stop"}, {"at", i}}.dump()}});
  }
  steps.push_back({{"close", true}});
  auto p = peer({{"steps", steps}});
  EXPECT_FALSE(run(*p));
  const auto got = taken();
  ASSERT_EQ(got.size(), 32u);
  EXPECT_EQ(got.front().at, 1u);
  EXPECT_EQ(got.back().at, 32u);
  EXPECT_EQ(state.last_event_at.load(), 40u);  // follows the dropped ones too
}

TEST_F(RelaySession, EachWayAPeerEndsTheSession) {
  // A text of exactly the limit, as a fact: agent, event and padding.
  const std::string head = R"({"agent":"claude","event":"AtLimit","pad":")", tail = R"("})";
  // The padding makes up the rest of the limit: head is 43 bytes and tail is 2, so a limit of
  // 65,536 needs 65,491 letters. One byte more, as in the row before it, ends the session without
  // a fact.
  const std::string at_limit = head + std::string(RELAY_MESSAGE_LIMIT - head.size() - tail.size(), 'p') + tail;
  struct Row {
    const char* what;
    json script;
    // Compared with what run() returns: true for the rows that fail during the handshake, before
    // "relay connected" is logged.
    bool never_connected;
    Lines log;
    std::size_t facts;
  };
  const Row rows[] = {
      {"a wrong Sec-WebSocket-Accept", {{"handshake", "bad-accept"}}, true, {"relay handshake refused"}, 0},
      {"a refused status", {{"handshake", "status-403"}}, true, {"relay status=403", "relay handshake refused"}, 0},
      {"a message of 65,537 bytes", {{"steps", {{{"big", 65537}}}}}, false, {"relay connected"}, 0},
      {"a message of 65,536 bytes, then a close",
       {{"steps", {{{"text", at_limit}}, {{"close", true}}}}},
       false,
       {"relay connected"},
       1},
      {"a binary message", {{"steps", {{{"binary", R"({"agent":"a","event":"e"})"}}}}}, false,
       {"relay connected"}, 0},
      {"a close frame", {{"steps", {{{"close", true}}}}}, false, {"relay connected"}, 0},
  };
  for (const auto& row : rows) {
    // Each row gets a fresh peer, but the state, the channel and the log are shared. log_lines()
    // and taken() empty what they read, so a row's leftovers cannot count towards the next one.
    auto p = peer(row.script);
    EXPECT_EQ(run(*p), row.never_connected) << row.what;
    EXPECT_EQ(log_lines(), row.log) << row.what;
    EXPECT_EQ(taken().size(), row.facts) << row.what;
    EXPECT_FALSE(state.connected.load()) << row.what;
    EXPECT_FALSE(state.socket.holds()) << row.what;
  }
}

// Each row breaks one part of certificate checking while the peer itself stays sound. An empty
// trust path falls back to the system's roots, which do not hold the test authority.
TEST_F(RelaySession, TlsFailuresNeverConnectAndWriteNoLine) {
  auto p = peer({{"steps", {{{"close", true}}}}});
  struct Row {
    const char* what;
    std::string host;
    std::string trust;
  };
  const Row rows[] = {
      {"an authority that is not trusted", SERVICE_NAME, pki_->other_ca().string()},
      {"the system's roots", SERVICE_NAME, ""},
      {"a name the certificate does not hold", "billing.test", pki_->ca().string()},
  };
  for (const auto& row : rows) {
    auto o = options_for(p->port());
    o.trust_file = row.trust;
    // True means never connected. The failure comes before any HTTP is exchanged, so unlike a
    // refused handshake it leaves the log empty.
    EXPECT_TRUE(session(state, {row.host, p->port(), true}, SESSION_TOKEN, facts, o)) << row.what;
    EXPECT_EQ(log_lines(), Lines{}) << row.what;
    EXPECT_FALSE(state.socket.holds()) << row.what;
  }
}

// An origin without TLS is turned down before its name is even looked up. The token would
// otherwise travel in clear text in the upgrade request.
TEST_F(RelaySession, APlainOriginIsNeverConnectedTo) {
  bool resolved = false;
  SessionOptions o;
  o.resolve = [&](const std::string&, std::uint16_t) {
    resolved = true;
    return std::vector{loopback(1)};
  };
  EXPECT_TRUE(session(state, {"relay.test", 80, false}, SESSION_TOKEN, facts, o));
  EXPECT_FALSE(resolved);
}

TEST_F(RelaySession, APingFromThePeerGetsItsPong) {
  auto p = peer({{"steps", {{{"ping", "x"}}, {{"close", true}}}}});
  EXPECT_FALSE(run(*p));
  const auto pong = p->next_with("pong");
  ASSERT_TRUE(pong);
  // A pong has to carry the same payload as its ping, as the websocket protocol asks.
  EXPECT_EQ((*pong)["pong"], "x");
}

TEST_F(RelaySession, QuietPastTheIdleLimitSendsPingAndAFrameCutByTheWaitStaysWhole) {
  // A frame cut after 5 bytes and finished a second later: the waits of the
  // passes in between, and the idle ping, leave the frame whole.
  const std::string first = R"({"agent":"claude","event":"Cut","seq":1,"sid":"s"})";
  const std::string second = R"({"agent":"claude","event":"After","seq":2,"sid":"s"})";
  auto p = peer({{"steps",
                  {{{"partial", first}, {"split", 5}, {"pause", 1.2}}, {{"text", second}}, {{"close", true}}}}});
  auto o = options_for(p->port());
  // The idle limit is shorter than the 1.2 s pause inside the frame, so at least one wait runs out
  // while only 5 bytes of it have been sent.
  o.limits.idle = milliseconds(300);
  EXPECT_FALSE(run(*p, o));
  // Both facts arriving intact shows that the first frame was joined correctly and that the reader
  // was still in step for the second. Losing the first 5 bytes would have broken both.
  const auto got = taken();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].event, "Cut");
  EXPECT_EQ(got[1].event, "After");
  const auto ping = p->next_with("ping");
  ASSERT_TRUE(ping);
  EXPECT_EQ((*ping)["ping"], "ping");
}

// The production limits: 30 s of nothing in the middle of a frame.
TEST_F(RelaySession, AThirtySecondStallMidFrameAtTheRealLimits) {
  const std::string fact = R"({"agent":"claude","event":"Stalled","at":7})";
  // The 30 s pause is longer than the 25 s idle limit, so the ping goes out during the stall and
  // the session has to carry on with the same frame afterwards.
  auto p = peer({{"steps", {{{"partial", fact}, {"split", 9}, {"pause", 30}}, {{"close", true}}}}});
  EXPECT_FALSE(run(*p));
  const auto got = taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (RelayFact{"claude", "Stalled", "", "", "", 7}));
  const auto ping = p->next_with("ping");  // sent after 25 s of quiet
  ASSERT_TRUE(ping);
  EXPECT_EQ((*ping)["ping"], "ping");
  // A single line shows that the stall was survived on one connection.
  EXPECT_EQ(log_lines(), (Lines{"relay connected"}));
}

TEST_F(RelaySession, CloseSocketFromAnotherThreadEndsABlockedSession) {
  auto p = peer(json::object());  // says nothing and waits for the client to go
  auto ended = std::async(std::launch::async, [&] { return run(*p); });
  // The session has to be past its handshake before the socket is closed, or the test would cover
  // an interrupted connect instead of a blocked read.
  ASSERT_TRUE(testing::eventually([&] { return state.connected.load(); }));
  EXPECT_TRUE(state.socket.holds());
  close_socket(state);
  // The short wait is the point: the close has to wake the blocked read at once, far sooner than
  // the 25 s idle wait would.
  ASSERT_EQ(ended.wait_for(milliseconds(100)), std::future_status::ready);
  EXPECT_FALSE(ended.get());
  EXPECT_FALSE(state.connected.load());
  // The peer reports the end too, so the connection is really gone and not just forgotten on this
  // side.
  EXPECT_TRUE(p->next_with("closed"));
}

TEST_F(RelaySession, TheSwitchSeenAtThePassEndsTheSession) {
  auto p = peer(json::object());
  auto o = options_for(p->port());
  o.limits.idle = milliseconds(200);  // a pass at least this often
  auto ended = std::async(std::launch::async, [&] { return run(*p, o); });
  ASSERT_TRUE(testing::eventually([&] { return state.connected.load(); }));
  // Nothing closes the socket here. The session notices the flag by itself when its 200 ms wait
  // runs out, well inside the 10 s allowed below.
  state.enabled.store(false);
  ASSERT_EQ(ended.wait_for(milliseconds(10000)), std::future_status::ready);
  EXPECT_FALSE(ended.get());
}

}  // namespace
}  // namespace tamboa::relay
