// The client over TLS against a Python test server on 127.0.0.1 with a
// throwaway certificate authority.
#include "account/http/failure.hpp"
#include "account/http/request.hpp"
#include "tests/support/test_pki.hpp"
#include "tests/support/tls_test_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tamboa::account::http {
namespace {

using testing::SERVICE_ADDRESS;
using testing::SERVICE_NAME;

std::string text(Failure f) { return failure_text(f); }

// One server and one set of certificates are shared by the suite: made before the first test and
// dropped after the last. The roles are ports of that server, each with its own behaviour, and a
// test picks one through base().
class Tls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tls_ = std::make_unique<testing::TlsSuiteServer>(); }
  static void TearDownTestSuite() { tls_.reset(); }
  void SetUp() override {
    // Checked before each test, so that a server that failed to start is reported as that and not
    // as a string of connection errors.
    for (const char* role : {"tls12", "tls13", "other", "mute"}) {
      ASSERT_NE(tls_->server->port(role), 0) << "the TLS test server did not start";
    }
  }

  // Every name resolves to 127.0.0.1; the test authority is trusted.
  static ExchangeOptions options() {
    ExchangeOptions o;
    o.trust_file = tls_->pki.ca().string();
    // The asked port is passed on unchanged, so the port in the address reaches the test server,
    // while the host name stays as it was for the certificate check.
    o.resolve = [](const std::string&, std::uint16_t port) {
      return std::optional<ResolvedAddress>(ResolvedAddress{"127.0.0.1", port});
    };
    return o;
  }

  static std::string base(const char* role, const std::string& prefix = "") {
    return "https://" + std::string(SERVICE_NAME) + ":" + std::to_string(tls_->server->port(role)) + prefix;
  }

  // The server sends `reply` as its whole answer (then closes, as `how` says).
  static ReplyResult served(const std::string& reply, const char* how = "/raw",
                            ExchangeOptions o = options()) {
    // The request body carries the bytes the server is to send back, and the path says what
    // happens after them: /raw closes with close_notify, /raw-abrupt closes without it, and
    // /raw-hold leaves the connection open.
    return request(base("tls13"), "POST", how, reply, "", o);
  }

  static inline std::unique_ptr<testing::TlsSuiteServer> tls_;
};

TEST_F(Tls, Tls12AndTls13Succeed) {
  // The server answers /version with the protocol in use, so the body shows what was negotiated
  // and not merely that some handshake worked.
  for (const auto& [role, version] : {std::pair{"tls12", "TLSv1.2"}, std::pair{"tls13", "TLSv1.3"}}) {
    const auto reply = request(base(role), "GET", "/version", "", "", options());
    ASSERT_TRUE(reply) << role << ": " << reply.error();
    EXPECT_EQ(reply->status, 200) << role;
    EXPECT_EQ(reply->body, version) << role;
  }
}

TEST_F(Tls, RequestHeadBytesWithPrefixPortAndToken) {
  // The reply to /echo is the request as the server got it, which lets the test compare whole
  // bytes, header order included. The prefix /api/ and the path /echo must join with a single
  // slash, and Content-Length 7 is the size of {"a":1}.
  const auto reply = request(base("tls13", "/api/"), "PUT", "/echo", "{\"a\":1}", "tok-1", options());
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->body,
            "PUT /api/echo HTTP/1.1\r\nHost: account.test:" + std::to_string(tls_->server->port("tls13")) +
                "\r\nAuthorization: Bearer tok-1\r\nContent-Type: application/json\r\n"
                "Content-Length: 7\r\nConnection: close\r\n\r\n{\"a\":1}");
}

TEST_F(Tls, CertificateChecks) {
  struct Row {
    const char* what;
    std::string host;
    const char* role;
    std::string trust;
    bool reached;
  };
  const std::string ca = tls_->pki.ca().string(), other_ca = tls_->pki.other_ca().string();
  const Row rows[] = {
      {"the service's name", SERVICE_NAME, "tls13", ca, true},
      {"the service's address", SERVICE_ADDRESS, "tls13", ca, true},
      {"a certificate for another name", SERVICE_NAME, "other", ca, false},
      {"a name the certificate does not hold", "billing.test", "tls13", ca, false},
      {"an address the certificate does not hold", "10.9.8.8", "tls13", ca, false},
      {"an authority that is not trusted", SERVICE_NAME, "tls13", other_ca, false},
      {"the system's roots, which do not hold the test authority", SERVICE_NAME, "tls12", "", false},
      {"a trust file that cannot be read", SERVICE_NAME, "tls13", (tls_->pki.folder / "missing.pem").string(),
       false},
  };
  for (const auto& row : rows) {
    auto o = options();
    // An empty name leaves the system's roots in force. A file that cannot be read has to fail the
    // exchange and must not fall back to those roots.
    o.trust_file = row.trust;
    // Calls exchange directly because the host varies by row, whereas base() has the service's
    // name built in. The deadline is then the caller's to work out, as a point in time.
    const auto reply = exchange(row.host, tls_->server->port(row.role), "", "GET", "/version", "", "",
                                std::chrono::steady_clock::now() + o.request_limit, o);
    if (row.reached) {
      EXPECT_TRUE(reply) << row.what << ": " << reply.error();
    } else {
      // A refused certificate gives the same text as a server that cannot be reached, so this
      // error alone does not tell the two apart.
      EXPECT_EQ(reply.error(), text(Failure::not_reached)) << row.what;
    }
  }
}

