/*
 * Checks that the soft limit on open files is raised to the hard limit, and that raising it again
 * is harmless.
 */
#include "platform/open_file_limit.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace tamboa::platform {
namespace {

// Puts the process's own limit back when the test ends.
struct KeptLimit {
  rlimit kept{};
  KeptLimit() { ::getrlimit(RLIMIT_NOFILE, &kept); }
  ~KeptLimit() { ::setrlimit(RLIMIT_NOFILE, &kept); }
};

TEST(OpenFileLimit, TheSoftLimitIsRaisedToTheHardOne) {
  KeptLimit keep;
  // With a hard limit of 64 or less there would be nothing to raise.
  ASSERT_GT(keep.kept.rlim_max, 64u);
  rlimit low = keep.kept;
  // Only the soft limit is lowered, since a process without privileges could not raise its hard
  // limit again.
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  ASSERT_EQ(open_file_limit()->soft, 64u);

  const auto raised = raise_open_file_limit();
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->soft, static_cast<std::uint64_t>(keep.kept.rlim_max));
  EXPECT_EQ(raised->hard, static_cast<std::uint64_t>(keep.kept.rlim_max));
  rlimit now{};
  ::getrlimit(RLIMIT_NOFILE, &now);
  EXPECT_EQ(now.rlim_cur, keep.kept.rlim_max);
  EXPECT_EQ(raise_open_file_limit()->soft, raised->soft) << "raising again changes nothing";
}

}  // namespace
}  // namespace tamboa::platform
