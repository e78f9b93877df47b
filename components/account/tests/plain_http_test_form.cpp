// The test binary's plain-HTTP base, in place of the library's none. The
// switch is set in this binary's own compile definitions only.
#include "account/http/test_form.hpp"

#if defined(TAMBOA_ACCOUNT_PLAIN_HTTP_FOR_TESTS)
namespace tamboa::account::http {

std::optional<std::string_view> plain_http_test_form() { return "http://10.255.255.1"; }

}  // namespace tamboa::account::http
#endif
