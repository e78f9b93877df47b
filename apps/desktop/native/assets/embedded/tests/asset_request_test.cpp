// asset_request over the table built into this program, checked against
// the built web pages it came from.
#include "desktop/native/app_config/app_config.hpp"
#include "desktop/native/assets/asset_request.hpp"
#include "desktop/native/assets/assets.hpp"
#include "desktop/native/assets/embedded/embedded.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tamboa::assets {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

// Folder with the built web pages, set by a macro; the embedded table is checked against the files
// in it.
const fs::path site = TAMBOA_WEB_SITE;

std::string file_bytes(const fs::path& p) {
  // Binary mode keeps newline bytes as they are, which the hash and byte comparisons need.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string sha256_source(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  // A 32-byte digest encodes to 44 characters plus a closing zero, which fits in 64 and ends the
  // string built below.
  unsigned char b64[64] = {};
  EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64)) + "'";
}

// The body of the one inline script of a built page.
std::string bootstrap_of(const std::string& html) {
  // Matches the bare tag only, so script tags with attributes are passed over.
  const std::string open = "<script>";
  const std::size_t start = html.find(open);
  const std::size_t end = html.find("</script>", start);
  return html.substr(start + open.size(), end - start - open.size());
}

std::vector<std::string> script_src_of(const std::string& policy) {
  std::vector<std::string> out;
  const std::size_t at = policy.find("script-src ");
  if (at == std::string::npos) return out;
  // 11 is the length of the directive name with its space. If script-src came last, find would
  // return npos and substr would clamp the huge count to the end of the policy.
  std::istringstream words(policy.substr(at + 11, policy.find(';', at) - at - 11));
  for (std::string w; words >> w;) out.push_back(w);
  return out;
}

// Runs requests through the tables built into the program with the shipped policy. config has to
// be declared before source, because source keeps a view of config.security_policy and members are
// initialised in declaration order. debug_notes collects the fallback steps of the requests made
// in a test.
class EmbeddedAssets : public ::testing::Test {
 protected:
  app_config::AppConfig config = app_config::build(embedded_table(), embedded_script_hashes());
  AssetSource source{embedded_table(), embedded_script_hashes(), config.security_policy};
  std::vector<std::string> debug_notes;
  AssetLog log = [this](AssetLogLevel level, std::string_view text) {
    if (level == AssetLogLevel::debug) debug_notes.emplace_back(text);
  };

  // A missing answer is recorded as a failure yet returns an empty response, so a loop over cases
  // can go on.
  AssetResponse request(std::string_view path) {
    std::optional<AssetResponse> r = asset_request(source, path, log);
    EXPECT_TRUE(r.has_value()) << path;
    return r.value_or(AssetResponse{});
  }
};

TEST_F(EmbeddedAssets, PathsReachTheirFilesAndShells) {
  struct Case {
    const char* path;
    const char* resolved;
    const char* type;
  };
  // %65 decodes to e, so the escaped path finds /connect.html. /nowhere/at/all misses its first
  // three keys and ends at the index shell.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/connect", "/connect.html", "text/html"},
      {"/connect/", "/connect.html", "text/html"},
      {"/conn%65ct", "/connect.html", "text/html"},
      {"/settings", "/settings.html", "text/html"},
      {"/card", "/card.html", "text/html"},
      {"/nowhere/at/all", "/index.html", "text/html"},
      {"/_app/version.json", "/_app/version.json", "application/json"},
      {"/fonts/BricolageGrotesque-OFL.txt", "/fonts/BricolageGrotesque-OFL.txt", "text/plain"},
      {"/fonts/Geist-Variable.woff2", "/fonts/Geist-Variable.woff2", "application/font-woff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const AssetResponse r = request(c.path);
    EXPECT_EQ(r.resolved, c.resolved);
    EXPECT_EQ(r.content_type, c.type);
    EXPECT_EQ(r.content_security_policy.has_value(), r.resolved.ends_with(".html"));
  }
}

TEST_F(EmbeddedAssets, VersionFileHasNoPolicy) {
  const AssetResponse r = request("/_app/version.json");
  EXPECT_EQ(r.content_type, "application/json");
  EXPECT_FALSE(r.content_security_policy.has_value());
  // The web build and the native config have to state the same version.
  EXPECT_EQ(r.bytes, "{\"version\":\"" + config.version + "\"}");
}

TEST_F(EmbeddedAssets, CaseChangedPathFallsThroughToTheLastFallback) {
  const AssetResponse r = request("/INDEX.html");
  EXPECT_EQ(r.resolved, "/index.html");
  // The exact key missed; so did the two page forms of it.
  EXPECT_THAT(debug_notes, ElementsAreArray({
                               "asset /INDEX.html not found, trying /INDEX.html.html",
                               "asset /INDEX.html.html not found, trying /INDEX.html/index.html",
                               "asset /INDEX.html/index.html not found, trying /index.html",
                           }));
}

TEST_F(EmbeddedAssets, SettingsPolicyEndsWithEveryScriptHashThenItsBootstrap) {
  std::vector<std::string> scripts;
  for (const auto& e : fs::recursive_directory_iterator(site)) {
    if (e.is_regular_file() && e.path().extension() == ".js") scripts.push_back(sha256_source(file_bytes(e.path())));
  }
  ASSERT_FALSE(scripts.empty());
  // Directory iteration has no fixed order, while the policy is expected to list the hashes sorted
  // by their text.
  std::sort(scripts.begin(), scripts.end());
  std::vector<std::string> expected = scripts;
  expected.push_back(sha256_source(bootstrap_of(file_bytes(site / "settings.html"))));

  const std::vector<std::string> sources = script_src_of(*request("/settings").content_security_policy);
  ASSERT_GE(sources.size(), expected.size());
  EXPECT_EQ(sources.front(), "'self'");
  // Compares only the tail, so further sources between 'self' and the hashes do not fail this
  // line.
  EXPECT_EQ(std::vector<std::string>(sources.end() - static_cast<long>(expected.size()), sources.end()), expected);
  for (const std::string& s : sources) EXPECT_NE(s, "'unsafe-inline'");
}

