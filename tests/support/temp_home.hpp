#pragma once
// A private temporary home for tests that touch the configuration folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tamboa::testing {

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0xffffffffu;
  return st.st_mode & 07777;
}

// A fresh folder "tamboa-<name>-XXXXXX" under TMPDIR (when absolute) or
// /tmp; empty when none could be made.
inline std::filesystem::path make_temp_folder(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/tamboa-" + name + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// HOME and TAM_BOA_CONFIG_DIR point into a fresh folder; the other
// variables that steer the folders are cleared.
class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    home = make_temp_folder("test");
    ASSERT_FALSE(home.empty());
    config = home / "config";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("TAM_BOA_CONFIG_DIR", config.c_str(), 1);
    for (const char* name : {"TAM_BOA_LOG_DIR", "XDG_CONFIG_HOME", "TAM_BOA_POINTER_LOG", "XDG_DATA_HOME",
                             "USERPROFILE", "CLAUDE_CONFIG_DIR", "TAM_BOA_HOOK_BIN", "TAM_BOA_PROFILE_DIR"}) {
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }

  std::filesystem::path home;
  std::filesystem::path config;
};

}  // namespace tamboa::testing
