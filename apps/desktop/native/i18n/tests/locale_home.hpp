/*
 * Makes tests independent of the locale they are started in. SetUp saves and clears the four
 * variables, a test then sets what it needs, and TearDown puts the old state back. Settings are
 * written as a file in the fixture's folder, so they go through the real reading code.
 */
#pragma once
// A private configuration folder plus a locale environment the test sets
// itself; the caller's locale variables come back afterwards.
#include <array>
#include <optional>
#include <string>

#include "tests/support/temp_home.hpp"

namespace tamboa::i18n::testing {

class LocaleHome : public tamboa::testing::TempHome {
 protected:
  static constexpr std::array<const char*, 4> names = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

  void SetUp() override {
    TempHome::SetUp();
    for (std::size_t i = 0; i < names.size(); ++i) {
      const char* value = std::getenv(names[i]);
      // Keeps unset apart from set but empty, so that TearDown restores exactly what was there.
      saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
      ::unsetenv(names[i]);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (saved_[i]) {
        ::setenv(names[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(names[i]);
      }
    }
    // Runs last, undoing SetUp in reverse order.
    TempHome::TearDown();
  }

  void write_ui_json(const std::string& text) {
    std::filesystem::create_directories(config);
    tamboa::testing::write_bytes(config / "ui.json", text);
  }
  // The code goes into the JSON unescaped, so it must hold no quote or backslash.
  void choose_language(const std::string& code) {
    write_ui_json(R"({"general":{"language":")" + code + R"("}})");
  }

 private:
  // Entry i belongs to names[i], so both arrays need the same size.
  std::array<std::optional<std::string>, 4> saved_;
};

}  // namespace tamboa::i18n::testing
