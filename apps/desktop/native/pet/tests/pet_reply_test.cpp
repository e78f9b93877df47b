// Reading the account's replies: the size limit and the error codes.
#include "desktop/native/pet/pet_reply.hpp"

#include <gtest/gtest.h>

namespace tamboa::pet {
namespace {

// An object of exactly `size` bytes.
std::string object_of(std::size_t size) {
  // The head takes 8 bytes and the tail 2, so 65536 needs 65526 filler bytes. A size below 10
  // would wrap around in the unsigned subtraction.
  const std::string head = "{\"pad\":\"", tail = "\"}";
  return head + std::string(size - head.size() - tail.size(), 'p') + tail;
}

TEST(PetReply, ReplyObjectLimitAndShape) {
  // The limit of 65536 bytes is inclusive; the next byte, tried below, is refused.
  EXPECT_TRUE(read_reply_object(object_of(65536)));
  // White space after the object is accepted, whereas the "{} x" below fails because other text
  // follows.
  EXPECT_TRUE(read_reply_object("{\"pet\":{}} \n"));
  const std::string unusable = "The account sent an unexpected reply.";
  for (const std::string& body : {object_of(65537), std::string("[1]"), std::string("\"x\""), std::string("{} x"),
                                  std::string(""), std::string("{")}) {
    const auto got = read_reply_object(body);
    // The message shows the length, not the body, since one body is over 64 KiB.
    ASSERT_FALSE(got) << body.size();
    EXPECT_EQ(got.error(), unusable) << body.size();
  }
}

TEST(PetReply, ErrorCodeTable) {
  // The fallback for whatever is not a known code: another code, other letter case, a code that is
  // a number, no code key, an array, an empty body or HTML.
  const std::string offline = "Saved on this computer. It will sync when the account can be reached.";
  const std::pair<const char*, std::string> rows[] = {
      {R"({"code":"bad_name"})", "The name must be 16 characters or fewer."},
      {R"({"code":"bad_species"})", "That pet is not on the list."},
      {R"({"code":"not_found"})", "That one is not unlocked yet."},
      {R"({"code":"rate_limited","retryAfter":3})", "Too many pet updates. Try again in a moment."},
      {R"({"code":"pet_not_chosen"})", "Pick a pet first."},
      {R"({"code":"server_error"})", offline},
      {R"({"code":"Rate_limited"})", offline},
      {R"({"code":429})", offline},
      {R"({"message":"rate_limited"})", offline},
      {R"(["rate_limited"])", offline},
      {"", offline},
      {"<html>busy</html>", offline},
  };
  for (const auto& [body, text] : rows) EXPECT_EQ(error_to_text(body), text) << body;
}

}  // namespace
}  // namespace tamboa::pet
