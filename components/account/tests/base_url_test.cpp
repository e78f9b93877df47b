/*
 * Checks how a service address is cleaned, taken apart and accepted, mostly with tables in which a
 * missing expected value stands for a refusal. The helpers in http come first, then check_base_url
 * and validate_base_url, and last base_url, whose result also depends on an environment variable.
 * The text lookup and that variable are process-wide state, so the cases that change them put them
 * back afterwards.
 */
#include "account/base_url.hpp"
#include "account/http/endpoint.hpp"
#include "account/native_text.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace tamboa::account {
namespace {

struct EndpointRow {
  const char* base;
  std::optional<http::Endpoint> endpoint;  // none: refused
};

// The defaults are what an address without port or path must give. A row with a prefix has to
// state its port as well, even when that is 443.
std::optional<http::Endpoint> at(const char* host, std::uint16_t port = 443, const char* prefix = "") {
  return http::Endpoint{host, port, prefix};
}

TEST(Endpoint, BasesAreSplitOrRefused) {
  const EndpointRow rows[] = {
      {"https://api.example.com", at("api.example.com")},
      {"https://api.example.com:8443/api", at("api.example.com", 8443, "/api")},
      {"https://api.example.com:443/a/b-c/d_e/v.2", at("api.example.com", 443, "/a/b-c/d_e/v.2")},
      {"https://10.1.2.3", at("10.1.2.3")},
      {"https://192.168.1.20:8443", at("192.168.1.20", 8443)},
      {"https://a:1", at("a", 1)},
      {"https://h:65535", at("h", 65535)},
      // not https, or nothing after the scheme
      {"http://api.example.com", std::nullopt},
      {"HTTPS://api.example.com", std::nullopt},
      {"https://", std::nullopt},
      {"ftp://api.example.com", std::nullopt},
      // user part, query, fragment, backslash
      {"https://user@api.example.com", std::nullopt},
      {"https://user:pw@api.example.com", std::nullopt},
      {"https://api.example.com?x=1", std::nullopt},
      {"https://api.example.com/a?x=1", std::nullopt},
      {"https://api.example.com#top", std::nullopt},
      {"https://api.example.com\\evil", std::nullopt},
      // bracketed IPv6
      {"https://[2001:db8::1]", std::nullopt},
      {"https://[2001:db8::1]:443", std::nullopt},
      // this machine
      {"https://localhost", std::nullopt},
      {"https://LocalHost:8443", std::nullopt},
      {"https://127.0.0.1", std::nullopt},
      {"https://127.255.10.2:8443", std::nullopt},
      {"https://127.1", std::nullopt},
      {"https://2130706433", std::nullopt},
      {"https://0x7f.0.0.1", std::nullopt},
      {"https://0.0.0.0", std::nullopt},
      // bad hosts
      {"https://-api.example.com", std::nullopt},
      {"https://.api.example.com", std::nullopt},
      {"https://api.example.com.", std::nullopt},
      {"https://api..example.com", std::nullopt},
      {"https://api_x.example.com", std::nullopt},
      {"https://:443", std::nullopt},
      // bad ports
      {"https://h:65536", std::nullopt},
      {"https://h:", std::nullopt},
      {"https://h:+80", std::nullopt},
      {"https://h:8x", std::nullopt},
      {"https://h:1:2", std::nullopt},
      // bad prefixes
      {"https://h/a/../b", std::nullopt},
      {"https://h/..", std::nullopt},
      {"https://h/./b", std::nullopt},
      {"https://h/a//b", std::nullopt},
      {"https://h/a%2e", std::nullopt},
      {"https://h/a b", std::nullopt},
      {"https://h/~user", std::nullopt},
  };
  for (const auto& row : rows) {
    const auto got = http::parse_endpoint(row.base);
    // An ASSERT, because the lines below dereference both optionals and rely on their presence
    // being equal.
    ASSERT_EQ(got.has_value(), row.endpoint.has_value()) << row.base;
    if (!got) continue;
    EXPECT_EQ(got->host, row.endpoint->host) << row.base;
    EXPECT_EQ(got->port, row.endpoint->port) << row.base;
    EXPECT_EQ(got->prefix, row.endpoint->prefix) << row.base;
  }
}

TEST(Endpoint, TrimRemovesBlanksAndEveryTrailingSlash) {
  // The newline stands after the slashes, so the blanks have to go before the slashes count as
  // trailing.
  EXPECT_EQ(http::trim_base(" \thttps://h.example/api///\n"), "https://h.example/api");
  EXPECT_EQ(http::trim_base("\u00a0https://h.example//\u3000"), "https://h.example");
  EXPECT_EQ(http::trim_base("  "), "");
}

TEST(Endpoint, HostChecks) {
  // 253 characters is the longest host admitted. As this one is a single label, it also shows that
  // labels have no shorter limit of their own here.
  EXPECT_TRUE(http::check_host(std::string(253, 'a')));
  EXPECT_FALSE(http::check_host(std::string(254, 'a')));
  EXPECT_FALSE(http::check_host(""));
  EXPECT_TRUE(http::check_host("127.0.0.1"));  // literals pass; the local test refuses them
  for (const char* host : {"localhost", "LOCALHOST", "[::1]", "::1", "127.0.0.1", "[127.0.0.1]", "127.1",
                           "0.0.0.0", "::", "::ffff:127.0.0.1"}) {
    EXPECT_TRUE(http::is_local_host(host)) << host;
  }
  for (const char* host :
       {"10.0.0.1", "192.168.0.1", "128.0.0.1", "localhost.example", "2001:db8::1", "1.127.0.0"}) {
    EXPECT_FALSE(http::is_local_host(host)) << host;
  }
  // An empty prefix means no path and is valid; a non-empty one needs its leading slash.
  EXPECT_TRUE(http::check_path_prefix(""));
  EXPECT_FALSE(http::check_path_prefix("api"));
  EXPECT_TRUE(http::check_path_prefix("/a.b/c"));
}

TEST(Endpoint, HostHeaderNamesThePortUnless443) {
  // 443 is the default port of https, so a header without a port already means it.
  EXPECT_EQ(http::host_header("api.example.com", 443), "api.example.com");
  EXPECT_EQ(http::host_header("api.example.com", 8443), "api.example.com:8443");
}

// Passed in as an argument, so these cases do not depend on the service the build itself names.
constexpr std::string_view built_in_service = "https://account.example.com";

TEST(ValidateBaseUrl, BuiltInOrCheckedText) {
  struct Row {
    std::optional<std::string_view> text;
    std::optional<std::string> checked;  // none: refused
  };
  // Absent or blank text falls back to the built-in service, while text that is present but
  // unacceptable is refused and does not fall back.
  const Row rows[] = {
      {std::nullopt, std::string(built_in_service)},
      {" \n", std::string(built_in_service)},
      {" https://relay.example.com/api// ", "https://relay.example.com/api"},
      {"https://10.0.0.8:9443", "https://10.0.0.8:9443"},
      {"http://relay.example.com", std::nullopt},
      {"https://localhost", std::nullopt},
      {"https://LOCALHOST/x", std::nullopt},
      {"https://127.0.0.1:8443", std::nullopt},
      {"https://127.9.9.9", std::nullopt},
      {"https://[::1]:8443", std::nullopt},
      {"https://[::1]", std::nullopt},
  };
  for (const auto& row : rows) {
    const auto got = check_base_url(row.text, built_in_service);
    // Dropping the error here lets one comparison cover both accepted and refused rows; the error
    // text is checked below.
    EXPECT_EQ(platform::optional_value(got), row.checked) << row.text.value_or("(none)");
    if (!row.checked) {
      EXPECT_EQ(got.error(), BASE_URL_TEXT_ENGLISH);
    }
  }
}

TEST(ValidateBaseUrl, ABuildWithoutServiceHasNone) {
  // With an empty built-in service there is nothing to fall back to, and the error is the same
  // text as for a bad address.
  for (const std::optional<std::string_view> text : {std::optional<std::string_view>(), std::optional<std::string_view>(" ")}) {
    const auto got = check_base_url(text, "");
    EXPECT_FALSE(got);
    EXPECT_EQ(got.error(), BASE_URL_TEXT_ENGLISH);
  }
  // A given address is still checked on its own.
  EXPECT_EQ(check_base_url("https://relay.example.com", ""), "https://relay.example.com");
}

TEST(ValidateBaseUrl, TheDefaultBuildNamesNoService) {
  EXPECT_EQ(built_in_endpoint(), "");
  EXPECT_FALSE(validate_base_url());
}

TEST(ValidateBaseUrl, RefusalTextComesFromTheInstalledCatalogue) {
  // The lookup returns its key with a mark in front, so the expected text shows both which key was
  // asked for and that the answer was used.
  set_native_text_lookup([](std::string_view key) { return "[fr] " + std::string(key); });
  const auto got = validate_base_url("http://x.example");
  // Reset before the expectation, since other cases in this process expect the English text.
  set_native_text_lookup(nullptr);
  EXPECT_EQ(got.error(), "[fr] " + std::string(BASE_URL_TEXT_KEY));
}

// TAM_BOA_ACCOUNT_URL can only switch to the test base; the variable is
// restored after each case.
class AccountUrlVariable : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string, because the pointer from getenv may no longer hold once setenv or
    // unsetenv has run.
    if (const char* v = std::getenv("TAM_BOA_ACCOUNT_URL")) saved_ = v;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TAM_BOA_ACCOUNT_URL", saved_->c_str(), 1);
    } else {
      ::unsetenv("TAM_BOA_ACCOUNT_URL");
    }
  }
  // None means the variable was unset, which differs from set but empty; TearDown needs the
  // difference to choose between setenv and unsetenv.
  std::optional<std::string> saved_;
};

