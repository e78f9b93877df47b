#pragma once
// A temporary home for the installer tests: agent files written and read
// by their path below it, and a snapshot of every file outside the
// configuration folder to compare a round trip with.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "adapters/installers/agent_json.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_profile.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::installers_test {

namespace fs = std::filesystem;

// The fake hook program's place, as the command names it.
inline const std::string hook_program = "/home/ann/.local/share/TamBoa/bin/tam-boa-hook";
inline const std::string& hook = hook_program;

// The command our entries name for an agent. Grok gets the bare program
// (its entries then name the agent through env).
inline std::string hook_command(AgentKind kind) {
  if (kind == AgentKind::grok) return hook_program;
  return hook_program + " -e " + std::string(profile::agent_word(kind));
}

// The same JSON written the way the installers write it.
inline std::string formatted(const std::string& compact) {
  return profile::json_file_text(profile::Document::parse(compact));
}

class InstallerHome : public testing::TempHome {
 protected:
  profile::ProfilePlace place() const { return {config}; }

  void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    testing::write_bytes(path, bytes);
  }

  // Every regular file below the home folder but the configuration folder,
  // by its relative path.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path() == config) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file()) files[fs::relative(it->path(), home).string()] = testing::read_bytes(it->path());
    }
    return files;
  }
};

}  // namespace tamboa::installers_test
