#pragma once
// What the settings tests share: a document from its text, a file's inode
// (a load that rewrote the file gives it a new one) and a private
// configuration folder with one file of it under test. The locale is
// cleared, so the failure texts are the English ones.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>

#include "bridge/diag/log_writer.hpp"
#include "desktop/native/i18n/tests/locale_home.hpp"
#include "desktop/native/settings/settings_json.hpp"

namespace tamboa::settings::testing {

inline Document doc(std::string_view text) {
  auto parsed = parse_document(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(Document());
}

inline ino_t inode_of(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class ConfigFile : public i18n::testing::LocaleHome {
 protected:
  explicit ConfigFile(std::string_view name) : name_(name) {}

  void SetUp() override {
    LocaleHome::SetUp();
    file = config / name_;
  }
  // Creates the folder when needed.
  void put(const std::string& bytes) {
    std::filesystem::create_directories(config);
    tamboa::testing::write_bytes(file, bytes);
  }
  std::string dorvel_log() {
    diag::flush_logs();
    return tamboa::testing::read_bytes(config / "logs" / "dorvel.log");
  }

  std::filesystem::path file;

 private:
  std::string name_;
};

}  // namespace tamboa::settings::testing
