// Showing a file in the file manager, against a file manager of the test's
// own on a private session bus (file_manager_service.py), and the folder
// opener it falls back to: a default folder program of the test's own that
// records what it was given.
#include "platform/show_file.hpp"

#include "tests/support/eventually.hpp"
#include "tests/support/running_child.hpp"
#include "tests/support/temp_home.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace tamboa::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

class ShowFile : public ::testing::Test {
 protected:
  // GIO keeps the first bus and the first look at the default programs for
  // the whole process, so the suite sets both up once.
  static void SetUpTestSuite() {
    folder = testing::make_temp_folder("show-file");
    fs::create_directories(folder / "data" / "applications");
    fs::create_directories(folder / "config");
    const fs::path opener = folder / "open-folder.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (folder / "opened").string() << "'\n";
    ::chmod(opener.c_str(), 0755);
    std::ofstream(folder / "data" / "applications" / "test-folders.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test folders\nExec=" << opener.string()
        << " %u\nMimeType=inode/directory;\n";
    std::ofstream(folder / "config" / "mimeapps.list")
        << "[Default Applications]\ninode/directory=test-folders.desktop\n";
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (folder / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (folder / "config").c_str(), 1);
    service = new testing::RunningChild(
        {"/usr/bin/dbus-run-session", "--", TAMBOA_PYTHON, TAMBOA_FILE_MANAGER_SERVICE, folder.string()});
    if (const auto address = service->read_line(std::chrono::seconds(20)); address && !address->empty()) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    }
  }
  static void TearDownTestSuite() {
    // Ended from inside, so that dbus-run-session takes its bus down too.
    std::ofstream(folder / "stop").put('\n');
    (void)service->read_line(std::chrono::seconds(10));
    delete service;
    service = nullptr;
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  void SetUp() override {
    std::error_code ec;
    fs::remove(folder / "calls", ec);
    fs::remove(folder / "opened", ec);
    fs::remove(folder / "refuse", ec);
    fs::create_directories(folder / "my files");
    std::ofstream(folder / "my files" / "plugin.zip") << "zip";
  }
  static inline fs::path folder;
  static inline testing::RunningChild* service = nullptr;
};

TEST_F(ShowFile, TheFileManagerShowsTheFileSelected) {
  ASSERT_NE(::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
  EXPECT_TRUE(show_file((folder / "my files" / "plugin.zip").string()));
  EXPECT_EQ(read_bytes(folder / "calls"),
            R"({"uris": ["file://)" + folder.string() + R"(/my%20files/plugin.zip"], "startup": ""})" "\n");
  EXPECT_FALSE(fs::exists(folder / "opened"));
}

TEST_F(ShowFile, WhenTheFileManagerRefusesTheFolderIsOpened) {
  std::ofstream(folder / "refuse").put('\n');
  EXPECT_TRUE(show_file((folder / "my files" / "plugin.zip").string()));
  EXPECT_FALSE(fs::exists(folder / "calls"));
  EXPECT_TRUE(testing::eventually([&] { return fs::exists(folder / "opened"); }));
  // GIO hands a local folder over as its path.
  EXPECT_EQ(read_bytes(folder / "opened"), folder.string() + "/my files\n");
}

TEST_F(ShowFile, APathThatIsNotAbsoluteIsNotShown) {
  EXPECT_FALSE(show_file("my files/plugin.zip"));
  EXPECT_FALSE(show_file(""));
  EXPECT_FALSE(fs::exists(folder / "calls"));
  EXPECT_FALSE(fs::exists(folder / "opened"));
}

}  // namespace
}  // namespace tamboa::platform
