#pragma once
// The agent names an always-allowed rule may carry. This belongs with the
// agent connection commands; it sits here until they are part of the
// program, and moves there unchanged.
#include <optional>
#include <string_view>

namespace tamboa::connect {

// The canonical key for an agent key or alias, none for anything else. The
// text is trimmed of white space and its ASCII letters are lower-cased.
std::optional<std::string_view> agent_row(std::string_view agent);

}  // namespace tamboa::connect
