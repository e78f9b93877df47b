/*
 * Copies the value straight from getenv into a string of its own, so later changes to the
 * environment cannot alter it.
 */
#include "desktop/native/hook_mode/environment.hpp"

#include <cstdlib>

#include "platform/text.hpp"

namespace tamboa::hook_mode {

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  std::string s(v);
  if (text::valid_utf8(s) != s) return std::nullopt;
  return s;
}

}  // namespace tamboa::hook_mode
