#pragma once
// The plain-HTTP test base ("http://" and a fixed private address, port
// 80). Only test binaries have one: the library's own definition gives
// none, and a test binary links its own definition in its place. So a
// shipped program can never be switched to plain HTTP, whatever its
// environment says.
#include <optional>
#include <string_view>

namespace tamboa::account::http {

std::optional<std::string_view> plain_http_test_form();

}  // namespace tamboa::account::http
