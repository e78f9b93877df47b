/*
 * Replaces and guards files kept for one user. update_state_file() ties much of it together: it
 * takes the lock, follows links if asked, clears old temporaries, reads the file, lets the caller
 * decide on the change, and writes through write_private_file(). An old file that cannot be used
 * is renamed by move_aside() rather than overwritten. The other functions make private folders,
 * tighten a file's mode and resolve paths.
 */
#include "platform/files.hpp"
#include "platform/clock.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/link_target.hpp"
#include "platform/linux/path_parts.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::platform {
namespace {

// The default argument is evaluated at each call, so last_error() picks up the errno of that
// moment.
std::error_code last_error(int err = errno) { return {err, std::generic_category()}; }

using path_parts::parent_of;
using path_parts::usable;

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists_no_follow(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

// Makes the missing parents first, each with mode 0700; folders that already exist keep their
// mode. For /a/b/c with only /a there, the calls go up to /a, then make b and c.
std::error_code create_private_dirs(const std::string& folder) {
  if (!usable(folder)) return std::make_error_code(std::errc::invalid_argument);
  if (is_directory(folder)) return {};
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::string parent = parent_of(trimmed);
  if (parent != trimmed && parent != ".") {
    if (auto err = create_private_dirs(parent)) return err;
  }
  // EEXIST is no failure here, as another process may have made the folder meanwhile; the check
  // after it refuses anything that is not a folder.
  if (::mkdir(trimmed.c_str(), 0700) != 0 && errno != EEXIST) return last_error();
  if (!is_directory(trimmed)) return std::make_error_code(std::errc::not_a_directory);
  return {};
}

// The bytes go to a temporary file that rename() puts in place in one step, so readers see the old
// file or the whole new one. With `sync` the data is flushed before the rename, so that after a
// crash the name does not lead to unwritten data.
std::error_code write_private_file(const std::string& path, std::string_view bytes, bool sync) {
  if (!usable(path)) return std::make_error_code(std::errc::invalid_argument);
  const std::string folder = parent_of(path);
  const std::string temp = path_parts::temporary_sibling(path);
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return last_error();
  // The error number is passed in, and so read, before unlink() runs and may change errno.
  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    return last_error(err);
  };
  if (write_all(fd.get(), bytes) != bytes.size()) return fail(errno ? errno : EIO);
  if (sync && ::fsync(fd.get()) != 0) return fail(errno);
  if (fd.release_close() != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  if (!sync) return {};
  // The new name is only durable once the folder is synced; best effort.
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

RestrictResult restrict_to_user(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return RestrictResult::cannot_open;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return RestrictResult::cannot_open;
  if (!S_ISREG(st.st_mode)) return RestrictResult::not_regular;
  if (st.st_uid != ::geteuid()) return RestrictResult::other_owner;
  // 07777 also covers the setuid, setgid and sticky bits: 0640 and 04600 are changed, 0600 is left
  // alone.
  if ((st.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0) return RestrictResult::cannot_change;
  return RestrictResult::done;
}

std::optional<std::string> real_folder(const std::string& path) {
  if (!usable(path) || path.front() != '/') return std::nullopt;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string real(resolved);
  std::free(resolved);
  if (!is_directory(real)) return std::nullopt;
  return real;
}

std::optional<std::string> real_file(const std::string& path) {
  if (!usable(path) || path.front() != '/') return std::nullopt;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string real(resolved);
  std::free(resolved);
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return real;
}

// The lock belongs to the open file, so closing fd_ lets go of it, and O_CLOEXEC keeps a started
// program from holding it on. At least one attempt is made, even with a wait of 0.
FileLock::FileLock(const std::string& lock_path, std::chrono::milliseconds wait) {
  fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  const auto until = std::chrono::steady_clock::now() + wait;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> move_aside(const std::string& path) {
  std::string target = path + ".bad";
  // With .bad and .bad.2 taken, the name becomes .bad.3; the last one tried is .bad.1000. A
  // dangling link counts as taken too, since rename() would replace it.
  for (int n = 2; exists_no_follow(target); ++n) {
    if (n > 1000) return std::nullopt;
    target = path + ".bad." + std::to_string(n);
  }
  // Nothing else renames into these names while the caller holds the lock.
  if (::rename(path.c_str(), target.c_str()) != 0) return std::nullopt;
  return target;
}

void remove_stale_temporaries(const std::string& path, std::chrono::seconds age) {
  const std::string folder = parent_of(path);
  const std::string prefix = path_parts::temporary_prefix(path);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const auto now = wall_time_point();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (!name.starts_with(prefix)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
    // The age spares temporaries that a running writer may still be about to rename. If the clock
    // cannot be read, `now` is the epoch, and with a positive age files dated later look too young
    // to remove.
    if (now - modified >= age) ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

StateResult update_state_file(
    const std::string& path_in, const StateFileOptions& options,
    const std::function<StateChange(const std::optional<std::string>& current)>& change) {
  // The lock is named after the path as given, before links are resolved, and is held until the
  // function returns, so read, change and write form one step among callers that use the same
  // path.
  FileLock lock(path_in + ".lock", options.lock_wait);
  if (!lock.held()) return StateResult::lock_busy;
  std::string path = path_in;
  if (options.write_through_links) {
    auto through = link_target(path_in);
    if (!through.refusal.empty()) {
      if (options.link_refused) options.link_refused(through.refusal);
      return StateResult::failed;
    }
    path = std::move(through.path);
  }
  remove_stale_temporaries(path, options.stale_temp_age);

  std::optional<std::string> current;
  const ReadBytes read = read_regular_file(path, {.limit = options.limit});
  bool unreadable = false;
  if (read.error == 0) {
    current = read.bytes;
  } else if (read.error == EFBIG || read.error == EINVAL || (read.error == ELOOP && options.move_links_aside)) {
    unreadable = true;  // too large, not a regular file, a link: kept, not parsed
  } else if (read.error != ENOENT) {
    return StateResult::failed;
  }

  // `change` may run twice: with the old content, and again with no value once that content was
  // found unreadable and moved aside. A file that could not be read as text at all goes straight
  // to the second call. A missing file is no error and also arrives as no value.
  StateChange step = unreadable ? StateChange::unreadable() : change(current);
  if (step.kind == StateChange::Kind::unreadable) {
    const auto moved = move_aside(path);
    if (!moved) return StateResult::failed;
    if (options.moved_aside) options.moved_aside(*moved);
    step = change(std::nullopt);
    if (step.kind == StateChange::Kind::unreadable) return StateResult::failed;
  }
  if (step.kind == StateChange::Kind::leave) return StateResult::left;
  return write_private_file(path, step.bytes, options.sync) ? StateResult::failed : StateResult::written;
}

}  // namespace tamboa::platform
