#pragma once
// Writing a file that the user keeps as a symbolic link (a dotfiles folder
// linked into the home folder): the new bytes replace the file the links
// lead to, staged in that file's own folder, so the link stays a link. A
// link that leads nowhere usable, or to another user's file, is refused
// with the reason in words.
#include <string>

namespace tamboa::platform {

struct LinkTarget {
  std::string path;     // the file to replace: the path itself, or where its links end
  std::string refusal;  // set when the file must not be written at all
};

// No link (or no file yet): the path itself. A chain of links is followed
// to its end, relative links from the folder of the link that holds them.
LinkTarget link_target(const std::string& path);

}  // namespace tamboa::platform
