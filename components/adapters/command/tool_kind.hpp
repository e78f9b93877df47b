#pragma once
// What a tool call is, before anyone decides whether it may run: its kind,
// and whether every path it names stays inside the session's project folder.
// Paths are plain text in either Windows or POSIX form, whatever the host.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa {

// The numbers are part of the contract.
enum class ToolKind : std::uint8_t {
  read_only = 0,
  edit = 1,
  other = 2,
  install = 3,
  network = 4,
  question = 5,
  plan = 6,
};

namespace command {

struct ToolClass {
  ToolKind kind = ToolKind::other;
  bool stays_inside = true;
  bool operator==(const ToolClass&) const = default;
};

// ASCII letters and digits only, lower-cased: "Exit_Plan-Mode" -> "exitplanmode".
std::string tool_key(std::string_view tool_name);

// Pure and total. Callers that know no project pass std::nullopt; without
// a project every absolute path is outside.
ToolClass tool_kind(std::string_view tool_name, std::string_view target,
                    std::optional<std::string_view> project);

}  // namespace command
}  // namespace tamboa
