/*
 * Checks that a parent process text is cut down to a bare name: blanks are trimmed, folders are
 * cut off, and a result that is empty or still has a colon becomes none.
 */
#include "desktop/native/hook_mode/run.hpp"

#include <gtest/gtest.h>

namespace tamboa::hook_mode {
namespace {

TEST(CallerLineName, ShowsABareImageNameOrNone) {
  struct Case {
    std::string parent, shown;
  };
  // The bytes before pwsh are the ideographic space U+3000 in UTF-8, so trimming covers more than
  // ASCII blanks.
  const Case cases[] = {
      {"node", "node"},         {" bash\t", "bash"},    {"/usr/bin/zsh", "zsh"}, {"C:\\Apps\\Cursor.exe", "Cursor.exe"},
      {"none", "none"},         {"", "none"},           {"  ", "none"},          {"C:", "none"},
      {"a:b", "none"},          {"/usr/bin/", "none"},  {"\xE3\x80\x80pwsh", "pwsh"},
  };
  for (const auto& c : cases) EXPECT_EQ(caller_line_name(c.parent), c.shown) << c.parent;
}

}  // namespace
}  // namespace tamboa::hook_mode
