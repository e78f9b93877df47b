#include "account/http/test_form.hpp"

namespace tamboa::account::http {

// Kept alone in this file: a test binary's own definition replaces it only
// while nothing else here is needed from the library.
std::optional<std::string_view> plain_http_test_form() { return std::nullopt; }

}  // namespace tamboa::account::http
