#include "desktop/native/windows/open_in_browser.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/open_uri.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::windows {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;

// What the child reports through its exit code.
enum Outcome : int { opened = 0, refused_in_english = 10, refused_in_german = 11, other_text = 12 };

// A desktop of its own in the test folder: XDG folders that GIO reads, with
// a handler program that appends each address it gets to a file. GIO reads
// the XDG variables once per process, so every open happens in a child.
class Opener : public tamboa::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    for (const char* dir : {"data/applications", "data-dirs", "config-home", "config-dirs"}) {
      fs::create_directories(home / dir);
    }
    log = home / "launched";
    const fs::path handler = home / "record-address";
    write_bytes(handler, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.string() + "'\n");
    fs::permissions(handler, fs::perms::owner_all);
    handler_exec = handler.string() + " %u";
  }

  // The handler takes these MIME types (x-scheme-handler/<scheme> for a
  // scheme) and is their default.
  void register_handler(const std::vector<std::string>& types) {
    std::string mime, defaults = "[Default Applications]\n";
    for (const std::string& t : types) {
      mime += t + ";";
      defaults += t + "=tamboa-test-browser.desktop\n";
    }
    write_bytes(home / "data/applications/tamboa-test-browser.desktop",
                "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + handler_exec +
                    "\nMimeType=" + mime + "\nNoDisplay=true\n");
    write_bytes(home / "config-home/mimeapps.list", defaults);
  }

  void choose_german() {
    fs::create_directories(config);
    write_bytes(config / "ui.json", R"({"general":{"language":"de"}})");
  }

  // Runs `body` in a child with this desktop's environment; the child waits
  // for every program it started, so the log is complete when this returns.
  // -1: the child hung or died.
  int in_child(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(20);  // a hang ends the child, never the suite
      ::prctl(PR_SET_CHILD_SUBREAPER, 1);
      ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
      ::setenv("XDG_DATA_DIRS", (home / "data-dirs").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home / "config-home").c_str(), 1);
      ::setenv("XDG_CONFIG_DIRS", (home / "config-dirs").c_str(), 1);
      // No session bus and no portal: the plain Exec handler needs neither.
      ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str(), 1);
      ::setenv("GIO_USE_VFS", "local", 1);
      for (const char* name :
           {"XDG_CURRENT_DESKTOP", "GTK_USE_PORTAL", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        ::unsetenv(name);
      }
      const int code = body();
      while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
      }
      ::_exit(code);
    }
    if (pid < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(5ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static int open(const std::string& address) {
    const std::optional<std::string> error = open_in_browser(address);
    if (!error) return opened;
    if (*error == "That page could not be opened.") return refused_in_english;
    if (*error == "Diese Seite konnte nicht geöffnet werden.") return refused_in_german;
    return other_text;
  }

  std::vector<std::string> launched() const {
    std::vector<std::string> lines;
    const std::string text = read_bytes(log);
    for (std::size_t from = 0; from < text.size();) {
      const std::size_t end = text.find('\n', from);
      lines.push_back(text.substr(from, end - from));
      from = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }

  fs::path log;
  std::string handler_exec;
};

const std::vector<std::string> all_test_types = {
    "x-scheme-handler/https",       "x-scheme-handler/http", "x-scheme-handler/javascript",
    "x-scheme-handler/tamboa-test", "x-scheme-handler/file", "text/plain",
    "application/octet-stream",
};

TEST_F(Opener, LaunchesAWebAddressOnceThroughTheDefaultHandler) {
  register_handler(all_test_types);
  const std::string address = "https://example.com/path?q=1&r=a%20b";
  EXPECT_EQ(in_child([&] { return open(address); }), opened);
  EXPECT_EQ(launched(), std::vector<std::string>{address});
}

TEST_F(Opener, RefusesEveryOtherAddressWithoutStartingAnything) {
  register_handler(all_test_types);
  // The handler would take these if they went through.
  EXPECT_EQ(in_child([] { return platform::open_uri("tamboa-test:run") ? 0 : 1; }), 0);
  EXPECT_EQ(in_child([] { return platform::open_uri("javascript:alert(1)") ? 0 : 1; }), 0);
  ASSERT_EQ(launched().size(), 2u);
  fs::remove(log);

  for (const std::string address :
       {"file:///etc/passwd", "javascript:alert(1)", "tamboa-test:run", "tamboa-test://open",
        "https://example.com/\nfile:///etc/passwd", "https://example.com/\n", "", "https:///etc/passwd"}) {
    EXPECT_EQ(in_child([&] { return open(address); }), refused_in_english) << address;
  }
  EXPECT_FALSE(fs::exists(log));
}

TEST_F(Opener, NoRegisteredBrowserGivesThePageOpenText) {
  EXPECT_EQ(in_child([] { return open("https://example.com/"); }), refused_in_english);
  EXPECT_FALSE(fs::exists(log));
}

TEST_F(Opener, AnswersInTheCurrentLanguage) {
  choose_german();
  EXPECT_EQ(in_child([] { return open("file:///etc/passwd"); }), refused_in_german);
}

}  // namespace
}  // namespace tamboa::windows
