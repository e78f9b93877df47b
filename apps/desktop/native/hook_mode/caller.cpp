/*
 * Walks up the process tree from the hook run and turns what it finds into a Caller record.
 * identify_caller collects image names nearest first, then reads the command line of the direct
 * parent only. That line takes two roads: logged_cmdline shortens it and hides home folders for
 * the log, while cursor_payload_file searches the full form for a payload path. System access goes
 * through ProcessView, so the walk can run on made-up processes.
 */
#include "desktop/native/hook_mode/caller.hpp"

#include "adapters/live/bounded_file.hpp"
#include "platform/text.hpp"
#include "desktop/native/hook_mode/environment.hpp"

#include <algorithm>
#include <cstdlib>

namespace tamboa::hook_mode {
namespace {

std::string replace_all(std::string_view s, char from, char to) {
  std::string out(s);
  for (auto& c : out) {
    if (c == from) c = to;
  }
  return out;
}

// Text lengths are bounded in UTF-16 units, as the process queries count them.
std::size_t utf16_units(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size();) n += text::next_char(s, pos) >= 0x10000 ? 2 : 1;
  return n;
}

// Room for an image path, its terminating unit included.
constexpr std::size_t image_path_room = 520;
// A command line of more units than this is not read at all.
constexpr std::size_t cmdline_max_units = 4000;

}  // namespace

// Both separators count, whatever the platform. A path that ends in one gives an empty name, which
// ends the walk in identify_caller.
std::string image_file_name(std::string_view path) {
  const auto cut = path.find_last_of("\\/");
  if (cut != std::string_view::npos) path.remove_prefix(cut + 1);
  return std::string(text::trim(path));
}

// Compares decoded characters but copies the original bytes, so multi-byte text passes through
// untouched. Each match becomes one space; neighbouring matches are not merged.
std::string flatten_field(std::string_view s, char32_t a, char32_t b, char32_t c) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    const char32_t ch = text::next_char(s, pos);
    if (ch == a || ch == b || ch == c) {
      out += ' ';
    } else {
      out.append(s.substr(start, pos - start));
    }
  }
  return out;
}

std::string tilde_home(std::string_view s, std::string_view home) {
  // An empty needle would match at the same place for ever, since `from` would never move on.
  if (home.empty()) return std::string(s);
  // Lowering only ASCII letters keeps byte positions equal, so offsets found in `hay` are valid in
  // `s`, and the text around a match keeps its case.
  const std::string hay = text::ascii_lower(s);
  const std::string needle = text::ascii_lower(home);
  std::string out;
  std::size_t from = 0;
  while (true) {
    const auto at = hay.find(needle, from);
    if (at == std::string::npos) break;
    out.append(s.substr(from, at - from));
    out += '~';
    from = at + needle.size();
  }
  out.append(s.substr(from));
  return out;
}

std::vector<std::string> home_candidates() {
  std::vector<std::string> out;
  for (const char* name : {"USERPROFILE", "HOME"}) {
    auto v = env_text(name);
    if (!v) continue;
    std::string h(text::trim(*v));
    while (!h.empty() && (h.back() == '/' || h.back() == '\\')) h.pop_back();
    // Short leftovers would put a tilde in far too many places: "/" is empty by now and "C:\" has
    // become "C:".
    if (h.size() >= 3) out.push_back(std::move(h));
  }
  return out;
}

// Home folders are replaced before the clip to 200 characters; the other way round, a home path
// cut at the edge would no longer match and would stay readable. Each home is also tried with
// forward slashes, so C:\Users\me covers C:/Users/me.
std::string logged_cmdline(std::string_view full, const std::vector<std::string>& homes) {
  if (full == "none") return "none";
  std::string s(full);
  for (const auto& home : homes) {
    s = tilde_home(s, home);
    const std::string slashed = replace_all(home, '\\', '/');
    if (slashed != home) s = tilde_home(s, slashed);
  }
  std::string clipped(text::clip_chars(s, 200));
  if (text::is_blank(clipped)) return "none";
  return clipped;
}

