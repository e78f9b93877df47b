/*
 * Starts a program with posix_spawn in a new session, using the environment from
 * child_environment, and returns without waiting for it.
 */
#include "desktop/native/updater/spawn_hidden.hpp"
#include "platform/web_process_environment.hpp"

#include <spawn.h>
#include <string>
#include <vector>

namespace tamboa::updater {

bool spawn_hidden(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into `words`, so it must not grow or change until the spawn is done; the
  // same goes for `inherited`.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> inherited = platform::child_environment();
  std::vector<char*> env;
  for (auto& e : inherited) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, words[0].c_str(), nullptr, &attr, argv.data(), env.data());
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself, and 0 means the process was created, not that its
  // work succeeded.
  return rc == 0;
}

}  // namespace tamboa::updater
