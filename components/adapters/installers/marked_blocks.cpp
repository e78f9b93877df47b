/*
 * Builds the new text of an agent's TOML or YAML file with the marked hook block in it, or returns
 * the reason for leaving the file as it is. The four block builders share one order:
 * strip_own_block cuts the old block, a fit check looks at what is left, then one entry per table
 * row is quoted and appended. The cut has to come first, because the fit check would otherwise
 * take the program's earlier entries for the user's. Refusals travel back as message text, so a
 * caller gets a whole file or none of it. Nothing here reads or writes files, and the only shared
 * state is constant tables.
 */
#include "adapters/installers/marked_blocks.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "adapters/installers/command_words.hpp"
#include "adapters/installers/toml_outline.hpp"
#include "adapters/installers/yaml_outline.hpp"
#include "platform/text.hpp"

namespace tamboa::profile {
namespace {

using installers::Answer;
using installers::Failure;

// kimi_block writes one [[hooks]] table per row in this order. The event name goes into the table
// and, through command_with_event, into the command as well.
constexpr std::array<EventTimeout, 11> kimi_events = {{
    {"PreToolUse", 30}, {"PermissionRequest", 5}, {"PostToolUse", 5}, {"PostToolUseFailure", 5},
    {"UserPromptSubmit", 5}, {"Stop", 5}, {"StopFailure", 5}, {"Interrupt", 5},
    {"SessionStart", 5}, {"SessionEnd", 5}, {"Notification", 5},
}};

// One [[hooks]] table for mistral_block: the type is both written out and passed to
// command_with_event, while the name only labels the entry.
struct MistralRow {
  std::string_view name;
  std::string_view type;
  int timeout;
};
constexpr std::array<MistralRow, 3> mistral_entries = {{
    {"tam-boa-pre_tool", "pre_tool", 30},
    {"tam-boa-post_tool", "post_tool", 5},
    {"tam-boa-post_agent", "post_agent", 5},
}};

// Used twice in this code: grok_block writes these rows, and toml_hook_tables_fit refuses user
// definitions that clash with them. A row added here therefore also widens what is refused.
constexpr std::array<EventTimeout, 14> grok_events = {{
    {"SessionStart", 5}, {"UserPromptSubmit", 5}, {"PreToolUse", 30}, {"PostToolUse", 5},
    {"PostToolUseFailure", 5}, {"PermissionDenied", 5}, {"StopFailure", 5}, {"Notification", 5},
    {"SubagentStart", 5}, {"SubagentStop", 5}, {"PreCompact", 5}, {"PostCompact", 5},
    {"Stop", 5}, {"SessionEnd", 5},
}};

// hermes_place refuses a file whose hooks mapping already has one of these names as an entry,
// since a YAML mapping may not hold the same key twice.
constexpr std::array<EventTimeout, 7> hermes_events = {{
    {"pre_llm_call", 5}, {"pre_tool_call", 30}, {"post_tool_call", 5}, {"pre_approval_request", 5},
    {"post_approval_response", 5}, {"on_session_end", 5}, {"on_session_finalize", 5},
}};

constexpr std::string_view unquotable = "the hook command holds a control character, so the file was left untouched";
constexpr std::string_view toml_hooks_taken =
    "the file already defines hooks in a form the Tam Boa block cannot join, so it was left untouched";
constexpr std::string_view toml_unfinished = "the file ends inside an unfinished TOML value, so it was left untouched";
constexpr std::string_view yaml_hooks_taken =
    "the hooks key already holds a value the Tam Boa block cannot join, so the file was left untouched";
constexpr std::string_view yaml_not_mapping = "the file is not one YAML mapping, so it was left untouched";
constexpr std::string_view unclosed_block =
    "a Tam Boa begin marker line has no end marker line after it, so the file was left untouched";
constexpr std::string_view marker_in_value =
    "a Tam Boa marker line stands inside a multi-line value of the file, so it was left untouched";

// A tab passes because quoted_block_command can write it as an escape. A line feed or carriage
// return is below 0x20 and is refused, so a command cannot break out of its single line.
bool forbidden_in_block(char32_t c) {
  return (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFFFE ||
         c == 0xFFFF;
}

// Each line keeps its line break, so joining the lines gives the text back byte for byte and
// adding up their sizes gives byte offsets. "a\nb" yields "a\n" and "b"; an empty text yields no
// lines. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, stop - start));
    start = stop;
  }
  return lines;
}

// Drops every trailing line feed and carriage return, so files with CRLF endings compare the same
// as those with LF.
std::string_view without_line_break(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

template <std::size_t N>
bool is_event(const std::array<EventTimeout, N>& events, std::string_view name) {
  return std::any_of(events.begin(), events.end(), [&](const EventTimeout& row) { return row.event == name; });
}

// Whether a [[hooks]] block can follow the user's text.
Failure toml_hooks_array_fits(std::string_view rest) {
  // The outline is taken from the text without the program's block. If it ends inside an open
  // value, an appended block would become part of that value.
  const auto outline = toml_outline(rest);
  if (!outline.complete) return std::string(toml_unfinished);
  bool array_seen = false;
  for (const auto& def : outline.definitions) {
    // A key counts only at the top level, where "hooks = ..." or "hooks.x = ..." fixes the type of
    // hooks. For a table header the first name of its path decides.
    const bool names_hooks = def.kind == TomlDefinition::Kind::key
                                 ? def.table.empty() && def.key.front() == "hooks"
                                 : def.table.front() == "hooks";
    if (!names_hooks) continue;
    // [[hooks]] can be repeated, so the user's own array is no obstacle. A header such as
    // [hooks.x] passes only after a [[hooks]], where it belongs to that array's last element;
    // before one it makes hooks a plain table, which [[hooks]] cannot extend.
    if (def.kind == TomlDefinition::Kind::array_table && def.table.size() == 1) {
      array_seen = true;
    } else if (def.kind == TomlDefinition::Kind::key || !array_seen) {
      return std::string(toml_hooks_taken);
    }
  }
  return std::nullopt;
}

// Whether [[hooks.<event>]] blocks for Grok's events can follow the text.
Failure toml_hook_tables_fit(std::string_view rest) {
  const auto outline = toml_outline(rest);
  if (!outline.complete) return std::string(toml_unfinished);
  // Events the user has already opened as [[hooks.<event>]]. Order matters: a later [hooks.Stop.x]
  // is a subtable of the last Stop element, but without an earlier [[hooks.Stop]] it makes Stop a
  // plain table and is refused.
  std::vector<std::string> arrays;
  for (const auto& def : outline.definitions) {
    if (def.kind == TomlDefinition::Kind::key) {
      if (def.table.empty() && def.key.front() == "hooks") return std::string(toml_hooks_taken);
      // An event assigned as a key under [hooks], such as "Stop = []", is a closed value that a
      // [[hooks.Stop]] header cannot add to. Other keys there do no harm.
      if (def.table.size() == 1 && def.table.front() == "hooks" && is_event(grok_events, def.key.front())) {
        return std::string(toml_hooks_taken);
      }
      continue;
    }
    if (def.table.front() != "hooks") continue;
    if (def.table.size() == 1) {
      // Here hooks has to be a table holding the event arrays, so [[hooks]] is refused while a
      // plain [hooks] passes. This is the reverse of toml_hooks_array_fits.
      if (def.kind == TomlDefinition::Kind::array_table) return std::string(toml_hooks_taken);
      continue;
    }
    const std::string& event = def.table[1];
    if (!is_event(grok_events, event)) continue;
    if (def.kind == TomlDefinition::Kind::array_table && def.table.size() == 2) {
      arrays.push_back(event);
    } else if (std::find(arrays.begin(), arrays.end(), event) == arrays.end()) {
      return std::string(toml_hooks_taken);
    }
  }
  return std::nullopt;
}

// The value must already have been escaped, or be one of the plain names from the tables above;
// nothing is escaped here.
std::string quoted_line(std::string_view key, std::string_view quoted) {
  return std::string(key) + " = \"" + std::string(quoted) + "\"\n";
}

// The key of a YAML line that starts a mapping entry at its indentation,
// plain or quoted; none for anything else.
std::optional<std::string> yaml_key(std::string_view line) {
  line = without_line_break(line);
  if (line.empty()) return std::nullopt;
  if (line.front() == '"' || line.front() == '\'') {
    const char quote = line.front();
    std::string key;
    std::size_t i = 1;
    for (; i < line.size(); ++i) {
      if (quote == '"' && line[i] == '\\' && i + 1 < line.size()) {
        key += line[++i];
      } else if (line[i] == quote) {
        // Inside single quotes YAML writes a quote as two, so 'it''s' gives the key it's. A lone
        // one ends the key.
        if (quote == '\'' && i + 1 < line.size() && line[i + 1] == '\'') {
          key += '\'';
          ++i;
        } else {
          break;
        }
      } else {
        key += line[i];
      }
    }
    if (i >= line.size()) return std::nullopt;
    std::size_t after = i + 1;
    while (after < line.size() && (line[after] == ' ' || line[after] == '\t')) ++after;
    if (after < line.size() && line[after] == ':') return key;
    return std::nullopt;
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && i > 0 && (line[i - 1] == ' ' || line[i - 1] == '\t')) return std::nullopt;
    if (line[i] == ':' && (i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t')) {
      std::string_view key = line.substr(0, i);
      while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
      return std::string(key);
    }
  }
  return std::nullopt;
}

// Blank lines and lines holding only a comment say nothing about the structure, so hermes_place
// passes over them at any indentation.
bool yaml_ignorable(std::string_view line) {
  const std::string_view content = without_line_break(line);
  const auto first = content.find_first_not_of(" \t");
  return first == std::string_view::npos || content[first] == '#';
}

// The three characters must stand alone or be followed by a space or tab; "---x" is ordinary
// content.
bool is_document_marker(std::string_view line) {
  const std::string_view content = without_line_break(line);
  return (content.starts_with("---") || content.starts_with("...")) &&
         (content.size() == 3 || content[3] == ' ' || content[3] == '\t');
}

// Content that opens a list, or a flow list or mapping, and so cannot be a block mapping's entry.
bool starts_sequence_or_flow(std::string_view content) {
  return content.starts_with("- ") || content.starts_with("-\t") || content == "-" || content.starts_with('[') ||
         content.starts_with('{');
}

// Where the block goes: after the top-level "hooks:" line (its index), at
// the end (none), or a refusal when the user's hooks value could not take
// the program's entries without a second hooks key, a broken indentation
// or an event key twice.
Answer<std::optional<std::size_t>> hermes_place(const std::vector<std::string_view>& lines) {
  using Place = Answer<std::optional<std::size_t>>;
  std::optional<std::size_t> hooks_line;
  bool content_seen = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Indented lines belong to a value above them, so this first pass looks only at lines starting
    // in column zero.
    if (yaml_ignorable(lines[i]) || lines[i].front() == ' ' || lines[i].front() == '\t') continue;
    if (is_document_marker(lines[i])) {
      // Markers before the first content are passed over. One after it could end the document or
      // start a second, and the place for the block would no longer be certain.
      if (content_seen) return Place(std::unexpect, std::string(yaml_not_mapping));
      continue;
    }
    const std::string_view content = without_line_break(lines[i]);
    if (!content_seen && starts_sequence_or_flow(content)) return Place(std::unexpect, std::string(yaml_not_mapping));
    content_seen = true;
    if (yaml_key(content) != std::optional<std::string>("hooks")) continue;
    // Only the bare "hooks:" takes entries on the lines below it. "hooks: {}", a quoted key, a
    // trailing comment or a second hooks key is refused.
    if (hooks_line || content != "hooks:") return Place(std::unexpect, std::string(yaml_hooks_taken));
    hooks_line = i;
  }
  if (!hooks_line) return Place(std::nullopt);
  // Second pass, over the lines below "hooks:". The block's entries are indented by two spaces and
  // stand in front of the user's, so the user's entries must use exactly two as well; "hooks:"
  // with nothing below it is accepted.
  bool first = true;
  for (std::size_t i = *hooks_line + 1; i < lines.size(); ++i) {
    if (yaml_ignorable(lines[i])) continue;
    const std::string_view content = without_line_break(lines[i]);
    const auto indent = content.find_first_not_of(' ');
    if (content[indent] == '\t') return Place(std::unexpect, std::string(yaml_hooks_taken));
    // Back in column zero the next top-level key begins and the hooks value has ended.
    if (indent == 0) {
      // A sequence at the key's own indentation is the hooks value itself.
      if (first && starts_sequence_or_flow(content)) return Place(std::unexpect, std::string(yaml_hooks_taken));
      break;
    }
    if (first && indent != 2) return Place(std::unexpect, std::string(yaml_hooks_taken));
    first = false;
    if (indent < 2) return Place(std::unexpect, std::string(yaml_hooks_taken));
    // Deeper lines are the inside of the entry above; only lines at two spaces can carry an event
    // key.
    if (indent > 2) continue;
    const std::string_view entry = content.substr(2);
    const auto key = yaml_key(entry);
    if (starts_sequence_or_flow(entry) || !key) return Place(std::unexpect, std::string(yaml_hooks_taken));
    if (is_event(hermes_events, *key)) {
      return Place(std::unexpect, "the hooks key already has an entry " + *key + ", so the file was left untouched");
    }
  }
  return Place(hooks_line);
}

}  // namespace

