#pragma once
// Hands an address, or a folder, to the desktop's default program for it.
#include <string>

namespace tamboa::platform {

// Starts the program registered for the address's scheme with the address
// as its argument, without a shell. Checks nothing about the address: the
// caller decides which addresses may go out. False when no program is
// registered or it could not be started.
bool open_uri(const std::string& uri);

// Opens the folder in the desktop's default program for folders (its
// file:// address, through the same launcher). False when the path is not
// absolute, cannot be made an address, or nothing could be started.
bool open_folder(const std::string& path);

}  // namespace tamboa::platform
