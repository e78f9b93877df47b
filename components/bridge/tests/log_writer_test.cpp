#include "bridge/diag/log_writer.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "bridge/diag/config_dir.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa {
namespace {

using namespace std::chrono_literals;
using testing::read_bytes;
using testing::write_bytes;

constexpr std::uint64_t limit = diag::log_rotation_limit;
const std::string stamp = "2024-01-02T03:04:05.678Z ";

std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A text that already carries a timestamp, so its line is exactly `bytes`
// long with the final "\n".
std::string line_text(std::size_t bytes, char fill = 'x') {
  return stamp + std::string(bytes - stamp.size() - 1, fill);
}

class LogWriter : public testing::TempHome {
 protected:
  std::filesystem::path logs() const { return config / "logs"; }
  std::uint64_t size_of(const std::string& name) const {
    std::error_code ec;
    const auto n = std::filesystem::file_size(logs() / name, ec);
    return ec ? 0 : n;
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(logs() / name); }
};

TEST_F(LogWriter, WritesOneLinePerTextToTheFourFilesOnly) {
  diag::append_log(diag::LogFile::dorvel, "start\r\nup");
  diag::append_hooks_log("hook one");
  diag::append_log(diag::LogFile::bridge, "bridge line");
  diag::append_log(diag::LogFile::diag, "diag line");
  diag::append_log(diag::LogFile::dorvel, " \t ");
  diag::append_log(diag::LogFile::hooks, stamp + "already stamped");
  diag::flush_logs();

  EXPECT_EQ(testing::mode_of(logs()), 0700u);
  const std::regex stamped(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (.*))");
  const std::pair<std::string, std::vector<std::string>> want[] = {
      {"dorvel.log", {"start  up"}},
      {"hooks.log", {"hook one", "already stamped"}},
      {"bridge.log", {"bridge line"}},
      {"diag.log", {"diag line"}},
  };
  for (const auto& [file, texts] : want) {
    const auto lines = lines_of(logs() / file);
    ASSERT_EQ(lines.size(), texts.size()) << file;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(lines[i], m, stamped)) << lines[i];
      EXPECT_EQ(m[1], texts[i]);
    }
  }
  EXPECT_EQ(lines_of(logs() / "hooks.log")[1], stamp + "already stamped");  // not re-stamped
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(logs())) written.insert(entry.path().filename());
  EXPECT_EQ(written, (std::set<std::string>{"bridge.log", "diag.log", "dorvel.log", "hooks.log"}));
}

// The closed set: as many names as entries, each its own file in the logs folder.
TEST(LogFiles, EachEntryNamesItsOwnLogFile) {
  std::set<std::string_view> names;
  for (const auto& row : platform::log_files) {
    EXPECT_TRUE(row.name.ends_with(".log")) << row.name;
    EXPECT_EQ(row.name.find('/'), std::string_view::npos) << row.name;
    names.insert(row.name);
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(platform::LogFile::diag) + 1);
  EXPECT_EQ(platform::log_file_name(platform::LogFile::hooks), "hooks.log");
}

TEST_F(LogWriter, RotatesWhenALineWouldPassTheLimit) {
  ASSERT_FALSE(diag::create_private_dirs(logs()));
  write_bytes(logs() / "dorvel.log", std::string(limit - 100, 'a'));
  write_bytes(logs() / "dorvel.log.1", "older backup");
  write_bytes(logs() / "bridge.log", std::string(limit - 52, 'b'));
  {
    diag::LogWriter writer;
    writer.append(diag::LogFile::dorvel, line_text(100));  // reaches the limit exactly: stays
    writer.append(diag::LogFile::bridge, line_text(100));  // 48 bytes past it: rotates first
    writer.flush();
    EXPECT_EQ(size_of("dorvel.log"), limit);
    EXPECT_EQ(read_bytes(logs() / "dorvel.log.1"), "older backup");
    EXPECT_EQ(size_of("bridge.log.1"), limit - 52);
    EXPECT_EQ(read_bytes(logs() / "bridge.log"), line_text(100) + "\n");

    writer.append(diag::LogFile::dorvel, line_text(30, 'y'));  // one more line past the limit
    writer.flush();
  }
  EXPECT_EQ(size_of("dorvel.log.1"), limit);  // the older backup is replaced
  EXPECT_EQ(read_bytes(logs() / "dorvel.log"), line_text(30, 'y') + "\n");
}

