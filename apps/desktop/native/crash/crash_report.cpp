/*
 * Builds the crash line by plain appending, so equal input gives an equal line. The location is
 * cut down to a bare name, and the message comes last because its words may hold spaces: a reader
 * can take everything after "msg=" as text.
 */
#include "desktop/native/crash/crash_report.hpp"

#include "bridge/diag/log_text.hpp"
#include "desktop/native/version/program_version.hpp"
#include "platform/text.hpp"

namespace tamboa::app {
namespace {

bool kept(char c) {
  return text::is_ascii_alnum(c) || c == '_';
}

}  // namespace

std::string crash_location_name(std::string_view path) {
  if (const auto cut = path.find_last_of("/\\"); cut != std::string_view::npos) path.remove_prefix(cut + 1);
  // Only the last dot starts the extension: "two.dots.cpp" becomes "two.dots" here and "twodots"
  // after the filter below.
  if (const auto dot = path.find_last_of('.'); dot != std::string_view::npos) path = path.substr(0, dot);
  std::string name;
  for (char c : path) {
    if (kept(c)) name += c;
  }
  return name.empty() ? "mod" : name;
}

std::string crash_report(std::string_view file, std::uint32_t line, std::string_view message, bool unclean) {
  std::string report = "version=";
  report += program_version;
  report += " os=linux loc=";
  report += crash_location_name(file);
  report += ':';
  report += std::to_string(line);
  report += unclean ? " unclean=1 msg=" : " unclean=0 msg=";
  report += diag::collapse_whitespace(message);
  return report;
}

}  // namespace tamboa::app
