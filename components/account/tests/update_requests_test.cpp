// The update requests: which addresses name an update host, and the
// manifest's limits against the TLS test server.
#include "account/http/endpoint.hpp"
#include "account/http/request_head.hpp"
#include "account/http/update_requests.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/tls_test_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tamboa::account::http {
namespace {

// The capital letter shows that hosts match without regard to case, and that the pick carries the
// configured spelling and not the one in the address.
const UpdateHosts hosts{"Account.test", "mirror.test"};

TEST(UpdateRequests, AddressesThatNameAnUpdateHost) {
  struct Row {
    const char* address;
    const char* host;  // empty: refused
    const char* path;
  };
  // The accepted rows use https, no port or 443, a configured host, and a path under /updates/,
  // /files/ or /download/. The slash belongs to the prefix, so /updates and /filesx/a are refused.
  // A .. is refused in the path but let through in the query, as in x?y=../z, and blanks around
  // the address are dropped while one inside it is refused.
  const Row rows[] = {
      {"https://ACCOUNT.TEST:443/updates/latest.json", "Account.test", "/updates/latest.json"},
      {" https://mirror.test/files/a.tgz ", "mirror.test", "/files/a.tgz"},
      {"https://mirror.test/updates/x?y=../z", "mirror.test", "/updates/x?y=../z"},
      {"https://mirror.test/download/a", "mirror.test", "/download/a"},
      {"https://account.test:8443/updates/latest.json", "", ""},
      {"https://other.test/updates/latest.json", "", ""},
      {"http://mirror.test/updates/a", "", ""},
      {"https://mirror.test", "", ""},
      {"https://:443/updates/a", "", ""},
      {"https://user@mirror.test/updates/a", "", ""},
      {"https://mirror.test/updates", "", ""},
      {"https://mirror.test/filesx/a", "", ""},
      {"https://mirror.test/download", "", ""},
      {"https://mirror.test/updates/../x", "", ""},
      {"https://mirror.test/files//x", "", ""},
      {"https://mirror.test/updates/a\\b", "", ""},
      {"https://mirror.test/updates/a b", "", ""},
      {"https://mirror.test/updates/a#b", "", ""},
  };
  for (const auto& r : rows) {
    const auto pick = pick_endpoint(r.address, hosts);
    if (*r.host == '\0') {
      EXPECT_EQ(pick.error(), "Couldn't check just now.") << r.address;
      continue;
    }
    ASSERT_TRUE(pick) << r.address;
    EXPECT_EQ(pick->host, r.host) << r.address;
    EXPECT_EQ(pick->path, r.path) << r.address;
  }
  // With default-made UpdateHosts, an otherwise well-formed address is refused as well.
  EXPECT_FALSE(pick_endpoint("https://x.test/updates/a", UpdateHosts{}));
}

class UpdateManifest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tls_ = std::make_unique<testing::TlsSuiteServer>();
    // Tests choose what the server sends by writing files into this folder, which is made once for
    // the suite.
    std::filesystem::create_directories(tls_->pki.folder / "served");
  }
  static void TearDownTestSuite() { tls_.reset(); }

  static ExchangeOptions options() {
    ExchangeOptions o;
    o.trust_file = tls_->pki.ca().string();
    const auto port = tls_->server->port("tls13");
    // The port is captured by value because the resolver runs after options() has returned. The
    // addresses in these tests name no port, so 443 is asked for and swapped for the server's real
    // one; a request for another port gets no address and fails.
    o.resolve = [port](const std::string&, std::uint16_t asked) {
      // Only port 443 is ever asked for.
      return asked == 443 ? std::optional<ResolvedAddress>({"127.0.0.1", port}) : std::nullopt;
    };
    return o;
  }
  static inline std::unique_ptr<testing::TlsSuiteServer> tls_;
};