// The span stays valid for the whole run, as it views a constant with static storage.
std::span<const EventTimeout> grok_hook_events() { return grok_events; }

// An end marker outside a block is kept like any other line. Markers are compared after trimming,
// so the indented ones hermes_block writes are found too.
std::string strip_marked_block(std::string_view text) {
  std::string kept;
  bool inside = false;
  for (const auto line : lines_of(text)) {
    const std::string_view t = text::trim(line);
    if (t == block_begin) {
      inside = true;
    } else if (inside) {
      if (t == block_end) inside = false;
    } else {
      kept.append(line);
    }
  }
  return kept;
}

// The extension is lowered first, so "CONFIG.TOML" is read as TOML. The choice matters: plain
// lines get no check for markers inside values, but do get the one for an unclosed block.
BlockSyntax block_syntax_of(const std::filesystem::path& file) {
  const std::string extension = text::ascii_lower(file.extension().string());
  if (extension == ".toml") return BlockSyntax::toml;
  if (extension == ".yaml" || extension == ".yml") return BlockSyntax::yaml;
  return BlockSyntax::lines;
}

Answer<std::string> strip_own_block(std::string_view text, BlockSyntax syntax) {
  std::vector<std::size_t> value_lines;
  if (syntax == BlockSyntax::toml) value_lines = toml_outline(text).value_lines;
  if (syntax == BlockSyntax::yaml) value_lines = yaml_value_lines(text);
  // Byte offset of the current line's start, the form in which value_lines names the lines that
  // lie inside a value. It must grow by the full line, line break included, or the lookup would
  // miss.
  std::size_t offset = 0;
  bool open = false;
  for (const auto line : lines_of(text)) {
    const std::string_view t = text::trim(line);
    if ((t == block_begin || t == block_end) &&
        std::find(value_lines.begin(), value_lines.end(), offset) != value_lines.end()) {
      return Answer<std::string>(std::unexpect, std::string(marker_in_value));
    }
    if (t == block_begin) open = true;
    if (t == block_end) open = false;
    offset += line.size();
  }
  // Without a syntax to tell a string from a line (a script), a block must
  // close: an open one would take the rest of the user's text.
  if (open && syntax == BlockSyntax::lines) return Answer<std::string>(std::unexpect, std::string(unclosed_block));
  return Answer<std::string>(strip_marked_block(text));
}

