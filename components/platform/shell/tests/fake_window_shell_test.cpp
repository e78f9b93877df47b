/*
 * Checks that the recording fake keeps the window shell's contract on visibility, labels, closing
 * and page origin. A test builds its own shell, creates windows from record(), and where needed
 * registers a handler before it plays the user or the page through user_closes and page_posts.
 * Their results, the log and the captured messages show what happened.
 */
#include "platform/shell/fake/fake_window_shell.hpp"

#include <gtest/gtest.h>

namespace tamboa::shell {
namespace {

WindowRecord record(std::string label, std::string url = "tamboa://app/") {
  WindowRecord r;
  r.label = std::move(label);
  r.width = 300;
  r.height = 200;
  r.url = std::move(url);
  return r;
}

TEST(FakeWindowShell, WindowsStartHiddenAndLabelsAreUnique) {
  FakeWindowShell shell;
  // create_window answers with an error text, so an empty optional means success and the second
  // call is the refused one.
  EXPECT_FALSE(shell.create_window(record("card")));
  EXPECT_TRUE(shell.create_window(record("card")));
  EXPECT_EQ(shell.is_visible("card"), false);
  EXPECT_EQ(shell.is_visible("nothing"), std::nullopt);
  shell.show("nothing");  // no window: nothing happens
  shell.present("card");
  EXPECT_EQ(shell.is_visible("card"), true);
  // Neither the refused duplicate nor the show of an unknown label leaves an entry.
  EXPECT_EQ(shell.log(), (std::vector<std::string>{"create card", "load card tamboa://app/", "present card"}));
}

TEST(FakeWindowShell, ACloseTheHandlerPreventsLeavesTheWindow) {
  FakeWindowShell shell;
  shell.create_window(record("settings"));
  shell.create_window(record("card"));
  shell.on_window_event([](const WindowEvent& e) {
    // True prevents the close, so "settings" stays while "card" goes.
    return e.kind == WindowEventKind::close_requested && e.label == "settings";
  });
  EXPECT_TRUE(shell.user_closes("settings"));
  EXPECT_TRUE(shell.exists("settings"));
  EXPECT_FALSE(shell.user_closes("card"));
  EXPECT_FALSE(shell.exists("card"));
}

TEST(FakeWindowShell, MessagesFromOtherOriginsAreDropped) {
  FakeWindowShell shell;
  shell.create_window(record("own", "tamboa://app/connect"));
  shell.create_window(record("other", "http://127.0.0.1:9/"));
  std::vector<std::string> got;
  shell.on_page_message([&](const PageMessage& m) { got.push_back(m.label + ":" + m.text); });
  EXPECT_TRUE(shell.page_posts("own", "{}"));
  EXPECT_FALSE(shell.page_posts("other", "{}"));
  EXPECT_EQ(got, std::vector<std::string>{"own:{}"});
}

}  // namespace
}  // namespace tamboa::shell
