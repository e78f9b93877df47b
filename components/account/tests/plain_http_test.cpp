// The client over the plain-HTTP test base against a raw loopback peer:
// the exact request bytes, every reply framing and the refusals.
#include "account/http/failure.hpp"
#include "account/http/read_response.hpp"
#include "account/http/request.hpp"
#include "tests/support/loopback_peer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace tamboa::account::http {
namespace {

using tamboa::testing::LoopbackPeer;

// The same text that plain_http_test_form returns in this binary, which is what lets request
// accept this base over plain HTTP. The address itself is not dialled: the resolvers in these
// tests answer with a loopback address instead.
constexpr std::string_view TEST_BASE = "http://10.255.255.1";

// What the resolver was asked, shared between a test and the options it hands over. The resolver
// holds its own shared_ptr, so the record lives as long as either side needs it.
struct Dialled {
  // Still zero after a request means the refusal came before any name was resolved, so before any
  // connection.
  std::atomic<int> calls{0};
  std::string host;
  std::uint16_t port = 0;
};

// Options whose resolver sends every name to the peer and counts the calls.
ExchangeOptions to_peer(std::uint16_t peer_port, const std::shared_ptr<Dialled>& dialled) {
  ExchangeOptions options;
  // Captures by value: the copied pointer keeps the record valid even if the options outlive the
  // caller's variable.
  options.resolve = [peer_port, dialled](const std::string& host, std::uint16_t port) {
    dialled->host = host;
    dialled->port = port;
    ++dialled->calls;
    // Only the dialled address changes. The request still names the base's host and port in its
    // Host line, which is how the tests can check those bytes.
    return std::optional<ResolvedAddress>(ResolvedAddress{"127.0.0.1", peer_port});
  };
  return options;
}

// Failures reach the caller as text in reply.error(), so an expected Failure is turned into the
// same text before comparing.
std::string text(Failure f) { return failure_text(f); }

// Compares the whole request as bytes, so a changed header order, a missing line or a different
// letter case fails. An empty body still sends Content-Length: 0, and the 7 bytes of {"a":1} give
// Content-Length: 7.
TEST(PlainHttp, RequestHeadBytesAreExact) {
  struct Row {
    const char* method;
    const char* path;
    std::string body;
    std::string sent;
  };
  const Row rows[] = {
      {"GET", "/pet", "",
       "GET /pet HTTP/1.1\r\nHost: 10.255.255.1:80\r\nContent-Type: application/json\r\n"
       "Content-Length: 0\r\nConnection: close\r\n\r\n"},
      {"POST", "/v1/feedback?x=1", "{\"a\":1}",
       "POST /v1/feedback?x=1 HTTP/1.1\r\nHost: 10.255.255.1:80\r\nContent-Type: application/json\r\n"
       "Content-Length: 7\r\nConnection: close\r\n\r\n{\"a\":1}"},
  };
  for (const auto& row : rows) {
    // A new peer for each row, since each request announces Connection: close.
    LoopbackPeer peer(std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    auto dialled = std::make_shared<Dialled>();
    const auto reply = request(TEST_BASE, row.method, row.path, row.body, "", to_peer(peer.port(), dialled));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, "ok");
    EXPECT_EQ(peer.wait_request(), row.sent);
    EXPECT_EQ(dialled->host, "10.255.255.1");
    // The base names no port, so the resolver is asked for the http default, and the Host line
    // spells out the same :80.
    EXPECT_EQ(dialled->port, 80);
  }
}

// Outer blanks and trailing slashes are dropped before the base is compared. Were they kept, this
// base would count as some other plain-HTTP address and be refused with https_only.
TEST(PlainHttp, TestBaseWithBlanksAndSlashesIsTheTestBase) {
  LoopbackPeer peer(std::string("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n"));
  auto dialled = std::make_shared<Dialled>();
  const auto reply = request("  http://10.255.255.1// ", "GET", "/x", "", "", to_peer(peer.port(), dialled));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->status, 204);
  EXPECT_EQ(reply->body, "");
}

