/*
 * Runs the built host as a child process and checks it from outside, through its arguments, its
 * output and curl. The first test must read the startup line before anything else, since the port,
 * token and folder come from it; the second expects the host to end by itself. Curl puts the
 * status code after the body, so one string comparison checks both.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>

#include "tests/support/child_process.hpp"
#include "tests/support/running_child.hpp"

namespace {

using tamboa::testing::ChildSpec;
using tamboa::testing::run_child;
using tamboa::testing::RunningChild;

// The body and " <status>" of one request with the token.
struct Curl {
  std::string url;
  std::string token;
  std::string get(const std::string& path) const { return run({url + path}); }
  std::string post(const std::string& path, const std::string& body) const {
    return run({"--data-binary", body, url + path});
  }

 private:
  std::string run(std::vector<std::string> args) const {
    ChildSpec spec;
    spec.argv = {"/usr/bin/curl", "-s", "-w", " %{http_code}", "-H", "Authorization: Bearer " + token};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    return run_child(spec).out;
  }
};

TEST(BridgeHost, ServesAndAnswersEveryCard) {
  ASSERT_EQ(::access("/usr/bin/curl", X_OK), 0) << "curl is missing: scripts/packages.txt installs it";
  RunningChild host({TAMBOA_BRIDGE_HOST_BIN, "--bench-routes", "--workers", "2", "--resolve", "deny:not now"});
  const auto line = host.read_line();
  ASSERT_TRUE(line);
  const auto started = nlohmann::json::parse(*line);
  const std::string config = started.at("config").get<std::string>();
  EXPECT_TRUE(std::filesystem::is_directory(config));
  const Curl curl{"http://127.0.0.1:" + std::to_string(started.at("port").get<int>()),
                  started.at("token").get<std::string>()};
  EXPECT_EQ(started.at("token").get<std::string>().size(), 64u);

  EXPECT_EQ(curl.get("/health"), R"({"ok":true} 200)");
  const std::string body = R"({"agent":"codex","payload":{"hook_event_name":"Stop","session_id":"s1"}})";
  // The card is answered by the host's own `--resolve` option. The handler sends a default
  // HookReply, so only the result word shows the denial, and "not now" appears nowhere.
  EXPECT_EQ(curl.post("/bench/wait", body), R"({"exitCode":0,"result":"deny","stderr":"","stdout":""} 200)");
  const auto notified = curl.post("/bench/notify", body);
  EXPECT_NE(notified.find(R"("result":"passed")"), std::string::npos) << notified;
  EXPECT_TRUE(notified.ends_with(" 200")) << notified;

  EXPECT_EQ(host.stop(), 0);
  // No `--config` was given, so the host made this folder and removes it after its runtime has
  // stopped.
  EXPECT_FALSE(std::filesystem::exists(config)) << "its own folder goes with it";
}

TEST(BridgeHost, RefusesABadCommandLine) {
  ChildSpec spec;
  // "maybe" is none of the forms reply_of knows, so the host ends with status 2 before any bridge
  // starts.
  spec.argv = {TAMBOA_BRIDGE_HOST_BIN, "--resolve", "maybe"};
  const auto result = run_child(spec);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("bad answer: maybe"), std::string::npos) << result.err;
}

}  // namespace
