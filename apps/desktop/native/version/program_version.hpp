#pragma once
// The version both programs report: in crash lines and in started-version.
#include <string_view>

namespace tamboa::app {

inline constexpr std::string_view program_version = TAMBOA_PROGRAM_VERSION;

}  // namespace tamboa::app
