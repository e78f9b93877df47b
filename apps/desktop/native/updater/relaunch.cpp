/*
 * Builds the argument list for a new copy of the program, puts this process's id in it, and hands
 * it to spawn_hidden.
 */
#include "desktop/native/updater/relaunch.hpp"

#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/updater/spawn_hidden.hpp"

#include <unistd.h>

namespace tamboa::updater {

std::vector<std::string> relaunch_arguments(const std::vector<std::string>& started_with, std::uint32_t pid) {
  std::vector<std::string> out{"--wait-for", std::to_string(pid)};
  for (std::size_t i = 1; i < started_with.size(); ++i) {
    if (started_with[i] == "--wait-for") {
      // Skips the value too: {"app", "--wait-for", "41", "--x"} with pid 77 gives {"--wait-for",
      // "77", "--x"}. A trailing "--wait-for" without a value simply ends the loop.
      ++i;
      continue;
    }
    out.push_back(started_with[i]);
  }
  return out;
}

std::optional<std::string> relaunch(const std::optional<std::filesystem::path>& program,
                                    const std::vector<std::string>& started_with) {
  if (!program) return i18n::tr("upd.fail");
  if (!spawn_hidden(*program, relaunch_arguments(started_with, static_cast<std::uint32_t>(::getpid())))) {
    return i18n::tr("upd.fail");
  }
  return std::nullopt;
}

}  // namespace tamboa::updater
