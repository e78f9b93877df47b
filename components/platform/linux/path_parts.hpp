#pragma once
// The path texts the file writers share: whether a path can be handed to
// the kernel, its folder and last name, and the hidden sibling a new
// content is staged in before the rename.
#include <climits>
#include <string>

#include "platform/random.hpp"

namespace tamboa::platform::path_parts {

inline bool usable(const std::string& path) {
  return !path.empty() && path.find('\0') == std::string::npos && path.size() < PATH_MAX;
}

inline std::string parent_of(const std::string& path) {
  const auto cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

inline std::string name_of(const std::string& path) {
  const auto cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// What every temporary sibling of `path` starts with; the sweep of stale
// ones looks for it.
inline std::string temporary_prefix(const std::string& path) { return "." + name_of(path) + ".tmp-"; }

// A fresh unique sibling name, so O_EXCL never meets an old file or a link.
inline std::string temporary_sibling(const std::string& path) {
  const std::string folder = parent_of(path);
  return (folder == "/" ? "" : folder) + "/" + temporary_prefix(path) + random_hex(8);
}

}  // namespace tamboa::platform::path_parts
