#pragma once
// A process and every process below it, with their processor time, read
// from /proc: the desktop program's web and network processes share its
// cores, and their work is part of what the program costs.
#include "tests/support/temp_home.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tamboa::bench {

struct ProcessTimes {
  std::string name;
  long long ticks = 0;  // user and system
};

// The parent and times of one process, from its /proc/<pid>/stat.
inline std::optional<std::pair<pid_t, ProcessTimes>> stat_of(const std::filesystem::path& folder) {
  const std::string stat = tamboa::testing::read_bytes(folder / "stat");
  const auto open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 > stat.size()) return std::nullopt;
  std::istringstream rest(stat.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  // Fields from the state on: ppid is the 2nd, utime the 12th, stime the 13th.
  if (fields.size() < 13) return std::nullopt;
  ProcessTimes t{stat.substr(open + 1, close - open - 1), std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str())};
  return std::pair<pid_t, ProcessTimes>{std::atoi(fields[1].c_str()), t};
}

// Parent and times of every process.
inline std::map<pid_t, std::pair<pid_t, ProcessTimes>> all_processes() {
  std::map<pid_t, std::pair<pid_t, ProcessTimes>> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto one = stat_of(entry.path())) out[std::atoi(name.c_str())] = std::move(*one);
  }
  return out;
}

inline double seconds_of(long long ticks) {
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// User and system seconds the process has used.
inline double cpu_seconds(pid_t pid) {
  const auto one = stat_of("/proc/" + std::to_string(pid));
  return one ? seconds_of(one->second.ticks) : 0;
}

// The root and every process below it.
inline std::map<pid_t, ProcessTimes> tree_of(pid_t root) {
  const auto all = all_processes();
  std::map<pid_t, ProcessTimes> tree;
  std::set<pid_t> wanted{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, entry] : all) {
      if (wanted.contains(pid) || !wanted.contains(entry.first)) continue;
      wanted.insert(pid);
      grew = true;
    }
  }
  for (const pid_t pid : wanted) {
    if (const auto it = all.find(pid); it != all.end()) tree[pid] = it->second.second;
  }
  return tree;
}

// User and system seconds the tree has used.
inline double tree_cpu_seconds(pid_t root) {
  long long ticks = 0;
  for (const auto& [pid, times] : tree_of(root)) ticks += times.ticks;
  return seconds_of(ticks);
}

}  // namespace tamboa::bench
