#include "platform/process.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tamboa::platform {
namespace {

TEST(Process, ParentAndImageOfThisProcess) {
  EXPECT_EQ(parent_process(current_process()), static_cast<ProcessId>(::getppid()));
  const auto image = image_path(current_process());
  ASSERT_TRUE(image.has_value());
  EXPECT_NE(image->find("platform_tests"), std::string::npos);
  const auto cmdline = command_line(current_process());
  ASSERT_TRUE(cmdline.has_value());
  EXPECT_NE(cmdline->find("platform_tests"), std::string::npos);
  EXPECT_FALSE(parent_process(-5).has_value());
  EXPECT_TRUE(own_start_unix_ms().has_value());
}

TEST(Process, OwnLoopbackListenerIsRecognised) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const auto port = ntohs(addr.sin_port);
  // Bound but not listening yet: nobody takes connections.
  EXPECT_FALSE(loopback_listener_is_own(port));
  ASSERT_EQ(::listen(fd, 1), 0);
  EXPECT_TRUE(loopback_listener_is_own(port));
  ::close(fd);
  EXPECT_FALSE(loopback_listener_is_own(port));
}

}  // namespace
}  // namespace tamboa::platform
