#include "account/pet/file_lock.hpp"

#include <map>
#include <memory>
#include <string>

namespace tamboa::account {

std::mutex& file_lock(const std::filesystem::path& path) {
  // The lock belongs to the file, not to one caller: every writer in the
  // process must find the same one.
  static std::mutex table_guard;
  static std::map<std::string, std::unique_ptr<std::mutex>> table;
  const std::string key = path.lexically_normal().string();
  const std::lock_guard hold(table_guard);
  auto& slot = table[key];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

}  // namespace tamboa::account