Answer<std::string> quoted_block_command(std::string_view command) {
  // Text that valid_utf8 does not give back unchanged is refused rather than repaired, since a
  // repaired command would be a different command.
  if (text::valid_utf8(command) != command) return Answer<std::string>(std::unexpect, std::string(unquotable));
  std::string out;
  for (std::size_t pos = 0; pos < command.size();) {
    const std::size_t start = pos;
    const char32_t c = text::next_char(command, pos);
    if (forbidden_in_block(c)) return Answer<std::string>(std::unexpect, std::string(unquotable));
    // Only backslash, quote and tab need escaping, with escapes that TOML and YAML share: a"b\c
    // becomes a\"b\\c. Other characters are copied with all their bytes.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out.append(command.substr(start, pos - start));
    }
  }
  return Answer<std::string>(std::move(out));
}

Answer<std::string> kimi_block(std::string_view existing, std::string_view command) {
  const auto stripped = strip_own_block(existing, BlockSyntax::toml);
  if (!stripped) return stripped;
  // Trailing space is trimmed and two line feeds are put back below, so the gap before the block
  // does not grow with repeated writes. User text that stood after an old block ends up before the
  // new one.
  std::string rest(trim_end(*stripped));
  if (auto refused = toml_hooks_array_fits(rest)) return Answer<std::string>(std::unexpect, *refused);
  std::string block = std::string(block_begin) + "\n";
  for (const auto& row : kimi_events) {
    // One command that cannot be quoted ends the whole build, so a block with some events left out
    // is never returned.
    auto quoted = quoted_block_command(command_with_event(command, row.event));
    if (!quoted) return quoted;
    block += "[[hooks]]\n";
    block += quoted_line("event", row.event);
    block += quoted_line("command", *quoted);
    block += "timeout = " + std::to_string(row.timeout) + "\n";
  }
  block += std::string(block_end) + "\n";
  if (!rest.empty()) rest += "\n\n";
  return Answer<std::string>(rest + block);
}