bool payload_file_qualifies(std::string_view path, std::string_view temp_dir) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    // Only a whole segment counts: "a/../b" is refused, "a..b" is not. Both separators split here,
    // although the folder is cut at '/' alone further down.
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  const auto cut = path.find_last_of('/');
  if (cut == std::string_view::npos) return false;
  const std::string_view name = path.substr(cut + 1);
  if (text::valid_utf8(name) != name) return false;
  const std::string lower = text::ascii_lower(name);
  // The prefix has 20 bytes and cannot overlap the ending, so the shortest name that passes has
  // 25. Letter case does not matter.
  if (lower.size() < 20 || !lower.starts_with("cursor-hook-payload-") || !lower.ends_with(".json")) {
    return false;
  }
  // The folder test guards a file read: compare resolved paths exactly.
  const auto folder = live::real_folder(std::string(path.substr(0, cut == 0 ? 1 : cut)));
  const auto temp = live::real_folder(std::string(temp_dir));
  return folder && temp && *folder == *temp;
}

std::optional<std::string> cursor_payload_file(std::string_view full, std::string_view temp_dir) {
  constexpr std::string_view option = "-literalpath";
  const auto at = text::ascii_lower(full).find(option);
  if (at == std::string::npos) return std::nullopt;
  std::size_t pos = at + option.size();
  while (pos < full.size()) {
    std::size_t next = pos;
    // `pos` moves only past white space, because next_char has already advanced `next` beyond the
    // character it returned.
    if (!text::is_white_space(text::next_char(full, next))) break;
    pos = next;
  }
  // The path must be quoted. Without a closing quote, everything to the end of the line is taken
  // as the path and still has to qualify.
  if (pos >= full.size() || (full[pos] != '"' && full[pos] != '\'')) return std::nullopt;
  const char quote = full[pos];
  const std::string_view rest = full.substr(pos + 1);
  const std::string path(rest.substr(0, rest.find(quote)));
  if (!payload_file_qualifies(path, temp_dir)) return std::nullopt;
  return path;
}

Caller identify_caller(platform::ProcessId self, const ProcessView& view,
                       const std::vector<std::string>& homes, std::string_view temp_dir, std::size_t depth) {
  Caller caller;
  platform::ProcessId current = self;
  depth = std::min(depth, max_ancestors);
  while (caller.ancestors.size() < depth) {
    const auto parent = view.parent(current);
    // No parent, process 0 or a process that is its own parent ends the chain; the names gathered
    // so far remain.
    if (!parent || *parent == 0 || *parent == current) break;
    const auto image = view.image(*parent);
    if (!image || image->empty()) break;
    const std::string path = text::valid_utf8(*image);
    if (utf16_units(path) >= image_path_room) break;
    std::string name = image_file_name(path);
    if (name.empty()) break;
    caller.ancestors.push_back(std::move(name));
    // Set once, for the nearest ancestor, and only after its image was accepted. If the first step
    // fails there is no id, and no command line is read.
    if (!caller.parent_id) caller.parent_id = *parent;
    current = *parent;
  }
  if (!caller.ancestors.empty()) caller.parent = caller.ancestors[0];
  if (caller.ancestors.size() > 1) caller.grandparent = caller.ancestors[1];
  if (caller.parent_id) {
    const auto line = view.cmdline(*caller.parent_id);
    // A cheap byte test before decoding. Valid UTF-8 needs at most 3 bytes per UTF-16 unit, so a
    // limit of 4 x 4000 = 16000 bytes turns away no valid line that the exact count below would
    // accept.
    if (line && !line->empty() && line->size() <= 4 * cmdline_max_units) {
      const std::string valid = text::valid_utf8(*line);
      if (utf16_units(valid) <= cmdline_max_units) {
        std::string flat = flatten_field(valid, U'\r', U'\n', U'\0');
        if (flat != "none") caller.full_cmdline = std::move(flat);
      }
    }
  }
  caller.cmdline = logged_cmdline(caller.full_cmdline, homes);
  // Uses the full line, since the logged one may be clipped and have its home folder replaced by a
  // tilde, which would no longer name the file.
  if (caller.full_cmdline != "none") caller.payload_file = cursor_payload_file(caller.full_cmdline, temp_dir);
  return caller;
}

Caller identify_caller(std::size_t depth) {
  return identify_caller(platform::current_process(), ProcessView{}, home_candidates(),
                         platform::temp_dir(), depth);
}

}  // namespace tamboa::hook_mode
