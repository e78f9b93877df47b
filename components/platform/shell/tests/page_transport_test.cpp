/*
 * Checks the text that crosses between program and page: string literals for generated scripts,
 * the reply and event calls built from them, and the tests that sort addresses into own pages and
 * web links. The functions take text and return text or a yes or no, so tables of input and
 * expected result suffice.
 */
#include "platform/shell/page_transport.hpp"

#include <gtest/gtest.h>

namespace tamboa::shell {
namespace {

TEST(PageTransport, ScriptStringsCannotEndTheLiteralOrTheScript) {
  struct Case {
    std::string text;
    std::string literal;
  };
  // Writing < as \x3c keeps both </script> and <!-- out of the script. The NUL case gives its
  // length of 6, as a plain C string would end at "nul". The last case ends in a cut-off UTF-8
  // sequence, which passes unchanged.
  const Case cases[] = {
      {"plain", "'plain'"},
      {"{\"a\":\"b\"}", "'{\"a\":\"b\"}'"},
      {"it's", "'it\\'s'"},
      {"back\\slash", "'back\\\\slash'"},
      {"line\nbreak\r\t", "'line\\nbreak\\r\\t'"},
      {"</script><!--", "'\\x3c/script>\\x3c!--'"},
      {std::string("nul\0x\x7f", 6), "'nul\\x00x\\x7f'"},
      {"sep\xe2\x80\xa8par\xe2\x80\xa9", "'sep\\u2028par\\u2029'"},
      {"caf\xc3\xa9 \xe2\x82\xac \xe2\x80", "'caf\xc3\xa9 \xe2\x82\xac \xe2\x80'"},
  };
  for (const Case& c : cases) EXPECT_EQ(script_string(c.text), c.literal) << c.text;
}

TEST(PageTransport, RepliesAndEventsParseTheirJsonInThePage) {
  // The && chain makes the script do nothing in a page that lacks window.__tamboa or its function.
  EXPECT_EQ(reply_script(7, true, "\"alert\""),
            "window.__tamboa&&window.__tamboa.resolve&&window.__tamboa.resolve(7,true,JSON.parse('\"alert\"'));");
  EXPECT_EQ(event_script("lang", "{\"code\":\"de\"}"),
            "window.__tamboa&&window.__tamboa.emit&&window.__tamboa.emit('lang',JSON.parse("
            "'{\"code\":\"de\"}'));");
}

TEST(PageTransport, OwnPagesAreThoseOnTheOriginOnly) {
  const PageOrigin origin;
  struct Case {
    const char* url;
    bool own;
  };
  const Case cases[] = {
      {"tamboa://app/", true},          {"tamboa://app/settings", true}, {"tamboa://app", true},
      {"tamboa://apps/", false},        {"tamboa://app.evil/", false},   {"tamboa://ap/", false},
      {"http://tamboa://app/", false},  {"https://example.com/", false}, {"about:blank", false},
      {"", false},                      {"TAMBOA://app/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_own_page(origin, c.url), c.own) << c.url;
}

TEST(PageTransport, WebAddressesAreHttpAndHttpsOnly) {
  EXPECT_TRUE(is_web_address("https://example.com"));
  // Unlike the origin check, this one ignores the scheme's case.
  EXPECT_TRUE(is_web_address("HTTP://example.com"));
  EXPECT_FALSE(is_web_address("file:///etc/passwd"));
  EXPECT_FALSE(is_web_address("javascript:alert(1)"));
  EXPECT_FALSE(is_web_address("httpx://a"));
}

}  // namespace
}  // namespace tamboa::shell
