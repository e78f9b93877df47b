/*
 * Recognises the program's hook in a text by its command, its older request forms, its block
 * marker or its file header, and in a file by reading the text and applying the same tests.
 */
#include "adapters/installers/own_hook_signs.hpp"

#include "adapters/installers/agent_plans.hpp"
#include "adapters/installers/backup_files.hpp"
#include "adapters/installers/hook_match.hpp"
#include "adapters/installers/marked_blocks.hpp"
#include "adapters/installers/script_hooks.hpp"
#include "platform/text.hpp"

namespace tamboa::install {
namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

bool text_has_old_request_form(std::string_view text) {
  return contains(text, "/hook/claude") || (contains(text, "127.0.0.1") && contains(text, "/hook"));
}

bool text_has_own_hook(std::string_view text) {
  return hook_match::is_own_hook_command(text) || text_has_old_request_form(text) ||
         contains(text, profile::block_begin) || profile::carries_file_header(text);
}

bool file_has_own_hook(const std::filesystem::path& path) {
  std::error_code ec;
  // The error code keeps a missing or unreadable path from throwing; it counts as having no hook,
  // like a directory.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  const std::string body = profile::agent_file_text(path);
  if (text_has_own_hook(body)) return true;
  // Only this one file name, in any ASCII case, gets the looser test of its content.
  return text::ascii_lower(path.filename().string()) == "tam-boa.json" && profile::holds_only_own_hooks(body);
}

}  // namespace tamboa::install
