/*
 * Builds the shell command that writes the probe file, checks whether the file is there and
 * whether it holds the expected text, and turns paths into a form that can be compared. The
 * command is only returned as text here; running it is up to the caller.
 */
#include "desktop/native/selftest/probe.hpp"

#include <sys/stat.h>

#include "platform/posix_io.hpp"
#include "platform/text.hpp"

namespace tamboa::selftest {

platform::Result<std::string> probe_command(const std::filesystem::path& folder) {
  const std::string path = (folder / probe_file).string();
  std::string quoted;
  for (std::size_t pos = 0; pos < path.size();) {
    const std::size_t at = pos;
    const char32_t c = text::next_char(path, pos);
    if (text::is_control(c)) return platform::Result<std::string>(std::unexpect, "The test folder's path holds a control character.");
    if (c == U'\'') {
      // Closes the quoted word, adds an escaped quote and opens the word again: it's becomes
      // it'\''s.
      quoted += "'\\''";
    } else {
      quoted.append(path, at, pos - at);
    }
  }
  return platform::Result<std::string>("printf '" + std::string(probe_text) + "\\n' > '" + quoted + "'");
}

bool probe_exists(const std::filesystem::path& folder) {
  struct stat st {};
  // lstat looks at the name itself, so a dangling link also counts as existing.
  return ::lstat((folder / probe_file).c_str(), &st) == 0;
}

bool read_probe(const std::filesystem::path& folder) {
  // The temporary folder is shared: only a regular file of our own counts,
  // and a link planted under the name is not followed.
  const auto read = platform::read_regular_file((folder / probe_file).string(),
                                                {.limit = 1u << 20, .follow_link = false, .own_user_only = true});
  if (read.error != 0) return false;
  const std::string decoded = text::valid_utf8(read.bytes);
  return text::ascii_lower(text::trim(decoded)) == probe_text;
}

std::string folder_key(std::string_view path) {
  std::string key;
  key.reserve(path.size());
  for (const char c : path) key += c == '/' ? '\\' : text::ascii_lower(c);
  constexpr std::string_view private_prefix = "\\private\\";
  // Lets "/private/tmp/x" and "/tmp/x" give the same key, "\tmp\x".
  if (key.size() > 8 && key.starts_with(private_prefix)) key.replace(0, private_prefix.size(), "\\");
  return key;
}

}  // namespace tamboa::selftest
