/*
 * Checks that one copy of a program owns a name within a folder and that later copies pass it
 * their working folder and arguments through a socket. The role is settled when a SingleInstance
 * is built, but hand-overs are answered only after the owner calls serve. What arrives is
 * collected in an Inbox, which the tests wait on before they look inside.
 */
#include "platform/single_instance.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "tests/support/temp_home.hpp"

namespace tamboa::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SingleInstanceTest : public testing::TempHome {
 protected:
  void SetUp() override {
    // The base must run first, because it prepares the home that the folder is taken from.
    TempHome::SetUp();
    folder = home.string();
  }

  std::string folder;
  const std::string name = "dev.tamboa.test-sim";
};

// Collects hand-overs under a lock, so the serve callback may run on another thread. The tests
// read the list without the lock, so they do so only after wait_for has seen the expected count.
struct Inbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<HandOver> got;

  void put(HandOver what) {
    std::lock_guard lock(mutex);
    got.push_back(std::move(what));
    changed.notify_all();
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    // The count is checked before sleeping, so hand-overs that came earlier are not missed. After
    // 5 seconds without enough of them this returns false.
    return changed.wait_for(lock, 5s, [&] { return got.size() >= count; });
  }
};

TEST_F(SingleInstanceTest, SecondCopyHandsOverToTheOwner) {
  SingleInstance first(folder, name);
  ASSERT_EQ(first.role(), SingleInstance::Role::owner);
  Inbox inbox;
  first.serve([&](HandOver what) { inbox.put(std::move(what)); });

  // Both copies live in this one process, so ownership must be refused even there.
  SingleInstance second(folder, name);
  EXPECT_EQ(second.role(), SingleInstance::Role::other_copy);
  // An empty argument and one with a space must arrive unchanged, which joining the arguments with
  // spaces would not allow.
  EXPECT_TRUE(hand_over(folder, name, {"/work/here", {"--selftest", "", "two words"}}, 2s));
  EXPECT_TRUE(hand_over(folder, name, {"/", {}}, 2s));
  ASSERT_TRUE(inbox.wait_for(2));
  EXPECT_EQ(inbox.got[0].working_folder, "/work/here");
  EXPECT_EQ(inbox.got[0].args, (std::vector<std::string>{"--selftest", "", "two words"}));
  EXPECT_EQ(inbox.got[1].working_folder, "/");
  EXPECT_TRUE(inbox.got[1].args.empty());
}

TEST_F(SingleInstanceTest, OwnershipPassesWhenTheOwnerEnds) {
  {
    SingleInstance first(folder, name);
    ASSERT_EQ(first.role(), SingleInstance::Role::owner);
  }
  // The first owner was destroyed at the end of the block, which must release the name at once.
  SingleInstance next(folder, name);
  EXPECT_EQ(next.role(), SingleInstance::Role::owner);
}

TEST_F(SingleInstanceTest, StaleSocketFileIsReplaced) {
  // An ordinary file at the socket's path would make bind fail, so the owner has to remove it
  // first.
  std::ofstream(folder + "/" + name + ".sock") << "left over";
  SingleInstance owner(folder, name);
  ASSERT_EQ(owner.role(), SingleInstance::Role::owner);
  Inbox inbox;
  owner.serve([&](HandOver what) { inbox.put(std::move(what)); });
  EXPECT_TRUE(hand_over(folder, name, {"/x", {"a"}}, 2s));
  EXPECT_TRUE(inbox.wait_for(1));
}

TEST_F(SingleInstanceTest, NoOwnerMeansNoHandOver) {
  EXPECT_FALSE(hand_over(folder, name, {"/", {}}, 100ms));
  // An owner that does not serve yet leaves the second copy waiting only
  // until its limit.
  SingleInstance owner(folder, name);
  EXPECT_FALSE(hand_over(folder, name, {"/", {}}, 100ms));
}

TEST_F(SingleInstanceTest, GarbageIsNotAnswered) {
  SingleInstance owner(folder, name);
  Inbox inbox;
  owner.serve([&](HandOver what) { inbox.put(std::move(what)); });
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = folder + "/" + name + ".sock";
  // The address starts zeroed and its last byte is never copied over, so the path stays
  // terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // These bytes are no complete hand-over, and shutting down the write side tells the owner that
  // no more will follow.
  ASSERT_EQ(::write(fd, "hello", 5), 5);
  ::shutdown(fd, SHUT_WR);
  char buf[8];
  // Zero means that the owner closed the connection without sending a reply.
  EXPECT_EQ(::read(fd, buf, sizeof buf), 0);
  ::close(fd);
  // The owner still serves proper hand-overs afterwards.
  EXPECT_TRUE(hand_over(folder, name, {"/", {}}, 2s));
  ASSERT_TRUE(inbox.wait_for(1));
  // Only the proper hand-over was delivered, so the garbage never reached the callback.
  EXPECT_EQ(inbox.got.size(), 1u);
}

// The checks are all EXPECT, because a failed ASSERT would return before the environment is put
// back.
TEST_F(SingleInstanceTest, FolderFallsBackWithoutRuntimeDir) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied now, since setenv may invalidate the pointer that getenv returned.
  const std::string kept = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
  // A relative runtime folder is ignored, and the fallback is created with access for its owner
  // only.
  EXPECT_EQ(instance_folder(folder + "/config"), folder + "/config");
  EXPECT_EQ(fs::status(folder + "/config").permissions() & fs::perms::all, fs::perms::owner_all);
  // With no usable runtime folder and no fallback there is no folder to give.
  EXPECT_EQ(instance_folder(std::nullopt), std::nullopt);
  ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  EXPECT_EQ(instance_folder(std::nullopt), folder);
  if (saved) {
    ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace tamboa::platform
