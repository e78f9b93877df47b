#pragma once
// The client's own failure texts, the same in every language. Socket and
// TLS errors while writing and reading use the system's description instead.
#include <array>
#include <string>
#include <string_view>

namespace tamboa::account::http {

enum class Failure {
  https_only,      // the base is not one this build may talk to
  not_reached,     // resolving, connecting, the TLS handshake or the deadline
  long_header,     // the reply head, or a chunk line, is too long
  short_reply,     // the reply ended early, or a chunk size is unreadable
  v1_only,         // post_v1 with a path outside /v1/
  unsafe_request,  // a method, path or token that would break the request head
  long_reply,      // the reply body is larger than the client takes
};

struct FailureRow {
  Failure failure;
  std::string_view text;
};

inline constexpr std::array<FailureRow, 7> FAILURES = {{
    {Failure::https_only, "This build talks to its server over HTTPS only."},
    {Failure::not_reached, "The server could not be reached."},
    {Failure::long_header, "The server sent a reply head that is too long."},
    {Failure::short_reply, "The server's reply ended too early."},
    {Failure::v1_only, "This client only calls /v1."},
    {Failure::unsafe_request, "The request holds a character that cannot be sent."},
    {Failure::long_reply, "The server sent a reply that is too long."},
}};

constexpr bool failures_in_order() {
  for (std::size_t i = 0; i < FAILURES.size(); ++i) {
    if (static_cast<std::size_t>(FAILURES[i].failure) != i) return false;
  }
  return true;
}
static_assert(failures_in_order(), "FAILURES rows follow the enum");

inline std::string failure_text(Failure f) { return std::string(FAILURES[static_cast<std::size_t>(f)].text); }

}  // namespace tamboa::account::http
