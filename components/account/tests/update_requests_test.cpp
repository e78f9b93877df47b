// The update requests: which addresses name an update host, and the
// manifest's limits against the TLS test server.
#include "account/http/update_requests.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/tls_test_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tamboa::account::http {
namespace {

const UpdateHosts hosts{"Account.test", "mirror.test"};

TEST(UpdateRequests, AddressesThatNameAnUpdateHost) {
  struct Row {
    const char* address;
    const char* host;  // empty: refused
    const char* path;
  };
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
      EXPECT_EQ(pick.error, "Couldn't check just now.") << r.address;
      continue;
    }
    ASSERT_TRUE(pick) << r.address;
    EXPECT_EQ(pick->host, r.host) << r.address;
    EXPECT_EQ(pick->path, r.path) << r.address;
  }
  EXPECT_FALSE(pick_endpoint("https://x.test/updates/a", UpdateHosts{}));
}

class UpdateManifest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tls_ = std::make_unique<testing::TlsSuiteServer>();
    std::filesystem::create_directories(tls_->pki.folder / "served");
  }
  static void TearDownTestSuite() { tls_.reset(); }

  static ExchangeOptions options() {
    ExchangeOptions o;
    o.trust_file = tls_->pki.ca().string();
    const auto port = tls_->server->port("tls13");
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
  testing::write_bytes(file, std::string(65536, 'm'));
  const auto fits = get_update_manifest("https://account.test/updates/latest.json", served, options());
  ASSERT_TRUE(fits) << fits.error;
  EXPECT_EQ(fits->size(), 65536u);
  testing::write_bytes(file, std::string(65537, 'm'));
  EXPECT_EQ(get_update_manifest("https://account.test/updates/latest.json", served, options()).error,
            "Couldn't check just now.");
  testing::write_bytes(file, "{}");
  EXPECT_EQ(get_update_manifest("https://account.test/updates/latest.json?x=1", served, options()).error,
            "Couldn't check just now.");
  EXPECT_EQ(get_update_manifest("https://account.test/updates/status-404/latest.json", served, options()).error,
            "Couldn't check just now.");
  EXPECT_EQ(*get_update_manifest("https://account.test/updates/latest.json", served, options()), "{}");
}

}  // namespace
}  // namespace tamboa::account::http