TEST_F(EmbeddedAssets, EachShellListsTheHashOfItsOwnBootstrap) {
  for (const char* page : {"/index.html", "/connect.html", "/settings.html", "/onboard.html", "/sounds.html", "/card.html"}) {
    SCOPED_TRACE(page);
    const std::vector<std::string_view> hashes = csp_hashes(embedded_script_hashes(), page);
    // The extra one is the page's single inline script, which csp_hashes puts last.
    ASSERT_EQ(hashes.size(), embedded_script_hashes().every_page.size() + 1);
    // page + 1 drops the leading slash; joining an absolute path would replace site instead of
    // extending it.
    EXPECT_EQ(hashes.back(), sha256_source(bootstrap_of(file_bytes(site / (page + 1)))));
  }
  EXPECT_EQ(csp_hashes(embedded_script_hashes(), "/_app/version.json").size(),
            embedded_script_hashes().every_page.size());
  // An unknown route is served the index shell with the index's hashes.
  EXPECT_EQ(request("/nowhere").content_security_policy, request("/").content_security_policy);
}

TEST_F(EmbeddedAssets, EveryEntryDecompressesToTheBuiltFile) {
  std::vector<std::string> built;
  for (const auto& e : fs::recursive_directory_iterator(site)) {
    if (e.is_regular_file()) built.push_back("/" + e.path().lexically_relative(site).generic_string());
  }
  std::sort(built.begin(), built.end());
  std::vector<std::string> keys;
  for (const AssetEntry& e : embedded_table().entries) keys.emplace_back(e.path);
  // Equal lists show that no file is missing or extra and that the table is sorted without
  // duplicates, which the binary search in find relies on.
  EXPECT_EQ(keys, built);
  for (const std::string& key : built) {
    SCOPED_TRACE(key);
    const std::optional<std::string> bytes = get(embedded_table(), key);
    ASSERT_TRUE(bytes.has_value());
    // EXPECT_TRUE keeps a mismatch from printing whole files.
    EXPECT_TRUE(*bytes == file_bytes(site / key.substr(1)));
  }
}

TEST_F(EmbeddedAssets, DamagedStreamsCountAsMissing) {
  const AssetEntry* index = find(embedded_table(), "/index.html");
  const AssetEntry* connect = find(embedded_table(), "/connect.html");
  ASSERT_NE(index, nullptr);
  ASSERT_NE(connect, nullptr);
  std::vector<unsigned char> flipped(connect->brotli.begin(), connect->brotli.end());
  flipped[flipped.size() / 2] ^= 0x55;
  std::vector<unsigned char> extended(connect->brotli.begin(), connect->brotli.end());
  // One byte past the end of a complete stream has to make decompress refuse the entry.
  extended.push_back(0);
  // Rows stay in byte order, /connect.html before /index.html, as find needs.
  const AssetEntry rows[] = {
      {"/connect.html", std::span(connect->brotli).first(connect->brotli.size() / 2)},  // cut short
      {"/index.html", index->brotli},
  };
  const AssetTable cut{rows};
  EXPECT_FALSE(get(cut, "/connect.html").has_value());
  const AssetEntry more[] = {{"/connect.html", extended}};
  EXPECT_FALSE(get(AssetTable{more}, "/connect.html").has_value());
  const AssetEntry changed[] = {{"/connect.html", flipped}};
  const std::optional<std::string> garbled = get(AssetTable{changed}, "/connect.html");
  // A raw Brotli stream has no checksum, so a changed byte may still decode; the test accepts
  // either a failure or different content.
  EXPECT_TRUE(!garbled || *garbled != file_bytes(site / "connect.html"));

  // A damaged page falls through to the index shell.
  const AssetSource damaged{cut, embedded_script_hashes(), config.security_policy};
  // /connect is no key, /connect.html is cut short and /connect/index.html is absent, so the
  // fourth key answers.
  const std::optional<AssetResponse> r = asset_request(damaged, "/connect");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->resolved, "/index.html");
}

TEST_F(EmbeddedAssets, NoIndexShellFailsTheRequest) {
  const AssetEntry* version = find(embedded_table(), "/_app/version.json");
  ASSERT_NE(version, nullptr);
  const AssetEntry rows[] = {*version};
  std::vector<std::string> errors;
  const AssetLog errors_only = [&](AssetLogLevel level, std::string_view text) {
    if (level == AssetLogLevel::error) errors.emplace_back(text);
  };
  // The braces matter: table is a reference member, and aggregate initialisation with braces
  // extends the life of the temporary AssetTable to that of bare.
  const AssetSource bare{AssetTable{rows}, embedded_script_hashes(), config.security_policy};
  EXPECT_FALSE(asset_request(bare, "/settings", errors_only).has_value());
  // The earlier misses are debug notes; only the final failure is an error.
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(asset_request(bare, "/_app/version.json", errors_only).has_value());
}

}  // namespace
}  // namespace tamboa::assets