TEST_F(AccountUrlVariable, OnlyTheTestBaseIsTaken) {
  struct Row {
    std::optional<const char*> value;
    std::optional<std::string> base;
  };
  // The result expected whenever the variable is not taken. It comes from the build, so the rows
  // hold with or without a built-in service.
  const std::optional<std::string> built_in = platform::optional_value(validate_base_url());
  // After trimming, the value has to equal the one test base exactly: capitals in the scheme, a
  // port, a path or a stray byte leave the built-in result in place.
  const Row rows[] = {
      {std::nullopt, built_in},
      {"", built_in},
      {"http://10.255.255.1", "http://10.255.255.1"},
      {"  http://10.255.255.1///\n", "http://10.255.255.1"},
      {"\u3000http://10.255.255.1/", "http://10.255.255.1"},
      {"HTTP://10.255.255.1", built_in},
      {"http://10.255.255.1:80", built_in},
      {"http://10.255.255.1/api", built_in},
      {"http://10.255.255.2", built_in},
      {"https://evil.example.com", built_in},
      {"https://10.255.255.1", built_in},
      {"http://10.255.255.1\xff", built_in},
  };
  for (const auto& row : rows) {
    if (row.value) {
      ::setenv("TAM_BOA_ACCOUNT_URL", *row.value, 1);
    } else {
      ::unsetenv("TAM_BOA_ACCOUNT_URL");
    }
    // The variable changes between rows, so base_url has to read it on each call; a value kept
    // from the first row would fail the third.
    EXPECT_EQ(platform::optional_value(base_url()), row.base) << row.value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace tamboa::account