TEST_F(Tls, ReplyFramings) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  const std::string pad_start = "HTTP/1.1 200 OK\r\nX-Pad: ";
  const std::string pad_end = "\r\nContent-Length: 0\r\n\r\n";
  // The padding fills whatever the two fixed ends leave, so the head with its closing blank line
  // is 65537 bytes, one over 65536.
  const std::string long_head =
      pad_start + std::string(65537 - pad_start.size() - pad_end.size(), 'p') + pad_end;
  ASSERT_EQ(long_head.size(), 65537u);
  struct Row {
    const char* what;
    std::string reply;
    const char* how;
    std::uint16_t status;
    std::string body;
    // Set in the rows that must fail; their status and body are placeholders and are not compared.
    std::optional<Failure> failure = {};
  };
  // With /raw-hold the client must find the end from the framing, as no close will come. The
  // counted row sends hello!! with length 5, so the last two bytes are left out of the body. In
  // the chunked row 1a is hexadecimal for 26, the alphabet's length, and the next chunk adds 3
  // bytes; the Content-Length of 2 must lose to the chunked framing, or the body would be cut to
  // two letters.
  const Row rows[] = {
      {"counted", "HTTP/1.1 201 Created\r\nContent-Length: 5\r\n\r\nhello!!", "/raw-hold", 201, "hello"},
      {"chunked with extensions and trailers",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\nContent-Length: 2\r\n\r\n1a;ext=1\r\n" +
           alphabet + "\r\n3;a=\"b\"\r\nxyz\r\n0\r\nDigest: x\r\n\r\n",
       "/raw-hold", 200, alphabet + "xyz"},
      {"close-delimited, closed with close_notify", "HTTP/1.1 200 OK\r\n\r\nto the end", "/raw", 200,
       "to the end"},
      // Without close_notify the end may be an attacker's cut, not the reply's.
      {"close-delimited, socket closed without close_notify", "HTTP/1.1 200 OK\r\n\r\nto the end",
       "/raw-abrupt", 0, "", Failure::short_reply},
      {"counted, socket closed without close_notify after the whole body",
       "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nwhole!", "/raw-abrupt", 200, "whole!"},
      {"a redirect is a reply",
       "HTTP/1.1 301 Moved\r\nLocation: https://other.test/\r\nContent-Length: 0\r\n\r\n", "/raw-hold", 301,
       ""},
      {"a head of one byte more than 64 KiB", long_head, "/raw", 0, "", Failure::long_header},
  };
  for (const auto& row : rows) {
    const auto reply = served(row.reply, row.how);
    if (row.failure) {
      EXPECT_EQ(reply.error(), text(*row.failure)) << row.what;
      continue;
    }
    ASSERT_TRUE(reply) << row.what << ": " << reply.error();
    EXPECT_EQ(reply->status, row.status) << row.what;
    EXPECT_EQ(reply->body, row.body) << row.what;
  }
}

TEST_F(Tls, StallsEndTheRequest) {
  auto short_deadline = options();
  // This limit spans the whole request, handshake included, so it ends both a silent handshake and
  // a body that stops short.
  short_deadline.request_limit = std::chrono::milliseconds(300);
  // A server that takes the connection and never shakes hands.
  EXPECT_EQ(request(base("mute"), "GET", "/x", "", "", short_deadline).error(), text(Failure::not_reached));
  // A counted body that stops half way waits until the deadline.
  EXPECT_EQ(served("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", "/raw-hold", short_deadline).error(),
            text(Failure::not_reached));
  // A close-delimited body fails at the first pause of one socket limit.
  auto short_pause = options();
  // The request limit keeps its default here, so the 100 ms socket limit is reached first. The
  // system's text for ETIMEDOUT, in place of a Failure text, shows which of the two limits ended
  // the wait.
  short_pause.socket_limit = std::chrono::milliseconds(100);
  EXPECT_EQ(served("HTTP/1.1 200 OK\r\n\r\nsome", "/raw-hold", short_pause).error(),
            std::system_category().message(ETIMEDOUT));
}

TEST_F(Tls, SilentServerFailsAtTheFiveSecondDeadline) {
  // Taken before the request begins, so the time measured covers the whole wait. The bound of 4950
  // ms leaves 50 ms of slack under five seconds, and there is no upper bound, so a slow machine
  // does not fail the test.
  const auto started = std::chrono::steady_clock::now();
  const auto reply = request(base("mute"), "GET", "/x", "", "", options());
  EXPECT_EQ(reply.error(), text(Failure::not_reached));
  // The production deadline: never given up before it.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4950));
}

}  // namespace
}  // namespace tamboa::account::http
