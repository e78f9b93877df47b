/*
 * Lists running processes by the lower-case names they go by. For each numeric folder in /proc,
 * add_names_of gathers up to three names: comm, the last path part of the first argument, and the
 * last path part of the exe link. running_processes keeps them per process, while
 * running_process_names merges them into one sorted list. A source that cannot be read just adds
 * no name.
 */
#include "platform/process_names.hpp"
#include "platform/text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/posix_io.hpp"

namespace tamboa::platform {
namespace {

std::string read_small(const std::string& path, std::size_t limit) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return {};
  return read_up_to(fd.get(), limit).bytes;
}

std::string last_component(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void add_name(std::vector<std::string>& names, std::string name) {
  while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
  if (name.empty()) return;
  names.push_back(text::ascii_lower(name));
}

bool is_pid(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void add_names_of(const std::string& pid, std::vector<std::string>& names) {
  const std::string base = "/proc/" + pid + "/";
  // The kernel cuts comm to 15 characters, so a longer name can come only from the other two
  // sources.
  add_name(names, read_small(base + "comm", 64));
  const std::string cmdline = read_small(base + "cmdline", 4096);
  // c_str() ends the view at the first NUL, which leaves the first argument: /usr/bin/python3
  // followed by a.py gives python3.
  add_name(names, last_component(std::string_view(cmdline.c_str())));
  std::error_code link_error;
  const auto exe = std::filesystem::read_symlink(base + "exe", link_error);
  if (!link_error) add_name(names, last_component(exe.string()));
}

}  // namespace

std::vector<RunningProcess> running_processes() {
  std::vector<RunningProcess> out;
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc", ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    // Eighteen digits fit in a long long, so stoll below cannot throw.
    if (!is_pid(pid) || pid.size() > 18) continue;
    RunningProcess process{std::stoll(pid), {}};
    add_names_of(pid, process.names);
    std::sort(process.names.begin(), process.names.end());
    // unique drops only neighbouring duplicates, which is why the sort comes first.
    process.names.erase(std::unique(process.names.begin(), process.names.end()), process.names.end());
    if (!process.names.empty()) out.push_back(std::move(process));
  }
  return out;
}

std::vector<std::string> running_process_names() {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc", ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (!is_pid(pid)) continue;
    add_names_of(pid, names);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace tamboa::platform