TEST_F(UpdateManifest, BodyLimitAndPath) {
  const UpdateHosts served{"account.test", ""};
  const auto file = tls_->pki.folder / "served" / "latest.json";
  // 65536 bytes is the largest manifest taken. One byte more is an error, not a manifest cut to
  // size.
  testing::write_bytes(file, std::string(65536, 'm'));
  const auto fits = get_update_manifest("https://account.test/updates/latest.json", served, options());
  ASSERT_TRUE(fits) << fits.error();
  EXPECT_EQ(fits->size(), 65536u);
  testing::write_bytes(file, std::string(65537, 'm'));
  EXPECT_EQ(get_update_manifest("https://account.test/updates/latest.json", served, options()).error(),
            "Couldn't check just now.");
  // With a small file in place, the next two failures must come from the query and from the 404
  // status, not from the size. The last line fetches the same file to show that it can be read.
  testing::write_bytes(file, "{}");
  EXPECT_EQ(get_update_manifest("https://account.test/updates/latest.json?x=1", served, options()).error(),
            "Couldn't check just now.");
  EXPECT_EQ(get_update_manifest("https://account.test/updates/status-404/latest.json", served, options()).error(),
            "Couldn't check just now.");
  EXPECT_EQ(*get_update_manifest("https://account.test/updates/latest.json", served, options()), "{}");
}

// The package reader over one GET of `path`, with the progress calls it made.
struct Read {
  Result<DownloadReply> reply;
  // Each pair is the bytes received so far and the total length, in the order of the calls.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
};

class PackageReader : public UpdateManifest {
 protected:
  // Takes the connection through its steps by hand, since each one needs the one before: resolve,
  // connect, set limits, handshake, send the request, read the reply. The connect, handshake and
  // write steps give a true value on failure, so the || chains stop at the first step that fails.
  static Read read(const std::string& path, std::uint64_t limit = DOWNLOAD_LIMIT) {
    const auto o = options();
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    Connection c(o);
    // Returned unchanged when a step before the download fails, so a test then sees "not started"
    // and no calls.
    Read out{Result<DownloadReply>(std::unexpect, "not started"), {}};
    const auto to = resolve_with_deadline("account.test", 443, deadline, o);
    if (!to || connect_with_deadline(c, *to, deadline) || set_handshake_limits(c, deadline)) return out;
    auto credentials = make_credentials(o);
    if (!credentials || tls_handshake(c, *credentials, "account.test") || tune_socket(c)) return out;
    if (write_request(c, host_header("account.test", 443), "GET", path, "", "", deadline)) return out;
    out.reply = download_to_file(
        c, deadline, [&](std::uint64_t got, std::uint64_t total) { out.calls.emplace_back(got, total); }, limit);
    return out;
  }
};

TEST_F(PackageReader, ProgressFollowsThePiecesUpToTheLength) {
  const auto r = read("/updates/pieces-300-300-300-100");
  ASSERT_TRUE(r.reply) << r.reply.error();
  EXPECT_EQ(r.reply->status, 200);
  EXPECT_EQ(r.reply->body, std::string(1000, 'p'));
  // One call comes before the first byte, one after each piece (300, 600, 900, 1000), and a
  // closing call repeats the full count, hence the equal last two.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {
      {0, 1000}, {300, 1000}, {600, 1000}, {900, 1000}, {1000, 1000}, {1000, 1000}};
  EXPECT_EQ(r.calls, expected);
}

TEST_F(PackageReader, LengthsOverTheLimitFailBeforeTheBody) {
  // 125829121 is 120 MiB plus one byte, and the default limit refuses it. The empty call list
  // shows that the declared length was enough, as even the opening call with 0 bytes was not made.
  const auto huge = read("/updates/huge-125829121");
  EXPECT_EQ(huge.reply.error(), "Couldn't check just now.");
  EXPECT_TRUE(huge.calls.empty());
  // Two pieces of 300 make 600, over the limit of 500 given here.
  const auto small = read("/updates/pieces-300-300", 500);
  EXPECT_EQ(small.reply.error(), "Couldn't check just now.");
}

}  // namespace
}  // namespace tamboa::account::http
