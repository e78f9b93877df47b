#pragma once
// A Secret Service of the test's own: a private session bus
// (dbus-run-session) with an unlocked gnome-keyring-daemon on it, in a
// fresh data folder. Its bus address goes into DBUS_SESSION_BUS_ADDRESS of
// the test process, before anything there connects to a bus. Secrets are
// stored with secret-tool under the generic schema's "service" and "user".
#include "tests/support/running_child.hpp"
#include "tests/support/temp_home.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace tamboa::testing {

class PrivateKeyring {
 public:
  // Each pair of `secrets` is a user name and its secret under `service`.
  PrivateKeyring(const std::string& service, const std::vector<std::pair<std::string, std::string>>& secrets)
      : folder_(make_temp_folder("keyring")) {
    if (folder_.empty()) return;
    const std::string stop = (folder_ / "stop").string();
    std::string script =
        "export HOME='" + folder_.string() + "' XDG_DATA_HOME='" + folder_.string() + "/data' XDG_RUNTIME_DIR='" +
        folder_.string() + "/run'\n"
        "mkdir -p \"$XDG_DATA_HOME\" \"$XDG_RUNTIME_DIR\" && chmod 700 \"$XDG_RUNTIME_DIR\"\n"
        "printf 'test' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &\n"
        "keyring=$!\n"
        "n=0\n"
        "until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; do\n"
        "  n=$((n+1)); [ $n -gt 200 ] && { kill $keyring; exit 1; }; sleep 0.05\n"
        "done\n";
    for (const auto& [user, secret] : secrets) {
      script += "printf '%s' '" + secret + "' | secret-tool store --label=test service '" + service + "' user '" +
                user + "' || { kill $keyring; exit 1; }\n";
    }
    script +=
        "echo \"$DBUS_SESSION_BUS_ADDRESS\"\n"
        "while [ ! -e '" + stop + "' ]; do sleep 0.05; done\n"
        "kill $keyring; wait $keyring\n";
    child_ = std::make_unique<RunningChild>(
        std::vector<std::string>{"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script});
    if (const auto address = child_->read_line(std::chrono::seconds(20)); address && !address->empty()) {
      address_ = *address;
      ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
  }
  ~PrivateKeyring() {
    if (child_) {
      std::ofstream(folder_ / "stop").put('\n');
      // Ends by itself once told; the signal is for a script that hangs.
      (void)child_->read_line(std::chrono::seconds(10));
      child_.reset();
    }
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  // Empty when the bus or the keyring did not start.
  const std::string& address() const { return address_; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<RunningChild> child_;
  std::string address_;
};

}  // namespace tamboa::testing
