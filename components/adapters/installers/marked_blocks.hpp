#pragma once
// The program's block between "# tam-boa-begin" and "# tam-boa-end" inside
// an agent's own TOML or YAML file: Kimi Code and Mistral Vibe ([[hooks]]
// tables), Grok's config.toml ([[hooks.<event>]] tables) and Hermes
// (entries under the top-level hooks key). Everything outside the block is
// the user's and stays as it is; every write cuts the old block out first,
// so writing twice gives the text of writing once.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "adapters/installers/answer.hpp"

namespace tamboa::profile {

inline constexpr std::string_view block_begin = "# tam-boa-begin";
inline constexpr std::string_view block_end = "# tam-boa-end";

struct EventTimeout {
  std::string_view event;
  int timeout;  // seconds
};

// Grok's events in writing order, the same for the block in config.toml
// and for hooks/tam-boa.json.
std::span<const EventTimeout> grok_hook_events();

// The text with every marked block cut out (a begin marker without an end
// takes the rest of the text).
std::string strip_marked_block(std::string_view text);

// How the file around a block is read: a marker line counts only where
// the file's own syntax makes it a line of its own, not inside a TOML or
// YAML multi-line string or value.
enum class BlockSyntax { toml, yaml, lines };

// By the file's name: .toml, .yaml or .yml, anything else plain lines.
BlockSyntax block_syntax_of(const std::filesystem::path& file);

// strip_marked_block, refused when a marker line stands inside a value of
// the user's: cutting there would cut the user's text and break the file.
// In plain lines (scripts) a begin marker without an end is refused too.
installers::Answer<std::string> strip_own_block(std::string_view text, BlockSyntax syntax);

// The command as the inside of a double-quoted TOML basic string or YAML
// double-quoted scalar; refused when it holds a control character, a
// Unicode line separator or broken UTF-8, which no quoting makes safe to
// hand to an agent as a command.
installers::Answer<std::string> quoted_block_command(std::string_view command);

// The whole new file text, or why the file is left as it is: a command that
// cannot be quoted, or a file whose own definition of hooks the block could
// not join without breaking the file.
installers::Answer<std::string> kimi_block(std::string_view existing, std::string_view command);
installers::Answer<std::string> mistral_block(std::string_view existing, std::string_view command);
installers::Answer<std::string> grok_block(std::string_view existing, std::string_view command);
installers::Answer<std::string> hermes_block(std::string_view existing, std::string_view command);

}  // namespace tamboa::profile
