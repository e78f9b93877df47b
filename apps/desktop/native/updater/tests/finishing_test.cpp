// The finishing runs refuse at once, with exit code 2, an id that cannot be
// the copy they wait for: 0, or the program's own.
#include "desktop/native/updater/finishing.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

namespace tamboa::updater {
namespace {

TEST(Finishing, TheIdZeroOrTheProgramsOwnGivesTwo) {
  const auto own = static_cast<std::uint32_t>(::getpid());
  struct Case {
    const char* run;
    int (*finish)(std::uint32_t);
    std::uint32_t pid;
  };
  const Case cases[] = {
      {"finish_update 0", finish_update, 0},
      {"finish_update own", finish_update, own},
      {"finish_rollback 0", finish_rollback, 0},
      {"finish_rollback own", finish_rollback, own},
  };
  for (const auto& c : cases) EXPECT_EQ(c.finish(c.pid), 2) << c.run;
}

}  // namespace
}  // namespace tamboa::updater
