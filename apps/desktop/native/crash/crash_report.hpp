#pragma once
// The one-line crash report both programs write:
// "version=<v> os=linux loc=<name>:<line> unclean=<0|1> msg=<words>".
#include <cstdint>
#include <string>
#include <string_view>

namespace tamboa::app {

// The last component of a source path, without its extension, keeping only
// ASCII letters, digits and '_'; "mod" when nothing is left.
std::string crash_location_name(std::string_view path);

// Pure; never fails. The message goes through the log-safe word filter.
std::string crash_report(std::string_view file, std::uint32_t line, std::string_view message, bool unclean);

}  // namespace tamboa::app
