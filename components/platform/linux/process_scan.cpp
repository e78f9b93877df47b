/*
 * Takes a snapshot of /proc with one entry per process: a name stem, the id and the program's
 * path. The exe link gives the path and, through process_stem, the stem. When the link gives
 * nothing, comm supplies the stem and the path stays empty; a process with neither is left out.
 */
#include "platform/process_scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>

#include "platform/posix_io.hpp"

namespace tamboa::platform {
namespace {

// A program replaced on disk while it runs (an editor's update) still runs
// under its own name.
constexpr std::string_view deleted_mark = " (deleted)";

std::string read_link(const std::string& path) {
  std::array<char, 4096> buffer{};
  const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  std::string target(buffer.data(), static_cast<std::size_t>(n));
  if (target.size() > deleted_mark.size() && target.ends_with(deleted_mark)) {
    target.resize(target.size() - deleted_mark.size());
  }
  return target;
}

std::string read_comm(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return {};
  std::string name = read_up_to(fd.get(), 64).bytes;
  while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
  return name;
}

std::optional<std::uint32_t> pid_of(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::uint32_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  // The whole name must be a number that fits, so folders such as self are skipped.
  if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return pid;
}

}  // namespace

// Drops the last extension: tool.bin gives tool and a.b.c gives a.b, while .hidden stays whole
// because its only dot comes first.
std::string process_stem(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(file_name);
  return std::string(file_name.substr(0, dot));
}

std::optional<std::vector<ProcessEntry>> scan_processes() {
  DIR* dir = ::opendir("/proc");
  // No value means /proc could not be opened, which callers can tell from an empty list.
  if (dir == nullptr) return std::nullopt;
  std::vector<ProcessEntry> out;
  while (const dirent* entry = ::readdir(dir)) {
    const auto pid = pid_of(entry->d_name);
    if (!pid) continue;
    const std::string base = std::string("/proc/") + entry->d_name;
    std::string path = read_link(base + "/exe");
    std::string stem;
    if (!path.empty()) {
      const auto slash = path.rfind('/');
      stem = process_stem(std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1));
    } else {
      // comm is taken as it stands, without process_stem, so a dot in it stays.
      stem = read_comm(base + "/comm");
    }
    if (stem.empty()) continue;
    out.push_back(ProcessEntry{std::move(stem), *pid, std::move(path)});
  }
  ::closedir(dir);
  return out;
}

}  // namespace tamboa::platform
