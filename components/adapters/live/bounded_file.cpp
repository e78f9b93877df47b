/*
 * Wraps the platform's file calls in optional results, dropping the error code so that callers see
 * only content or none.
 */
#include "adapters/live/bounded_file.hpp"

#include "platform/files.hpp"
#include "platform/posix_io.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamboa::live {
namespace {

bool usable_path(const std::string& path) {
  // PATH_MAX includes the terminating NUL, hence the strict comparison; a NUL inside would cut the
  // path short in C calls.
  return !path.empty() && path.find('\0') == std::string::npos && path.size() < PATH_MAX;
}

}  // namespace

std::optional<std::string> read_bounded_file(const std::string& path, std::size_t limit) {
  if (!usable_path(path)) return std::nullopt;
  platform::ReadBytes read = platform::read_regular_file(path, {.limit = limit});
  if (read.error != 0) return std::nullopt;
  return std::move(read.bytes);
}

std::optional<std::string> real_folder(const std::string& path) { return platform::real_folder(path); }

}  // namespace tamboa::live
