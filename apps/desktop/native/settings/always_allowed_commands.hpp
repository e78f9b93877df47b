#pragma once
// The bodies of the settings page's three rule commands. The IPC router
// decodes the arguments, runs a body as one job on the blocking pool and
// answers `err.background` itself when that job fails.
#include <string>
#include <string_view>

namespace tamboa::always_allowed {

struct CommandReply {
  bool ok = true;
  std::string body;  // JSON text when ok, else the text to show the user
};

// The loaded rows as a JSON array, each written by rule_to_json.
CommandReply always_allowed_list();

// Removes every row whose id equals `id` byte for byte and saves the rest,
// also when nothing matched. An id that is not 1 to 40 hexadecimal digits
// is refused with "err.permissionMissing" and nothing is read or written.
CommandReply always_allowed_remove(std::string_view id);

// The file then holds [].
CommandReply always_allowed_clear();

}  // namespace tamboa::always_allowed
