#pragma once
// Where scripts/agents installs the real agents that some tests run
// (under the build folder; a target using this defines TAMBOA_BUILD_DIR).
#include <filesystem>

namespace tamboa::testing {

inline std::filesystem::path real_claude_bin() {
  return std::filesystem::path(TAMBOA_BUILD_DIR) / "agents" / "claude-code" / "node_modules" / ".bin" / "claude";
}

}  // namespace tamboa::testing
