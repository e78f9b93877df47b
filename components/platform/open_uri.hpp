#pragma once
// Hands an address to the desktop's default program for its scheme.
#include <string>

namespace tamboa::platform {

// Starts the program registered for the address's scheme with the address
// as its argument, without a shell. Checks nothing about the address: the
// caller decides which addresses may go out. False when no program is
// registered or it could not be started.
bool open_uri(const std::string& uri);

}  // namespace tamboa::platform
