/*
 * Follows a path that may be a symbolic link, hop by hop, to the file at its end. A path that is
 * not a link, cannot be looked up or fails path_parts::usable comes back unchanged. A link is
 * accepted only if it ends at an existing regular file owned by the effective user; otherwise
 * refused() gives an empty path and a sentence saying why.
 */
#include "platform/link_target.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/linux/path_parts.hpp"

namespace tamboa::platform {
namespace {

// As many hops as the kernel follows itself.
constexpr int max_hops = 40;

LinkTarget refused(std::string reason) { return {{}, std::move(reason)}; }

}  // namespace

LinkTarget link_target(const std::string& path) {
  if (!path_parts::usable(path)) return {path, {}};
  std::string at = path;
  for (int hop = 0;; ++hop) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      if (at == path) return {path, {}};  // a new file
      return refused("the file is a symbolic link to " + at +
                     ", which does not exist, so it was left untouched");
    }
    if (!S_ISLNK(st.st_mode)) {
      if (at == path) return {path, {}};
      if (!S_ISREG(st.st_mode)) {
        return refused("the file is a symbolic link to " + at +
                       ", which is not a plain file, so it was left untouched");
      }
      if (st.st_uid != ::geteuid()) {
        return refused("the file is a symbolic link to " + at +
                       ", which belongs to another user, so it was left untouched");
      }
      return {at, {}};
    }
    // Tested only after the link check, so 40 links ending in a file pass and the 41st link is
    // refused.
    if (hop == max_hops)
      return refused("the file is a symbolic link that leads round in a circle, so it was left untouched");
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(at.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
      return refused("the symbolic link " + at + " could not be read, so it was left untouched");
    }
    std::string next(buffer, static_cast<std::size_t>(length));
    // A relative target counts from the folder of the link itself: /a/b pointing at c becomes
    // /a/c.
    if (next.front() != '/') {
      const std::string folder = path_parts::parent_of(at);
      next = (folder == "/" ? "" : folder) + "/" + next;
    }
    at = std::move(next);
  }
}

}  // namespace tamboa::platform