TEST_F(LogWriter, NeverRotatesAnEmptyFileSoAnOversizedLineGoesWhole) {
  ASSERT_FALSE(diag::create_private_dirs(logs()));
  write_bytes(logs() / "hooks.log", "");
  write_bytes(logs() / "hooks.log.1", "older backup");
  const std::string big = line_text(limit + 50);
  {
    diag::LogWriter writer;
    writer.append(diag::LogFile::hooks, big);  // existing empty file
    writer.append(diag::LogFile::bridge, big);  // new file
    writer.flush();
    EXPECT_EQ(read_bytes(logs() / "hooks.log"), big + "\n");
    EXPECT_EQ(read_bytes(logs() / "hooks.log.1"), "older backup");
    EXPECT_EQ(size_of("bridge.log"), limit + 50);
    EXPECT_FALSE(exists("bridge.log.1"));

    writer.append(diag::LogFile::bridge, line_text(40));
    writer.flush();
  }
  EXPECT_EQ(size_of("bridge.log.1"), limit + 50);
  EXPECT_EQ(read_bytes(logs() / "bridge.log"), line_text(40) + "\n");
}

// A short-lived process's writer: nothing reaches the disk before its flush,
// then every line does, in order, lines of one file together unless a
// rotation falls among them.
TEST_F(LogWriter, AWriterStartedAtFlushWritesEveryLineThenAndRotatesAmongThem) {
  ASSERT_FALSE(diag::create_private_dirs(logs()));
  write_bytes(logs() / "bridge.log", std::string(limit - 150, 'b'));
  {
    diag::LogWriter writer(diag::LogWriterOptions{.start_at_flush = true});
    writer.append(diag::LogFile::hooks, line_text(40, '1'));
    writer.append(diag::LogFile::hooks, line_text(40, '2'));
    writer.append(diag::LogFile::bridge, line_text(100, '3'));  // fits: limit - 50
    writer.append(diag::LogFile::bridge, line_text(100, '4'));  // 50 past it: rotates first
    writer.append(diag::LogFile::hooks, line_text(40, '5'));
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(exists("hooks.log")) << "written before the flush";
    writer.flush();
    EXPECT_EQ(read_bytes(logs() / "hooks.log"),
              line_text(40, '1') + "\n" + line_text(40, '2') + "\n" + line_text(40, '5') + "\n");
    EXPECT_EQ(size_of("bridge.log.1"), limit - 50);
    EXPECT_EQ(read_bytes(logs() / "bridge.log"), line_text(100, '4') + "\n");
    writer.append(diag::LogFile::hooks, line_text(40, '6'));
  }
  EXPECT_EQ(lines_of(logs() / "hooks.log").back(), line_text(40, '6')) << "a writer that goes writes what it holds";
}

TEST_F(LogWriter, CountsEveryLineAFullQueueDrops) {
  constexpr int capacity = 8192;
  constexpr int extra = 37;
  {
    diag::LogWriter writer(diag::LogWriterOptions{.start_paused = true});
    for (int i = 0; i < capacity + extra; ++i) writer.append(diag::LogFile::hooks, "n" + std::to_string(i));
    // The notice follows the lines it speaks of, not the folder of the moment.
    ::setenv("TAM_BOA_LOG_DIR", (home / "elsewhere").c_str(), 1);
    writer.resume();
    writer.flush();
    // The counter starts again from 0 after its notice, so a later batch adds none.
    writer.flush();
  }
  const auto hooks = lines_of(logs() / "hooks.log");
  ASSERT_EQ(hooks.size(), static_cast<std::size_t>(capacity));
  EXPECT_TRUE(hooks.back().ends_with(" n" + std::to_string(capacity - 1)));
  const auto notices = lines_of(logs() / "diag.log");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(std::regex_match(notices[0], std::regex(R"(\S{24} log-dropped n=37)")))
      << notices[0];
  EXPECT_FALSE(std::filesystem::exists(home / "elsewhere"));
}

TEST_F(LogWriter, FlushKeepsItsBoundWhenTheWriterStalls) {
  const diag::LogWriterOptions stalled{
      .queue_capacity = 4, .flush_bound = 20ms, .start_paused = true};
  {
    diag::LogWriter writer(stalled);
    writer.append(diag::LogFile::hooks, "waiting");
    writer.flush();  // the request is queued but never answered
  }
  {
    diag::LogWriter writer(stalled);
    for (int i = 0; i < 4; ++i) writer.append(diag::LogFile::hooks, "fills the queue");
    writer.flush();  // no room for the request at all
  }
  SUCCEED();  // reaching this line is the test
}