// Each row must fail with its own reason and without a single resolver call. The table covers the
// base, then the method, path and token characters, then the path prefix that post_v1 insists on.
TEST(PlainHttp, NothingIsSentForRefusedRequests) {
  struct Row {
    const char* what;
    std::string base, method, path, token;
    // Chooses post_v1 in place of request. post_v1 takes neither method nor token, so those
    // columns stay empty in such rows.
    bool v1;
    Failure failure;
  };
  const std::string base(TEST_BASE);
  // The first row shows that even the test base is refused once a token is given. The line-break
  // rows matter because a break inside the method, path or token would start a new header line in
  // the request. "/v" is shorter than the "/v1/" prefix, so the prefix check has to cope with a
  // path that ends early.
  const Row rows[] = {
      {"token over plain HTTP", base, "GET", "/pet", "secret-token", false, Failure::https_only},
      {"plain HTTP elsewhere", "http://api.example.com", "GET", "/pet", "", false, Failure::https_only},
      {"local https", "https://localhost:8443", "GET", "/pet", "", false, Failure::https_only},
      {"user part", "https://u@api.example.com", "GET", "/pet", "", false, Failure::https_only},
      {"line break in the method", "https://api.example.com", "GET /x HTTP/1.1\r\nX:", "/pet", "", false,
       Failure::unsafe_request},
      {"line break in the path", "https://api.example.com", "GET", "/pet\r\nX-Evil: 1", "", false,
       Failure::unsafe_request},
      {"space in the path", "https://api.example.com", "GET", "/a b", "", false, Failure::unsafe_request},
      {"path without slash", "https://api.example.com", "GET", "pet", "", false, Failure::unsafe_request},
      {"line break in the token", "https://api.example.com", "GET", "/pet", "t\r\nX-Evil: 1", false,
       Failure::unsafe_request},
      {"tab in the token", "https://api.example.com", "GET", "/pet", "t\tu", false, Failure::unsafe_request},
      {"control byte on the test base", base, "GET", "/a\x01", "", false, Failure::unsafe_request},
      {"v1 without its slash", "https://api.example.com", "", "/v1", "", true, Failure::v1_only},
      {"v2", "https://api.example.com", "", "/v2/x", "", true, Failure::v1_only},
      {"short path", "https://api.example.com", "", "/v", "", true, Failure::v1_only},
  };
  for (const auto& row : rows) {
    auto dialled = std::make_shared<Dialled>();
    const auto options = to_peer(1, dialled);
    const auto reply = row.v1 ? post_v1(row.base, row.path, "{}", options)
                              : request(row.base, row.method, row.path, "", row.token, options);
    EXPECT_FALSE(reply) << row.what;
    EXPECT_EQ(reply.error(), text(row.failure)) << row.what;
    // The error text alone would not show when the refusal happened; the count shows it came
    // before the name was looked up.
    EXPECT_EQ(dialled->calls, 0) << row.what;
  }
}

