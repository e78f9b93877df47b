/*
 * Builds the text of an autostart entry and puts it into the user's autostart folder, or removes
 * it from there. apply_start_at_login settles the folder first; to turn on, it then finds the
 * program's path, has desktop_entry quote it through exec_argument, and hands the finished text to
 * platform::replace_file. A step that gives nothing ends the call with an error text before any
 * file is written.
 */
#include "desktop/native/settings/start_at_login.hpp"

#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/i18n/user_error_text.hpp"
#include "platform/replace_file.hpp"
#include "platform/text.hpp"

#include <unistd.h>

#include <cstdlib>

namespace tamboa::settings {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> running_program() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty() || !self.is_absolute()) return std::nullopt;
  return self;
}

// A relative or empty value counts as unset, so a relative XDG_CONFIG_HOME falls through to HOME.
std::optional<fs::path> absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value != '/') return std::nullopt;
  return fs::path(value);
}

}  // namespace

std::optional<fs::path> autostart_folder(const StartAtLoginOptions& options) {
  if (options.autostart_folder) return options.autostart_folder;
  if (auto base = absolute_variable("XDG_CONFIG_HOME")) return *base / "autostart";
  if (auto home = absolute_variable("HOME")) return *home / ".config" / "autostart";
  return std::nullopt;
}

// The path /opt/a$b has two backslashes before the $ in the entry, and one backslash in the path
// becomes four. Reading by character keeps letters outside ASCII whole.
std::optional<std::string> exec_argument(std::string_view program) {
  if (text::valid_utf8(program) != program) return std::nullopt;
  std::string quoted = "\"";
  std::size_t pos = 0;
  while (pos < program.size()) {
    const char32_t c = text::next_char(program, pos);
    // A line feed would end the Exec line and let the rest of the path be read as another key.
    if (text::is_control(c)) return std::nullopt;
    switch (c) {
      // Inside the quotes: a backslash before each of these, and that
      // backslash (and a backslash of the path) doubled again because the
      // value is a string of the entry.
      case U'"': quoted += "\\\\\""; break;
      case U'`': quoted += "\\\\`"; break;
      case U'$': quoted += "\\\\$"; break;
      case U'\\': quoted += "\\\\\\\\"; break;
      // A field code's sign.
      case U'%': quoted += "%%"; break;
      default: text::append_utf8(quoted, c);
    }
  }
  quoted += '"';
  return quoted;
}

std::optional<std::string> desktop_entry(std::string_view program) {
  auto exec = exec_argument(program);
  if (!exec) return std::nullopt;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tam Boa\n"
         "Comment=A desktop companion for AI coding agents\n"
         "Exec=" + *exec + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> apply_start_at_login(bool on, const StartAtLoginOptions& options) {
  const auto folder = autostart_folder(options);
  if (!on) {
    if (folder) {
      std::error_code ec;
      fs::remove(*folder / autostart_entry_name, ec);
    }
    // None means success here, also when no folder was found or the removal failed.
    return std::nullopt;
  }
  const auto program = options.program_path ? options.program_path() : running_program();
  if (!program) return i18n::user_error_text("The program's own path could not be found.");
  const auto entry = desktop_entry(program->string());
  if (!folder || !entry) return i18n::tr("err.startup");
  const std::error_code written = platform::replace_file((*folder / autostart_entry_name).string(), *entry);
  if (written) return i18n::tr("err.startup");
  return std::nullopt;
}

}  // namespace tamboa::settings