TEST_F(LogWriter, KeepsEachThreadsOrder) {
  constexpr int threads = 4;
  constexpr int per_thread = 500;
  {
    diag::LogWriter writer;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&writer, t] {
        for (int i = 0; i < per_thread; ++i) {
          writer.append(diag::LogFile::bridge, "t" + std::to_string(t) + " " + std::to_string(i));
        }
      });
    }
    for (auto& th : pool) th.join();
    writer.flush();
  }
  std::vector<int> next(threads, 0);
  const auto lines = lines_of(logs() / "bridge.log");
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * per_thread));
  for (const auto& line : lines) {
    std::istringstream in(line.substr(25));
    char t;
    int thread, seq;
    in >> t >> thread >> seq;
    ASSERT_EQ(seq, next[thread]) << line;
    ++next[thread];
  }
}

// No flush asks for them: lines queued behind others, from several threads
// and in bursts with pauses between, still reach the file while the writer
// lives (the writer is woken only for a line that finds the queue empty).
TEST_F(LogWriter, WritesQueuedLinesWithoutAFlush) {
  constexpr int threads = 3;
  constexpr int bursts = 20;
  constexpr int per_burst = 25;
  constexpr std::size_t expected = threads * bursts * per_burst;
  diag::LogWriter writer;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&writer, t] {
      for (int b = 0; b < bursts; ++b) {
        for (int i = 0; i < per_burst; ++i) writer.append(diag::LogFile::dorvel, "t" + std::to_string(t) + " line");
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (t + 1)));
      }
    });
  }
  for (auto& th : pool) th.join();
  writer.append(diag::LogFile::dorvel, "last");
  std::size_t seen = 0;
  for (int i = 0; i < 500 && seen != expected + 1; ++i) {
    std::this_thread::sleep_for(10ms);
    seen = lines_of(logs() / "dorvel.log").size();
  }
  EXPECT_EQ(seen, expected + 1);
  const auto lines = lines_of(logs() / "dorvel.log");
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().ends_with(" last")) << lines.back();
}

TEST_F(LogWriter, RunsOnItsNamedThread) {
  diag::LogWriter writer;
  writer.flush();  // the thread has named itself by the time it answers
  bool found = false;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    found = found || read_bytes(task.path() / "comm") == "tam-boa-log\n";
  }
  EXPECT_TRUE(found);
}

// Every hook run is a writer of its own; here each LogWriter stands for one
// process. They cross the rotation limit together, and nothing may be lost.
TEST_F(LogWriter, WritersThatRotateTogetherLoseNoLine) {
  ASSERT_FALSE(diag::create_private_dirs(logs()));
  const std::string before = std::string(limit - 20000, 'p') + "\n";
  write_bytes(logs() / "hooks.log", before);
  constexpr int writers = 8, lines = 250;
  {
    std::vector<std::unique_ptr<diag::LogWriter>> all;
    for (int w = 0; w < writers; ++w) all.push_back(std::make_unique<diag::LogWriter>());
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
      threads.emplace_back([&, w] {
        for (int n = 0; n < lines; ++n) {
          all[w]->append(diag::LogFile::hooks, stamp + "w" + std::to_string(w) + " n" + std::to_string(n) + std::string(60, 'z'));
        }
        all[w]->flush();
      });
    }
    for (auto& t : threads) t.join();
  }
  int found = 0;
  for (const char* name : {"hooks.log", "hooks.log.1"}) {
    for (const auto& line : lines_of(logs() / name)) found += line.starts_with(stamp + "w");
  }
  EXPECT_EQ(found, writers * lines);
  EXPECT_TRUE(read_bytes(logs() / "hooks.log.1").starts_with(before)) << "the full file is the backup";
}

TEST_F(LogWriter, AFifoUnderALogNameIsSkippedWithoutStalling) {
  ASSERT_FALSE(diag::create_private_dirs(logs()));
  ASSERT_EQ(::mkfifo((logs() / "hooks.log").c_str(), 0600), 0);
  diag::LogWriter writer;
  writer.append(diag::LogFile::hooks, "lost");
  writer.append(diag::LogFile::bridge, "kept");
  writer.flush();
  ASSERT_EQ(lines_of(logs() / "bridge.log").size(), 1u);
  EXPECT_TRUE(lines_of(logs() / "bridge.log")[0].ends_with(" kept"));
}

}  // namespace
}  // namespace tamboa