Answer<std::string> mistral_block(std::string_view existing, std::string_view command) {
  const auto stripped = strip_own_block(existing, BlockSyntax::toml);
  if (!stripped) return stripped;
  std::string rest(trim_end(*stripped));
  // The check is the same as for kimi_block because both append [[hooks]] tables.
  if (auto refused = toml_hooks_array_fits(rest)) return Answer<std::string>(std::unexpect, *refused);
  std::string block = std::string(block_begin) + "\n";
  for (const auto& row : mistral_entries) {
    auto quoted = quoted_block_command(command_with_event(command, row.type));
    if (!quoted) return quoted;
    block += "[[hooks]]\n";
    block += quoted_line("name", row.name);
    block += quoted_line("type", row.type);
    block += "match = \"\"\n";
    block += quoted_line("command", *quoted);
    block += "timeout = " + std::to_string(row.timeout) + "\n";
    block += "strict = false\n\n";
  }
  block += std::string(block_end) + "\n";
  if (!rest.empty()) rest += "\n\n";
  return Answer<std::string>(rest + block);
}

Answer<std::string> grok_block(std::string_view existing, std::string_view command) {
  auto stripped = strip_own_block(existing, BlockSyntax::toml);
  if (!stripped) return stripped;
  std::string rest = std::move(*stripped);
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
  if (auto refused = toml_hook_tables_fit(rest)) return Answer<std::string>(std::unexpect, *refused);
  // Only a bare program gets the variable through the entry's own env table; for other commands
  // the entry is written without env.
  const std::string env = is_bare_program(command) ? ", env = { TAM_BOA_HOOK = \"grok\" }" : "";
  std::string block = std::string(block_begin) + "\n";
  for (const auto& row : grok_events) {
    auto quoted = quoted_block_command(command_with_event(command, row.event));
    if (!quoted) return quoted;
    block += "[[hooks." + std::string(row.event) + "]]\n";
    // The array may run over several lines, but the inline table inside it is kept on one, as TOML
    // 1.0 demands.
    block += "hooks = [\n";
    block += "  { type = \"command\", command = \"" + *quoted + "\"" + env +
             ", timeout = " + std::to_string(row.timeout) + " },\n";
    block += "]\n";
  }
  block += std::string(block_end) + "\n";
  // The loop above took off the trailing line breaks, so one line feed ends the user's last line
  // and the block starts right below it, without a blank line.
  if (!rest.empty()) rest += "\n";
  return Answer<std::string>(rest + block);
}

