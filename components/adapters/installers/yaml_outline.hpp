#pragma once
// Just enough of YAML to tell a comment line from a line of a value: block
// scalars (| and >), quoted scalars and flow collections that go on over
// several lines. The Hermes block uses it so that a marker line inside the
// user's multi-line text is never taken for the program's block.
#include <cstddef>
#include <string_view>
#include <vector>

namespace tamboa::profile {

// Byte offsets of the lines that begin inside a multi-line value. A block
// scalar is taken to hold every following line indented deeper than the
// line that opened it, which may count a few lines too many, never too few.
std::vector<std::size_t> yaml_value_lines(std::string_view text);

}  // namespace tamboa::profile
