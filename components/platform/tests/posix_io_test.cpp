/*
 * Checks the descriptor helpers: bounded reads, guarded opening of regular files, descriptor
 * ownership, complete writes to non-blocking pipes, and appending whole lines. The cases use real
 * pipes, fifos, links and a file size limit, so the kernel itself produces the short writes and
 * the waiting that the helpers must handle.
 */
#include "platform/posix_io.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/temp_home.hpp"

namespace tamboa::platform {
namespace {

TEST(ReadUpTo, StopsAtTheLimit) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // This fits into a default Linux pipe buffer, so the write below finishes although nobody is
  // reading yet.
  const std::string data(5000, 'x');
  ASSERT_EQ(::write(fds[1], data.data(), data.size()), 5000);
  ::close(fds[1]);
  EXPECT_EQ(read_up_to(fds[0], 4096).bytes.size(), 4096u);
  // The first read must leave the rest in the pipe: 5000 - 4096 = 904. This one ends early because
  // the write end is closed.
  EXPECT_EQ(read_up_to(fds[0], 4096).bytes.size(), 904u);
  ::close(fds[0]);
}

class ReadRegularFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/tamboa-io-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "ten") << "0123456789";
    std::filesystem::create_symlink(dir_ / "ten", dir_ / "link");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir_ / "folder");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string at(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(ReadRegularFile, RefusesWhatIsNotASmallRegularFile) {
  // With error 0 a row expects all ten bytes, with any other error none.
  struct Row {
    const char* name;
    FileOptions options;
    int error;
  };
  // The limit is inclusive: ten bytes pass a limit of 10, while 9 gives EFBIG instead of a
  // shortened read.
  const Row rows[] = {
      {"ten", {.limit = 10}, 0},
      {"ten", {.limit = 9}, EFBIG},
      {"ten", {.limit = 10, .own_user_only = true}, 0},
      {"link", {.limit = 10}, ELOOP},
      {"link", {.limit = 10, .follow_link = true}, 0},
      {"fifo", {.limit = 10}, EINVAL},  // must not hang waiting for a writer
      {"folder", {.limit = 10}, EINVAL},
      {"missing", {.limit = 10}, ENOENT},
  };
  for (const Row& row : rows) {
    const ReadBytes read = read_regular_file(at(row.name), row.options);
    EXPECT_EQ(read.error, row.error) << row.name;
    EXPECT_EQ(read.bytes, row.error == 0 ? "0123456789" : "") << row.name;
  }
}

TEST_F(ReadRegularFile, RefusesAnotherUsersFileWhenAsked) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  ASSERT_EQ(::chown(at("ten").c_str(), 65534, 65534), 0);
  // Root could read the file regardless of its mode, so EPERM can only come from the check of the
  // owner.
  EXPECT_EQ(read_regular_file(at("ten"), {.limit = 10, .own_user_only = true}).error, EPERM);
  EXPECT_EQ(read_regular_file(at("ten"), {.limit = 10}).error, 0);
}

TEST(UniqueFdMove, OwnershipTravelsAndClosesOnce) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  UniqueFd a(fds[0]);
  UniqueFd b(std::move(a));
  // The moved-from object gives up the descriptor, so its destructor cannot close it a second
  // time.
  EXPECT_FALSE(a);
  EXPECT_EQ(b.get(), fds[0]);
  UniqueFd c;
  c = std::move(b);
  EXPECT_EQ(c.get(), fds[0]);
  c = UniqueFd();  // closes the pipe end
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
}

// Hooks can inherit non-blocking standard streams; a full pipe or an empty
// one must be waited on, never taken as the end.
TEST(NonBlockingStreams, WritesAndReadsWaitInsteadOfStopping) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  // This is more than a default Linux pipe holds (64 KiB), so the writer meets a full pipe and has
  // to wait for the reader.
  const std::string big(200000, 'r');
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the pipe fills first
    // Asking for one byte more than is sent makes the read run to the end of the stream. The write
    // end must therefore be closed before the join, or both sides would wait forever.
    received = read_up_to(fds[0], big.size() + 1).bytes;
  });
  EXPECT_EQ(write_all(fds[1], big), big.size());
  ::close(fds[1]);
  reader.join();
  EXPECT_EQ(received.size(), big.size());
  ::close(fds[0]);
}

class AppendLine : public testing::TempHome {
 protected:
  std::string path() const { return (home / "log").string(); }
};

TEST_F(AppendLine, AShortWriteIsTakenBackOff) {
  testing::write_bytes(path(), std::string(90, 'a') + "\n");
  // The limit is set in a child so that it cannot affect the other tests in this process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A file size limit makes the write short, as a full disk does.
    ::signal(SIGXFSZ, SIG_IGN);
    // The file holds 91 bytes, so only 9 of the 30 new ones fit below 100. Those 9 must be cut off
    // again.
    rlimit lim{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    // The child exits with 0 only if the file opened and the append reported failure. It leaves by
    // _exit, so it does not run the fixture's cleanup on the parent's folder.
    const UniqueFd fd = open_append_regular(path());
    ::_exit(fd && !append_line_whole(fd.get(), std::string(29, 'b') + "\n") ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(testing::read_bytes(path()), std::string(90, 'a') + "\n");
}

TEST_F(AppendLine, OnlyRegularFilesAreOpened) {
  ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
  EXPECT_FALSE(open_append_regular(path()));  // and it did not block
  const std::string link = (home / "link").string();
  ASSERT_EQ(::symlink((home / "target").c_str(), link.c_str()), 0);
  EXPECT_FALSE(open_append_regular(link));
  // The target does not exist yet, so following the link creates it, readable and writable by its
  // owner only.
  EXPECT_TRUE(open_append_regular(link, true));
  EXPECT_EQ(testing::mode_of(home / "target"), 0600u);
}

}  // namespace
}  // namespace tamboa::platform
