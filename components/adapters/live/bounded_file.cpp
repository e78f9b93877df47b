#include "adapters/live/bounded_file.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamboa::live {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool usable_path(const std::string& path) {
  return !path.empty() && path.find('\0') == std::string::npos && path.size() < PATH_MAX;
}

}  // namespace

std::optional<std::string> read_bounded_file(const std::string& path, std::size_t limit) {
  if (!usable_path(path)) return std::nullopt;
  // O_NONBLOCK keeps a FIFO planted under the name from stalling the open.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) return std::nullopt;
  std::string content;
  content.resize(limit + 1);
  std::size_t got = 0;
  // The file may grow after fstat; reading one byte past the limit tells.
  while (got < content.size()) {
    const ssize_t n = ::read(fd.get(), content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) return std::nullopt;
  content.resize(got);
  return content;
}

std::optional<std::string> real_folder(const std::string& path) {
  if (!usable_path(path) || path.front() != '/') return std::nullopt;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string real(resolved);
  std::free(resolved);
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return real;
}

}  // namespace tamboa::live
