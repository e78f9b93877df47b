#pragma once
// The two process-wide label lists that keep a window from flashing before
// its page has loaded: the windows asked to show, and the windows whose page
// is ready. Labels compare byte for byte; adding a present label changes
// nothing, removing one removes every equal entry. Any thread.
#include <string>
#include <string_view>

namespace tamboa::windows {

void set_show_pending(std::string_view label, bool wanted);
bool is_show_pending(std::string_view label);
void mark_page_ready(std::string_view label);
void unmark_page_ready(std::string_view label);
bool is_page_ready(std::string_view label);

}  // namespace tamboa::windows
