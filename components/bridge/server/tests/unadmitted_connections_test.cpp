/*
 * Exercises a desk with two places, whose closers record their names in closed so that the order
 * of evictions can be read off. Tickets stay in named locals because a dropped ticket gives its
 * place back at once.
 */
#include "bridge/server/unadmitted_connections.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tamboa::server {
namespace {

class Desk : public ::testing::Test {
 protected:
  UnadmittedConnections::Ticket enter(const std::string& name) {
    return desk->enter([this, name] { closed.push_back(name); });
  }
  std::shared_ptr<UnadmittedConnections> desk = std::make_shared<UnadmittedConnections>(2);
  std::vector<std::string> closed;
};

TEST_F(Desk, PastTheCapTheOldestIsClosed) {
  auto a = enter("a");
  auto b = enter("b");
  EXPECT_TRUE(closed.empty());
  auto c = enter("c");
  EXPECT_EQ(closed, std::vector<std::string>{"a"});
  EXPECT_EQ(desk->size(), 2u);
}

TEST_F(Desk, AConnectionThatLeftIsNeverClosed) {
  auto a = enter("a");
  auto b = enter("b");
  a.leave();
  auto c = enter("c");
  EXPECT_TRUE(closed.empty()) << "b and c fit";
  {
    auto d = enter("d");
    EXPECT_EQ(closed, std::vector<std::string>{"b"});
  }  // d gives its place back as it goes
  // b was evicted when d entered and d has left since, so c alone remains, although b's ticket
  // still exists.
  EXPECT_EQ(desk->size(), 1u);
  a.leave();  // twice does nothing
  EXPECT_EQ(desk->size(), 1u);
}

TEST_F(Desk, RunningOutOfDescriptorsClosesTheOldest) {
  auto a = enter("a");
  auto b = enter("b");
  EXPECT_TRUE(desk->close_oldest());
  EXPECT_TRUE(desk->close_oldest());
  EXPECT_FALSE(desk->close_oldest()) << "nobody left";
  EXPECT_EQ(closed, (std::vector<std::string>{"a", "b"}));
}

// The ticket refers to the desk weakly: with the desk gone, dropping the ticket finds nothing to
// leave, and no closer runs.
TEST_F(Desk, ATicketOutlivingItsDeskIsHarmless) {
  std::optional<UnadmittedConnections::Ticket> kept;
  kept.emplace(enter("a"));
  desk.reset();
  kept.reset();
  EXPECT_TRUE(closed.empty());
}

}  // namespace
}  // namespace tamboa::server
