#include "bridge/diag/log_writer.hpp"

#include "platform/files.hpp"
#include "platform/posix_io.hpp"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "bridge/diag/config_dir.hpp"
#include "bridge/diag/log_text.hpp"

namespace tamboa::diag {
namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

bool same_file(int fd, const std::filesystem::path& path) {
  struct stat open_st {}, path_st {};
  return ::fstat(fd, &open_st) == 0 && ::lstat(path.c_str(), &path_st) == 0 && open_st.st_dev == path_st.st_dev &&
         open_st.st_ino == path_st.st_ino;
}

std::uint64_t size_of(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Appending descriptors the writer alone owns. Several processes (every
// hook run, the desktop program) append to the same files, so sizes are
// read from the file, and a rotation happens under the file's lock and
// only when the file, looked at again there, is still over the limit.
class OpenFiles {
 public:
  // Lines of one file: written in one append when the file takes them all
  // without a rotation, else line by line.
  void write_records(const std::vector<const LogRecord*>& group) {
    if (group.size() == 1) {
      write_record(*group.front());
      return;
    }
    std::string lines;
    for (const LogRecord* r : group) lines += r->line;
    LogRecord joined{group.front()->folder, group.front()->file, std::move(lines), group.front()->limit};
    if (write_record(joined, true)) return;
    for (const LogRecord* r : group) write_record(*r);
  }

  // False, with nothing written, when `whole_only` and the line would
  // need a rotation first.
  bool write_record(const LogRecord& record, bool whole_only = false) {
    const Key key{record.folder, record.file};
    const std::filesystem::path path = record.folder / record.file;
    auto it = files_.find(key);
    // Another process may have rotated the file away from under us.
    if (it != files_.end() && !same_file(it->second.get(), path)) {
      files_.erase(it);
      it = files_.end();
    }
    if (it == files_.end()) {
      if (create_private_dirs(record.folder)) return true;
      platform::UniqueFd fd = platform::open_append_regular(path.string());
      if (!fd) return true;
      it = files_.emplace(key, std::move(fd)).first;
    }
    const std::uint64_t length = record.line.size();
    const std::uint64_t size = size_of(it->second.get());
    if (whole_only && saturating_add(size, length) > record.limit) return false;
    if (size != 0 && saturating_add(size, length) > record.limit) {
      files_.erase(it);
      rotate(path, length, record.limit);
      platform::UniqueFd fd = platform::open_append_regular(path.string());
      if (!fd) return true;
      it = files_.emplace(key, std::move(fd)).first;
    }
    platform::append_line_whole(it->second.get(), record.line);
    return true;
  }

 private:
  static void rotate(const std::filesystem::path& path, std::uint64_t length, std::uint64_t limit) {
    const platform::FileLock lock(path.string() + ".lock", std::chrono::milliseconds(250));
    if (!lock.held()) return;  // another writer is rotating; append to what is there
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size == 0 || saturating_add(size, length) <= limit) return;  // rotated already
    std::filesystem::path backup = path;
    backup += ".1";
    ::rename(path.c_str(), backup.c_str());  // replaces the older backup in one step
  }

  using Key = std::pair<std::filesystem::path, std::string>;
  std::map<Key, platform::UniqueFd> files_;
};

}  // namespace

LogWriter::LogWriter(LogWriterOptions options)
    : options_(options), paused_(options.start_paused) {
  if (options_.start_at_flush) return;
  std::lock_guard lock(mutex_);
  start_thread();
}

void LogWriter::start_thread() {
  if (thread_.joinable()) return;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "tam-boa-log: cannot start the log writer thread: %s\n", e.what());
    std::abort();
  }
}

LogWriter::~LogWriter() {
  {
    std::lock_guard lock(mutex_);
    start_thread();  // what is queued still goes out
    closed_ = true;
    paused_ = false;
  }
  has_work_.notify_all();
  has_room_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LogWriter::pause() {
  std::lock_guard lock(mutex_);
  paused_ = true;
}

void LogWriter::resume() {
  {
    std::lock_guard lock(mutex_);
    paused_ = false;
  }
  has_work_.notify_all();
}

void LogWriter::append(LogFile file, std::string_view text) {
  auto line = finish_line(text);
  if (!line) return;
  auto folder = log_dir();
  if (!folder) return;
  offer(LogRecord{std::move(*folder), std::string(platform::log_file_name(file)), std::move(*line), log_rotation_limit});
}

void LogWriter::offer(LogRecord record) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_ || queue_.size() >= options_.queue_capacity) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    // The writer waits only on an empty queue: a line behind others finds
    // it awake or about to look again, and a page logging a burst costs
    // one wake and switch of threads, not one a line.
    wake = queue_.empty();
    queue_.emplace_back(std::move(record));
  }
  if (wake) has_work_.notify_one();
}

void LogWriter::flush() {
  const auto deadline = std::chrono::steady_clock::now() + options_.flush_bound;
  std::promise<void> ack;
  std::future<void> done = ack.get_future();
  {
    std::unique_lock lock(mutex_);
    const bool room = has_room_.wait_until(lock, deadline, [&] {
      return closed_ || queue_.size() < options_.queue_capacity;
    });
    if (!room || closed_) return;
    queue_.emplace_back(std::move(ack));
    start_thread();
  }
  has_work_.notify_one();
  // A dropped acknowledgement also makes the future ready, which ends the wait.
  done.wait_until(deadline);
}

void LogWriter::run() {
  ::pthread_setname_np(::pthread_self(), "tam-boa-log");
  OpenFiles files;
  std::optional<std::filesystem::path> last_folder;
  for (;;) {
    std::deque<Message> batch;
    {
      std::unique_lock lock(mutex_);
      has_work_.wait(lock, [&] { return (!paused_ && !queue_.empty()) || closed_; });
      if (queue_.empty()) return;
      batch.swap(queue_);
    }
    has_room_.notify_all();

    std::optional<std::promise<void>> pending;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (auto* record = std::get_if<LogRecord>(&batch[i])) {
        last_folder = record->folder;
        // The lines that follow for the same file go with it.
        std::vector<const LogRecord*> group{record};
        while (i + 1 < batch.size()) {
          const auto* next = std::get_if<LogRecord>(&batch[i + 1]);
          if (next == nullptr || next->folder != record->folder || next->file != record->file ||
              next->limit != record->limit) {
            break;
          }
          group.push_back(next);
          ++i;
        }
        files.write_records(group);
      } else {
        // An earlier request of the same batch is answered by dropping it.
        pending = std::move(std::get<std::promise<void>>(batch[i]));
      }
    }

    if (const std::uint64_t n = dropped_.exchange(0)) {
      auto folder = last_folder ? last_folder : log_dir();
      auto line = finish_line("log-dropped n=" + std::to_string(n));
      if (folder && line) {
        files.write_record(LogRecord{*folder, std::string(platform::log_file_name(LogFile::diag)), *line, log_rotation_limit});
      }
    }
    if (pending) pending->set_value();
  }
}

namespace {

std::atomic<bool> process_writer_at_flush{false};

}  // namespace

void write_process_logs_at_flush() { process_writer_at_flush.store(true); }

LogWriter& process_log_writer() {
  // Never destroyed: lines may still be queued while static objects go away.
  static LogWriter* writer = new LogWriter({.start_at_flush = process_writer_at_flush.load()});
  return *writer;
}

void append_log(LogFile file, std::string_view text) {
  process_log_writer().append(file, text);
}

void append_hooks_log(std::string_view text) { append_log(LogFile::hooks, text); }

void flush_logs() { process_log_writer().flush(); }

}  // namespace tamboa::diag
