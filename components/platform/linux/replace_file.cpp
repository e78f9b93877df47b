/*
 * Replaces a file's content by writing a temporary file, syncing it and renaming it over the
 * target, so a reader opening the path gets the old content or the new, not a mix. Up to the
 * rename a failure leaves the target alone, and fail() removes the temporary; an error from the
 * folder sync comes when the new content is already in place. options.fault can make a named step
 * fail with a chosen errno value.
 */
#include "platform/replace_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.hpp"
#include "platform/linux/path_parts.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::platform {
namespace {

std::error_code error_of(int err) { return {err, std::generic_category()}; }

// A file's path: a trailing "/" names a folder.
bool usable_path(const std::string& path) { return path_parts::usable(path) && path.back() != '/'; }

}  // namespace

std::error_code replace_file(const std::string& path, std::string_view bytes, const ReplaceOptions& options) {
  if (!usable_path(path)) return std::make_error_code(std::errc::invalid_argument);
  const auto injected = [&](ReplaceStep step) { return options.fault ? options.fault(step) : 0; };
  const std::string folder = path_parts::parent_of(path);
  // A temp_path from the caller must lie on the target's file system, or the rename fails with
  // EXDEV.
  const std::string temp = options.temp_path.empty() ? path_parts::temporary_sibling(path) : options.temp_path;
  if (!usable_path(temp)) return std::make_error_code(std::errc::invalid_argument);

  if (int err = injected(ReplaceStep::make_folder)) return error_of(err);
  if (auto err = create_private_dirs(folder)) return err;

  if (int err = injected(ReplaceStep::clear_temp)) return error_of(err);
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return error_of(errno);

  // The old file's bits are read before anything is staged; a missing
  // target takes the new-file mode through open(2), so the umask applies.
  struct stat old {};
  const bool had_target = ::stat(path.c_str(), &old) == 0;
  if (int err = injected(ReplaceStep::create_temp)) return error_of(err);
  // When replacing, the temporary stays private at 0600 until the content is written and fchmod
  // copies the old bits.
  const unsigned create_mode = had_target ? 0600 : (options.new_file_mode | options.required_bits) & 07777;
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create_mode));
  if (fd.get() < 0) return error_of(errno);
  const auto fail = [&](int err) {
    fd = UniqueFd();
    ::unlink(temp.c_str());
    return error_of(err);
  };

  // Writing in halves lets a fault at ReplaceStep::write hit a partly written file; 5 bytes split
  // into 2 and 3.
  const std::string_view first = bytes.substr(0, bytes.size() / 2);
  const std::string_view rest = bytes.substr(first.size());
  // write_all can stop on a write of 0 bytes, which sets no errno, so an old value must not be
  // reported; EIO stands in.
  errno = 0;
  if (write_all(fd.get(), first) != first.size()) return fail(errno ? errno : EIO);
  if (int err = injected(ReplaceStep::write)) return fail(err);
  errno = 0;
  if (write_all(fd.get(), rest) != rest.size()) return fail(errno ? errno : EIO);

  if (int err = injected(ReplaceStep::set_mode)) return fail(err);
  // An old mode of 0444 with required_bits 0200 gives 0644; fchmod ignores the umask.
  if (had_target && ::fchmod(fd.get(), (old.st_mode | options.required_bits) & 07777) != 0) return fail(errno);

  if (int err = injected(ReplaceStep::sync_file)) return fail(err);
  if (::fsync(fd.get()) != 0) return fail(errno);

  if (int err = injected(ReplaceStep::close_file)) return fail(err);
  if (fd.release_close() != 0) return fail(errno);

  if (int err = injected(ReplaceStep::rename)) return fail(err);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);

  if (int err = injected(ReplaceStep::sync_folder)) return error_of(err);
  // The rename changes the folder, so the folder needs its own sync to keep it through a power
  // loss.
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fsync(dir.get()) != 0) return error_of(errno);
  return {};
}

std::error_code rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return error_of(errno);
  // A file system without RENAME_NOREPLACE: link and unlink give the same
  // refusal of an existing target.
  if (::link(from.c_str(), to.c_str()) != 0) return error_of(errno);
  ::unlink(from.c_str());
  return {};
}

}  // namespace tamboa::platform