Answer<std::string> hermes_block(std::string_view existing, std::string_view command) {
  const auto stripped = strip_own_block(existing, BlockSyntax::yaml);
  if (!stripped) return stripped;
  const std::string& rest = *stripped;
  // These lines are views into the stripped text, which has to stay unchanged until they are
  // joined again below.
  const auto lines = lines_of(rest);
  const auto place = hermes_place(lines);
  if (!place) return Answer<std::string>(std::unexpect, place.error());
  std::string block = "  " + std::string(block_begin) + "\n";
  for (const auto& row : hermes_events) {
    auto quoted = quoted_block_command(command_with_event(command, row.event));
    if (!quoted) return quoted;
    block += "  " + std::string(row.event) + ":\n";
    block += "    - matcher: \"\"\n";
    block += "      command: \"" + *quoted + "\"\n";
    block += "      timeout: " + std::to_string(row.timeout) + "\n";
  }
  block += "  " + std::string(block_end) + "\n";
  // With a place, the block goes directly under "hooks:" and the user's entries follow it. Without
  // one, a new "hooks:" line is added at the end; the next write cuts the block, finds that line
  // and puts the block back under it, giving the same text.
  if (const auto at = *place) {
    std::string out;
    for (std::size_t i = 0; i <= *at; ++i) out.append(lines[i]);
    // "hooks:" may be the file's last line and lack a line break; without this the begin marker
    // would land on the same line.
    if (!out.ends_with('\n')) out += '\n';
    out += block;
    for (std::size_t i = *at + 1; i < lines.size(); ++i) out.append(lines[i]);
    return Answer<std::string>(std::move(out));
  }
  std::string head(trim_end(rest));
  if (!head.empty()) head += "\n\n";
  return Answer<std::string>(head + "hooks:\n" + block);
}

}  // namespace tamboa::profile
