#pragma once
// The account service's pet routes played by a local TLS server
// (tests/support/pet_account_server.py), the account token kept in a
// private Secret Service, and a fresh configuration folder per test.
#include "account/pet/pet_request.hpp"
#include "desktop/native/pet/pet_commands.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/run_task.hpp"
#include "tests/support/private_keyring.hpp"
#include "tests/support/running_child.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_pki.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tamboa::pet_test {

namespace fs = std::filesystem;

inline constexpr const char* stored_token = "pet-token-7f3a";

// One keyring for the whole binary: libsecret keeps the first bus it
// connects to.
class KeyringEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    keyring = std::make_unique<testing::PrivateKeyring>(
        std::string(account::TOKEN_SERVICE),
        std::vector<std::pair<std::string, std::string>>{{std::string(account::TOKEN_USER), stored_token}});
  }
  void TearDown() override { keyring.reset(); }
  static inline std::unique_ptr<testing::PrivateKeyring> keyring;
};

class PetServer {
 public:
  PetServer()
      : pki(testing::make_test_pki()),
        child_({TAMBOA_PYTHON, (fs::path(TAMBOA_TLS_SERVER).parent_path() / "pet_account_server.py").string(),
                pki.folder.string()}) {
    const auto ports = nlohmann::json::parse(child_.read_line().value_or(""), nullptr, false);
    if (ports.is_object() && ports.contains("pet")) port = ports["pet"].get<std::uint16_t>();
  }
  ~PetServer() {
    child_.stop();
    std::error_code ec;
    fs::remove_all(pki.folder, ec);
  }

  testing::TestPki pki;
  std::uint16_t port = 0;

 private:
  testing::RunningChild child_;
};

class PetAccount : public testing::TempHome {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<PetServer>(); }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    TempHome::SetUp();
    ASSERT_NE(server_->port, 0) << "the pet account server did not start";
    ASSERT_FALSE(KeyringEnvironment::keyring->address().empty()) << "the private Secret Service did not start";
    fs::remove(requests_file());
    fs::remove(server_->pki.folder / "live-extra.json");
    // A fresh account for every test.
    live = std::string("live-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // The account reached through `mode` ("live", "canned-NAME"); the token
  // comes from the Secret Service.
  static account::PetAccess online(const std::string& mode) {
    account::PetAccess a;
    const std::string base =
        "https://" + std::string(testing::SERVICE_NAME) + ":" + std::to_string(server_->port) + "/" + mode;
    a.base_url = [base] { return account::Result<std::string>(base); };
    a.exchange.trust_file = server_->pki.ca().string();
    a.exchange.resolve = [](const std::string&, std::uint16_t port) {
      return std::optional<account::http::ResolvedAddress>({"127.0.0.1", port});
    };
    return a;
  }

  // A build without an account service.
  static account::PetAccess offline() {
    account::PetAccess a;
    a.base_url = [] { return account::Result<std::string>(std::unexpect, "This copy of Tam Boa cannot reach its account service."); };
    return a;
  }

  // The server answers `reply` (a whole HTTP response) under "canned-<name>".
  static std::string canned(const std::string& name, const std::string& reply) {
    testing::write_bytes(server_->pki.folder / ("canned-" + name), reply);
    return "canned-" + name;
  }

  static std::string http_reply(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  static fs::path requests_file() { return server_->pki.folder / "requests.jsonl"; }

  // Every request the server received since the test began.
  static std::vector<nlohmann::json> requests() {
    std::vector<nlohmann::json> out;
    std::istringstream lines(testing::read_bytes(requests_file()));
    for (std::string line; std::getline(lines, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  static void set_live_extra(const std::string& json) {
    testing::write_bytes(server_->pki.folder / "live-extra.json", json);
  }

  std::string live;
  static inline std::unique_ptr<PetServer> server_;
};

// The pet commands' rows run as the settings page calls them, over a
// runtime of their own.
class PetRows : public PetAccount {
 protected:
  void SetUp() override {
    PetAccount::SetUp();
    rt.start();
    record.blocking = rt.blocking_executor();
  }
  void TearDown() override {
    rt.stop();
    rt.join();
    PetAccount::TearDown();
  }

  ipc::Answer call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    for (const auto& row : pet::pet_commands()) {
      if (row.name == name) {
        return runtime_test::run_task(rt.executor(), row.task(record, ipc::Request{name, std::move(args), "settings"}));
      }
    }
    ADD_FAILURE() << "no row " << name;
    return {};
  }

  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 1, .blocking_threads = 1}};
  pet::PetRecord record;
};

}  // namespace tamboa::pet_test
