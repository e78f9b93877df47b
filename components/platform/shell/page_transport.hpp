#pragma once
// The script texts that carry replies and events into a page, and the test
// that a page address belongs to the program's own origin. JSON arrives in
// the page as a quoted string that the page parses, so no text a command
// returns can ever run as script.
#include "platform/shell/window_shell.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tamboa::shell {

// `text` as a JavaScript string literal in single quotes; every character
// that could end the literal or the script is escaped. JSON's own double
// quotes go as they are, so a list's text reaches the page's parser with
// hardly an escape to undo.
std::string script_string(std::string_view text);
// The same, appended to `out`.
void append_script_string(std::string& out, std::string_view text);

// window.__tamboa.resolve(id, ok, <value>) with the value parsed in the page.
std::string reply_script(std::uint64_t id, bool ok, std::string_view value_json);

// window.__tamboa.emit(<event>, <payload>) likewise.
std::string event_script(std::string_view event, std::string_view payload_json);

// The start-of-document script: window.__tamboa with the window's label.
// The page's shell module adds resolve and emit to it.
std::string bridge_start_script(std::string_view label);

// True when `url` is on "<scheme>://<host>/" (or is exactly the origin).
bool is_own_page(const PageOrigin& origin, std::string_view url);

// True for an http or https address.
bool is_web_address(std::string_view url);

}  // namespace tamboa::shell
