#pragma once
// The version both programs report: in crash lines, in started-version and
// in the window shell's configuration.
#include <cstdint>
#include <string_view>

namespace tamboa::app {

inline constexpr std::string_view program_version = TAMBOA_PROGRAM_VERSION;
inline constexpr std::uint64_t program_version_major = TAMBOA_PROGRAM_VERSION_MAJOR;
inline constexpr std::uint64_t program_version_minor = TAMBOA_PROGRAM_VERSION_MINOR;
inline constexpr std::uint64_t program_version_patch = TAMBOA_PROGRAM_VERSION_PATCH;

}  // namespace tamboa::app
