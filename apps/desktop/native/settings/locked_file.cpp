#include "desktop/native/settings/locked_file.hpp"

#include <map>
#include <memory>
#include <mutex>

#include "bridge/diag/log_writer.hpp"

namespace tamboa::settings {
namespace {

std::mutex& file_mutex(const std::string& path) {
  static std::mutex registry_mutex;
  // Never destroyed: a save may still run while static objects go away.
  static auto* registry = new std::map<std::string, std::unique_ptr<std::mutex>>();
  std::lock_guard lock(registry_mutex);
  auto& slot = (*registry)[path];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

}  // namespace

platform::StateResult update_locked(const std::string& path, const StateUpdate& change,
                                    const platform::StateFileOptions& options) {
  platform::StateFileOptions with_log = options;
  with_log.moved_aside = [&path, &options](const std::string& moved_to) {
    diag::append_log(diag::LogFile::dorvel, "settings moved unreadable " + path + " to " + moved_to);
    if (options.moved_aside) options.moved_aside(moved_to);
  };
  // The user's dotfiles link stays a link: saves go to the file it names.
  with_log.write_through_links = true;
  with_log.link_refused = [&path](const std::string& reason) {
    diag::append_log(diag::LogFile::dorvel, "settings not saved " + path + ": " + reason);
  };
  std::lock_guard lock(file_mutex(path));
  return platform::update_state_file(path, with_log, change);
}

}  // namespace tamboa::settings