// post_v1 has no token parameter, so its request must carry no Authorization line at all, not even
// an empty one.
TEST(PlainHttp, PostV1SendsAPostWithoutToken) {
  LoopbackPeer peer(std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
  auto dialled = std::make_shared<Dialled>();
  const auto reply = post_v1(TEST_BASE, "/v1/crash", "{}", to_peer(peer.port(), dialled));
  ASSERT_TRUE(reply) << reply.error();
  // Waits for the request first; received() on the next line then looks through what has arrived.
  EXPECT_TRUE(peer.wait_request().starts_with("POST /v1/crash HTTP/1.1\r\n"));
  EXPECT_EQ(peer.received().find("Authorization"), std::string::npos);
}

struct ReplyRow {
  const char* what;
  std::string answer;    // every byte the peer sends before it closes
  std::uint16_t status;  // when a reply is expected
  std::string body;
  // When set, the row expects this refusal, and its status and body are not looked at.
  std::optional<Failure> failure;
};

// Ends with the blank line that closes the head, so chunk data can be appended directly. Any extra
// header has to bring its own line end.
std::string chunked_head(std::string extra = "") {
  return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + extra + "\r\n";
}

// A complete head of exactly `size` bytes, its blank line included.
std::string head_of_size(std::size_t size) {
  const std::string start = "HTTP/1.1 200 OK\r\nX-Pad: ";
  const std::string end = "\r\nContent-Length: 0\r\n\r\n";
  // The fixed parts take 24 and 23 bytes, so size must be at least 47 or the unsigned subtraction
  // wraps. For 65,536 the padding is 65,489 bytes.
  return start + std::string(size - start.size() - end.size(), 'p') + end;
}

// Each row is a full answer followed by a close, so whatever the reader still waits for at that
// point shows up as short_reply. Rows with a reply pin which framing wins: chunked over a length,
// a length over the close, and the close when neither is given.
TEST(PlainHttp, ReplyFraming) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  // Checks the helper itself, because the two head-limit rows differ by one byte and mean nothing
  // if the sizes are off.
  ASSERT_EQ(head_of_size(65536).size(), 65536u);
  ASSERT_EQ(head_of_size(65537).size(), 65537u);
  // In the chunked row 1a is hexadecimal for 26, the whole alphabet, and +5 adds hello; the
  // Content-Length of 3 is ignored. The size fffffffffffffffe fits in 64 bits, but with the two
  // bytes that follow chunk data it makes 2^64, where a sum would wrap to zero, so it must end as
  // long_reply. Lengths count raw bytes: the bad UTF-8 row reads 3 and returns 5, since one bad
  // byte becomes three.
  const ReplyRow rows[] = {
      {"no content", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", 204, "", {}},
      {"counted, extra bytes dropped",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloXYZ",
       200,
       "hello",
       {}},
      {"counted with plus and blanks", "HTTP/1.1 200 OK\r\ncontent-LENGTH:  +3 \r\n\r\nabc", 200, "abc", {}},
      {"unreadable length passed over",
       "HTTP/1.1 200 OK\r\nContent-Length: x\r\nContent-Length: 2\r\n\r\nabc",
       200,
       "ab",
       {}},
      {"status word not a number", "HTTP/1.1 OK\r\nContent-Length: 2\r\n\r\nhi", 0, "hi", {}},
      {"status above 16 bits", "HTTP/1.1 70000 Big\r\nContent-Length: 0\r\n\r\n", 0, "", {}},
      {"error status is a reply", "HTTP/1.1 503 Busy\r\nContent-Length: 4\r\n\r\nbusy", 503, "busy", {}},
      {"redirect is not followed",
       "HTTP/1.1 302 Found\r\nLocation: https://elsewhere.example/\r\nContent-Length: 5\r\n\r\nmoved",
       302,
       "moved",
       {}},
      {"chunked with extension and trailers, length ignored",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\nContent-Length: 3\r\n\r\n1a;ext=1\r\n" +
           alphabet + "\r\n+5 ; a=b\r\nhello\r\n0\r\nX-Trailer: 1\r\nY: 2\r\n\r\n",
       200,
       alphabet + "hello",
       {}},
      {"chunk data followed by any two bytes", chunked_head() + "3\r\nabcXY0\r\n\r\n", 200, "abc", {}},
      {"close-delimited", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nall of it\r\n", 200, "all of it\r\n", {}},
      {"bad UTF-8 replaced",
       "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\na\xff"
       "b",
       200,
       "a\xEF\xBF\xBD"
       "b",
       {}},
      {"closed before the head", "HTTP/1.1 200 OK\r\n", 0, "", Failure::short_reply},
      {"closed half way through the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", 0, "",
       Failure::short_reply},
      {"closed inside a chunk", chunked_head() + "a\r\nabc", 0, "", Failure::short_reply},
      {"closed before the last chunk", chunked_head() + "3\r\nabc\r\n", 0, "", Failure::short_reply},
      {"closed inside the trailers", chunked_head() + "0\r\nX: 1\r\n", 0, "", Failure::short_reply},
      {"unreadable chunk size", chunked_head() + "zz\r\n", 0, "", Failure::short_reply},
      {"empty chunk size", chunked_head() + ";x\r\n", 0, "", Failure::short_reply},
      {"lone plus", chunked_head() + "+\r\n", 0, "", Failure::short_reply},
      {"negative chunk size", chunked_head() + "-5\r\nabcde\r\n0\r\n\r\n", 0, "", Failure::short_reply},
      {"chunk size beyond 64 bits", chunked_head() + "10000000000000000\r\n", 0, "", Failure::short_reply},
      {"chunk size near the top of 64 bits", chunked_head() + "fffffffffffffffe\r\n", 0, "",
       Failure::long_reply},
      {"counted length beyond the budget", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\n",
       0, "", Failure::long_reply},
      // A head of exactly 65,536 bytes with its blank line is read; one byte
      // more is too long, even though it is complete then.
      {"head of 65,536 bytes", head_of_size(65536), 200, "", {}},
      {"head of 65,537 bytes", head_of_size(65537), 0, "", Failure::long_header},
      {"chunk line beyond the limit",
       chunked_head() + "5;" + std::string(70000, 'e') + "\r\nhello\r\n0\r\n\r\n", 0, "",
       Failure::long_header},
  };
  for (const auto& row : rows) {
    LoopbackPeer peer(row.answer);
    auto dialled = std::make_shared<Dialled>();
    const auto reply = request(TEST_BASE, "GET", "/x", "", "", to_peer(peer.port(), dialled));
    // Exactly one dial also shows that a refused reply is not retried and that the redirect row
    // does not lead to a second request.
    EXPECT_EQ(dialled->calls, 1) << row.what;
    if (row.failure) {
      EXPECT_FALSE(reply) << row.what;
      EXPECT_EQ(reply.error(), text(*row.failure)) << row.what;
      continue;
    }
    // ASSERT leaves the whole test, not just this row, because reading status or body needs a
    // reply to be there.
    ASSERT_TRUE(reply) << row.what << ": " << reply.error();
    EXPECT_EQ(reply->status, row.status) << row.what;
    EXPECT_EQ(reply->body, row.body) << row.what;
  }
}

TEST(PlainHttp, SilentPeerEndsAtTheDeadline) {
  // With nullopt in place of an answer the peer sends nothing, so only the request limit can end
  // the exchange.
  LoopbackPeer peer(std::nullopt);
  auto options = to_peer(peer.port(), std::make_shared<Dialled>());
  // Kept short so the test does not wait out the default limit.
  options.request_limit = std::chrono::milliseconds(300);
  const auto reply = request(TEST_BASE, "GET", "/x", "", "", options);
  EXPECT_EQ(reply.error(), text(Failure::not_reached));
}

TEST(PlainHttp, NothingListening) {
  // Bind and close a port so that nothing listens on it.
  std::uint16_t port = 0;
  {
    LoopbackPeer gone(std::nullopt, 0);
    // Copied out while the peer still exists; the closing brace then destroys it, and the request
    // below runs against the freed port.
    port = gone.port();
  }
  const auto reply = request(TEST_BASE, "GET", "/x", "", "", to_peer(port, std::make_shared<Dialled>()));
  EXPECT_EQ(reply.error(), text(Failure::not_reached));
}

// Two ways to get no address: an empty answer, and one that comes too late. Both are reported as
// not_reached, the same failure as a silent or absent peer.
TEST(PlainHttp, ResolverThatFailsOrHangs) {
  ExchangeOptions none;
  none.resolve = [](const std::string&, std::uint16_t) { return std::optional<ResolvedAddress>(); };
  EXPECT_EQ(request(TEST_BASE, "GET", "/x", "", "", none).error(), text(Failure::not_reached));

  ExchangeOptions slow;
  slow.request_limit = std::chrono::milliseconds(100);
  slow.resolve = [](const std::string&, std::uint16_t) {
    // Sleeps four times the 100 ms limit. The lambda captures nothing, so it touches none of the
    // test's variables however late it finishes.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return std::optional<ResolvedAddress>(ResolvedAddress{"127.0.0.1", 1});
  };
  EXPECT_EQ(request(TEST_BASE, "GET", "/x", "", "", slow).error(), text(Failure::not_reached));
}

// Calls the chunk-line parser directly. Anything from the semicolon on is cut off, outer blanks
// and one leading plus are accepted, and the rest must be hexadecimal digits without a 0x prefix
// or an inner blank. The limit is on the value, not the digit count: sixteen f's and a long run of
// leading zeros pass, while 1 followed by sixteen zeros is 2^64 and does not.
TEST(ReplyHead, ChunkSizes) {
  struct Row {
    const char* line;
    std::optional<std::uint64_t> size;
  };
  const Row rows[] = {
      {"0", 0},
      {"1a;ext=1", 26},
      {"  1A  ; a", 26},
      {"+ff", 255},
      {"ffffffffffffffff", 0xffffffffffffffffull},
      {"0000000000000000000001", 1},
      {"10000000000000000", std::nullopt},
      {"", std::nullopt},
      {";x", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-1", std::nullopt},
      {"0x10", std::nullopt},
      {"1 2", std::nullopt},
      {"g", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(chunk_size(row.line), row.size) << row.line;
}

// A status that is missing, unreadable or above 65535 becomes 0 and is not an error in itself.
// Header names are compared whole and without regard to case, so X-Transfer-Encoding does not
// count. The first readable Content-Length wins, here 12 over 4; a negative one or one beyond 64
// bits gives no length.
TEST(ReplyHead, StatusAndFraming) {
  EXPECT_EQ(reply_status("HTTP/1.1 204 No Content\r\nA: b"), 204);
  EXPECT_EQ(reply_status("HTTP/1.1  +201\r\n"), 201);
  EXPECT_EQ(reply_status("HTTP/1.1"), 0);
  EXPECT_EQ(reply_status("HTTP/1.1 2x0 OK"), 0);
  EXPECT_EQ(reply_status("HTTP/1.1 65535 X"), 65535);
  EXPECT_EQ(reply_status("HTTP/1.1 65536 X"), 0);
  EXPECT_TRUE(is_chunked("HTTP/1.1 200 OK\r\ntransfer-encoding : gzip, CHUNKED"));
  EXPECT_FALSE(is_chunked("HTTP/1.1 200 OK\r\nX-Transfer-Encoding: chunked"));
  EXPECT_EQ(content_length("HTTP/1.1 200 OK\r\nContent-Length: 12\r\nContent-Length: 4"), 12u);
  EXPECT_EQ(content_length("HTTP/1.1 200 OK\r\nContent-Length: -1"), std::nullopt);
  EXPECT_EQ(content_length("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999"), std::nullopt);
}

}  // namespace
}  // namespace tamboa::account::http
