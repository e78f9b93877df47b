#pragma once
// Plain descriptor writes shared by the log writer, the state files and the
// hook's reply output.
#include <cstddef>
#include <string_view>

namespace tamboa::platform {

// Writes until all bytes are out, retrying when a signal interrupts;
// stops at the first error. Returns how many bytes were written.
std::size_t write_all(int fd, std::string_view bytes);

}  // namespace tamboa::platform
