#pragma once
// Plain descriptor reads and writes shared by the log writer, the state
// files, the files agents and payloads name, and the hook's own streams.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace tamboa::platform {

// Closes the descriptor it holds when it goes away.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  ~UniqueFd();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // close() reports late write errors, so writers check it.
  int release_close();

 private:
  int fd_ = -1;
};

// Opens /dev/null on whichever of descriptors 0-2 is closed, so no file the
// process opens later receives its standard output by accident.
void hold_standard_streams();

// Whether the descriptor is a terminal (a person typing, not a payload).
bool is_terminal(int fd);

// Writes until all bytes are out, retrying when a signal interrupts;
// stops at the first error. Returns how many bytes were written.
std::size_t write_all(int fd, std::string_view bytes);

// Opens a file to append to, creating it 0600. Only a regular file is
// taken: a FIFO or device planted under the name would stall or misdirect
// the writer, so it is refused (the result is empty). A link in the last
// component is refused unless `follow_link`.
UniqueFd open_append_regular(const std::string& path, bool follow_link = false);

// Appends one line whole or not at all: a short write (a full disk) is cut
// back off, so the next line never glues onto half of this one. True when
// the whole line is in the file.
bool append_line_whole(int fd, std::string_view line);

struct ReadBytes {
  std::string bytes;  // what was read, also when an error ended the read
  int error = 0;      // errno of the failure, 0 when none
};

// Reads until end of file or `limit` bytes, retrying when a signal
// interrupts.
ReadBytes read_up_to(int fd, std::size_t limit);

struct FileOptions {
  std::size_t limit;            // larger files are refused with EFBIG
  bool follow_link = false;     // a link in the last component is refused unless set
  bool own_user_only = false;   // a file of another user is refused with EPERM
};

// A regular file read whole. Opened non-blocking, so a FIFO planted under
// the name cannot stall the caller; anything but a regular file is refused
// with EINVAL. `error` is ENOENT for a missing file.
ReadBytes read_regular_file(const std::string& path, const FileOptions& options);

}  // namespace tamboa::platform
