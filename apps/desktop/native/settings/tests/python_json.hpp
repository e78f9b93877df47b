#pragma once
// Python's own pretty form of JSON documents, for comparing bytes.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/child_process.hpp"

namespace tamboa::settings::testing {

inline std::optional<std::string> python3_path() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const auto candidate = std::filesystem::path(dir) / "python3";
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// json.dumps(json.loads(text), indent=2, sort_keys=True, ensure_ascii=False)
// for each text, in one run of Python. None when Python cannot be run.
inline std::optional<std::vector<std::string>> python_pretty(const std::vector<std::string>& texts) {
  const auto python = python3_path();
  if (!python) return std::nullopt;
  const char* script =
      "import json, sys\n"
      "texts = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
      "out = [json.dumps(json.loads(t), indent=2, sort_keys=True, ensure_ascii=False) for t in texts]\n"
      "sys.stdout.buffer.write(json.dumps(out, ensure_ascii=True).encode('ascii'))\n";
  tamboa::testing::ChildSpec spec;
  spec.argv = {*python, "-c", script};
  spec.stdin_bytes = nlohmann::json(texts).dump();
  const auto result = tamboa::testing::run_child(spec);
  if (result.exit_code != 0) return std::nullopt;
  return nlohmann::json::parse(result.out).get<std::vector<std::string>>();
}

}  // namespace tamboa::settings::testing
