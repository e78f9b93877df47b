#pragma once
// The Python TLS test server (tls_test_server.py) as a child process for the
// length of a test suite; it is stopped when the object goes, and ends by
// itself should the test binary go first.
#include "tests/support/running_child.hpp"
#include "tests/support/test_pki.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace tamboa::testing {

class TlsServer {
 public:
  explicit TlsServer(const std::string& folder) : child_({TAMBOA_PYTHON, TAMBOA_TLS_SERVER, folder}) {
    // Its first line names the port of each listener.
    const auto ports = nlohmann::json::parse(child_.read_line().value_or(""), nullptr, false);
    if (!ports.is_object()) return;
    for (const auto& [role, port] : ports.items()) {
      if (port.is_number_unsigned()) ports_[role] = port.get<std::uint16_t>();
    }
  }

  // 0 when the server did not start.
  std::uint16_t port(const std::string& role) const {
    const auto it = ports_.find(role);
    return it == ports_.end() ? 0 : it->second;
  }

 private:
  RunningChild child_;
  std::map<std::string, std::uint16_t> ports_;
};

// A fresh test PKI and the server over it, for a whole test suite; the
// server stops before the PKI's folder goes.
class TlsSuiteServer {
 public:
  TlsSuiteServer() : pki(make_test_pki()), server(std::make_unique<TlsServer>(pki.folder.string())) {}
  ~TlsSuiteServer() {
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(pki.folder, ec);
  }
  TlsSuiteServer(const TlsSuiteServer&) = delete;
  TlsSuiteServer& operator=(const TlsSuiteServer&) = delete;

  TestPki pki;
  std::unique_ptr<TlsServer> server;
};

}  // namespace tamboa::testing
