#pragma once
// The safe forms every state file goes through: private folders, private
// files replaced whole by rename, an advisory lock around read-change-write,
// and moving an unreadable file aside instead of overwriting it unseen.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tamboa::platform {

// Creates the folder and any missing parents, each new one mode 0700.
// Empty when the folder exists afterwards.
std::error_code create_private_dirs(const std::string& folder);

// Creates or replaces `path` with exactly these bytes: a new 0600 file
// opened O_CREAT|O_EXCL|O_NOFOLLOW, synced, renamed over the old one, then
// the folder synced. Readers never see half a file; others never see it.
// `sync` false leaves out the two fsyncs, for files that may be lost to a
// power failure but are rewritten often under a lock (the jump targets).
std::error_code write_private_file(const std::string& path, std::string_view bytes, bool sync = true);

// Lets only the current user read and write the file: it must be a regular
// file (not a link) that belongs to this user; its mode becomes 0600.
enum class RestrictResult { done, cannot_open, not_regular, other_owner, cannot_change };
RestrictResult restrict_to_user(const std::string& path);

// The real path of an existing folder; none for relative paths, paths with
// NUL bytes and anything that is not a folder.
std::optional<std::string> real_folder(const std::string& path);

// The real path of an existing regular file; none for relative paths,
// paths with NUL bytes and anything that is not a regular file.
std::optional<std::string> real_file(const std::string& path);

// Holds an flock on a lock file for its lifetime. Waits at most `wait`;
// held() tells whether it got the lock.
class FileLock {
 public:
  FileLock(const std::string& lock_path, std::chrono::milliseconds wait);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Moves an unreadable file to "<name>.bad", or to "<name>.bad.2", ".bad.3"
// and so on when earlier ones are there, so no earlier copy is lost.
// Returns the name it now has, none when it could not be moved.
std::optional<std::string> move_aside(const std::string& path);

// What an update makes of the current bytes of a state file.
struct StateChange {
  enum class Kind { write, leave, unreadable };
  Kind kind = Kind::leave;
  std::string bytes;  // the new content, for write

  static StateChange write(std::string bytes) { return {Kind::write, std::move(bytes)}; }
  static StateChange leave() { return {Kind::leave, {}}; }
  static StateChange unreadable() { return {Kind::unreadable, {}}; }
};

struct StateFileOptions {
  std::chrono::milliseconds lock_wait{250};
  std::size_t limit = 16u << 20;                       // larger files count as unreadable
  std::function<void(const std::string& moved_to)> moved_aside;  // told where an unreadable file went
  // Temporary files of this file left by a writer that was killed are
  // removed once they are this old.
  std::chrono::seconds stale_temp_age{60};
  bool sync = true;  // as for write_private_file
  // A link where the file should be counts as unreadable and is moved
  // aside; otherwise it fails the update like any file that cannot be read.
  bool move_links_aside = false;
  // A link the user keeps in place of the file is read and written through
  // to the file it leads to (platform::link_target), so it stays a link; a
  // link that cannot be fails the update, and `link_refused` hears why.
  bool write_through_links = false;
  std::function<void(const std::string& reason)> link_refused;
};

// Removes ".<name>.tmp-*" files beside `path` older than `age`: what a
// writer killed between creating and renaming its temporary file leaves.
void remove_stale_temporaries(const std::string& path, std::chrono::seconds age);

enum class StateResult { written, left, lock_busy, failed };

// Read, change and write `path` under the lock "<path>.lock". `change`
// sees the current bytes (none when the file is missing). When it says the
// bytes are unreadable, the file is moved aside (the caller logs it through `moved_aside`) and
// `change` is asked again with none; when it cannot be moved the file is
// left alone. A file that cannot be read at all (not missing) is never
// overwritten. Stale temporary files are swept while the lock is held.
StateResult update_state_file(const std::string& path, const StateFileOptions& options,
                              const std::function<StateChange(const std::optional<std::string>& current)>& change);

}  // namespace tamboa::platform
