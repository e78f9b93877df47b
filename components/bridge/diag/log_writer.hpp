#pragma once
// The log writer: one thread per process ("tam-boa-log") behind a bounded
// queue, so no caller ever waits for a disk. A full queue drops the line and
// counts it; the count reaches diag.log as "log-dropped n=".
#include "platform/log_file.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

namespace tamboa::diag {

inline constexpr std::uint64_t log_rotation_limit = 2 * 1024 * 1024;

using platform::LogFile;

struct LogRecord {
  std::filesystem::path folder;  // resolved when the line was queued
  std::string file;
  std::string line;  // finished, "\n" included
  std::uint64_t limit = log_rotation_limit;
};

struct LogWriterOptions {
  std::size_t queue_capacity = 8192;
  // The whole of a flush: handing the request to a full queue and waiting
  // for the writer's answer share this one deadline.
  std::chrono::milliseconds flush_bound{5000};
  // Lets tests fill the queue before the writer takes anything.
  bool start_paused = false;
  // The thread starts at the first flush (or when the writer goes): a
  // process that lives for one short run queues its few lines and has
  // them written in one go at its end, the flush bound kept.
  bool start_at_flush = false;
};

class LogWriter {
 public:
  explicit LogWriter(LogWriterOptions options = {});
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Formats on the caller's thread and queues without waiting.
  void append(LogFile file, std::string_view text);
  // Returns once every line queued before it is written, or at the bound.
  void flush();

  // Test seam: while paused the writer takes nothing from the queue.
  void pause();
  void resume();

 private:
  using Message = std::variant<LogRecord, std::promise<void>>;

  void offer(LogRecord record);
  void run();
  // Starts the thread once; the caller holds mutex_.
  void start_thread();

  LogWriterOptions options_;
  std::mutex mutex_;
  std::condition_variable has_work_;
  std::condition_variable has_room_;
  std::deque<Message> queue_;
  bool paused_ = false;
  bool closed_ = false;
  std::atomic<std::uint64_t> dropped_{0};
  std::thread thread_;
};

// The process-wide writer, started on first use and kept until exit.
LogWriter& process_log_writer();

// Before the first line: the process-wide writer starts its thread only at
// the first flush.
void write_process_logs_at_flush();

void append_log(LogFile file, std::string_view text);
void append_hooks_log(std::string_view text);
void flush_logs();

}  // namespace tamboa::diag
