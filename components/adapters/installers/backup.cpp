/*
 * Names, replaces and tidies the side files that go with a change to an agent's file. The folder
 * label ties it together: backup_folder and sweep_agent_folders both derive it with backup_label,
 * so a backup left beside its file is moved to where a later search looks. The time stamp that
 * backup_path puts last in a name is what backup_sort_key reads back to order backups. Nothing is
 * remembered between calls; the file names carry all the state.
 */
#include "adapters/installers/backup.hpp"

#include <array>

#include "platform/text.hpp"
#include "platform/files.hpp"
#include "platform/link_target.hpp"
#include "platform/posix_io.hpp"
#include "platform/random.hpp"

namespace tamboa::backup {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view aside_suffix = ".tamboa-old";
// Compared with exact case, after the leading dots are gone.
constexpr std::array<std::string_view, 4> label_skipped = {"plugins", "config", "hooks", "Hooks"};
constexpr std::size_t copy_limit = 64u << 20;

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string name_or(const fs::path& p, std::string_view fallback) {
  const std::string name = p.filename().string();
  return name.empty() ? std::string(fallback) : name;
}

// Only "-", digits and ASCII letters, lower-cased.
std::string label_chars(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '-' || text::is_ascii_alnum(c)) out += c;
  }
  return text::ascii_lower(out);
}

// Each failure returns quietly with the entry still in its old folder, so a later sweep can try
// again. A file of the same name in the destination is replaced by the rename.
void move_to(const fs::path& entry, const fs::path& destination) {
  if (platform::create_private_dirs(destination.string())) return;
  const fs::path target = destination / entry.filename();
  std::error_code ec;
  fs::rename(entry, target, ec);
  if (!ec) return;
  // Another file system: copy, and drop the original only once the copy is whole.
  const auto read = platform::read_regular_file(entry.string(), {.limit = copy_limit});
  if (read.error != 0) return;
  if (platform::write_private_file(target.string(), read.bytes)) return;
  fs::remove(entry, ec);
}

}  // namespace

fs::path temp_sibling(const fs::path& target) {
  return target.parent_path() / ("." + name_or(target, "file") + ".tamboa-tmp-" + platform::random_hex(6));
}

fs::path aside_copy(const fs::path& target) {
  return target.parent_path() / ("." + name_or(target, "file") + std::string(aside_suffix));
}

std::error_code atomic_write(const fs::path& target, std::string_view bytes, platform::ReplaceOptions options) {
  // A link is written through, so it stays the user's link.
  const auto through = platform::link_target(target.string());
  if (!through.refusal.empty()) return std::make_error_code(std::errc::operation_not_permitted);
  // The sibling is named from the resolved path, not from the link: rename(2) works only within
  // one file system, and the link may lead to another.
  options.temp_path = temp_sibling(through.path).string();
  return platform::replace_file(through.path, bytes, options);
}

std::string backup_label(const fs::path& folder) {
  for (fs::path p = folder; !p.empty();) {
    std::string name = p.filename().string();
    if (text::valid_utf8(name) != name) name.clear();
    const auto dots = name.find_first_not_of('.');
    name = dots == std::string::npos ? std::string() : name.substr(dots);
    bool skipped = name.empty();
    for (const auto word : label_skipped) skipped = skipped || name == word;
    if (!skipped) {
      // A name made up solely of other characters, such as non-ASCII letters, leaves an empty
      // label, and the walk goes on upwards. "My App" gives "myapp".
      if (std::string label = label_chars(name); !label.empty()) return label;
    }
    const fs::path up = p.parent_path();
    // The root is its own parent, so without this check the loop would never end.
    if (up == p) break;
    p = up;
  }
  return "unknown";
}

fs::path backup_root(const fs::path& config_dir) { return config_dir / "backups"; }

fs::path backup_folder(const fs::path& config_dir, const fs::path& file) {
  return backup_root(config_dir) / backup_label(file.parent_path());
}

fs::path backup_path(const fs::path& config_dir, const fs::path& file, std::chrono::system_clock::time_point now) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // A clock before 1970 is clamped to 0, because a minus sign would be taken for the dash that
  // backup_sort_key splits at.
  const std::string stamp = std::to_string(ms < 0 ? 0 : ms);
  return backup_folder(config_dir, file) / (name_or(file, "hooks.json") + ".tamboa-backup-" + stamp);
}

SortKey backup_sort_key(const fs::path& backup) {
  const std::string name = backup.filename().string();
  if (name.empty() || text::valid_utf8(name) != name) return 0;
  const auto dash = name.rfind('-');
  std::string_view piece = dash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(dash + 1);
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return 0;
  constexpr SortKey max = ~SortKey(0);
  SortKey key = 0;
  for (const char c : piece) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<SortKey>(c - '0');
    // Tests for overflow before multiplying. With a maximum of 255, key 25 and digit 5 pass (250 /
    // 10 = 25), while digit 6 is refused (249 / 10 = 24).
    if (key > (max - digit) / 10) return 0;
    key = key * 10 + digit;
  }
  return key;
}

void restore_aside_copies(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The length test demands at least one character between the leading dot and the suffix, so
    // the target name below cannot be empty.
    if (name.size() <= 1 + aside_suffix.size() || name.front() != '.' || !name.ends_with(aside_suffix)) continue;
    std::error_code kind;
    if (!it->is_regular_file(kind) || it->is_symlink(kind)) continue;
    // ".hooks.json.tamboa-old" has 22 characters; dropping 1 in front and 11 behind leaves
    // "hooks.json".
    const fs::path target = folder / name.substr(1, name.size() - 1 - aside_suffix.size());
    // symlink_status does not follow links, so a dangling link still counts as present. The
    // no-replace rename covers a file that appears after this check.
    if (fs::exists(fs::symlink_status(target, kind))) continue;
    platform::rename_no_replace(it->path().string(), target.string());
  }
}

void sweep_agent_folders(const fs::path& config_dir, const fs::path& folder) {
  restore_aside_copies(folder);
  const fs::path destination = backup_root(config_dir) / backup_label(folder);
  std::error_code ec;
  std::vector<fs::path> entries;
  // The listing is finished before anything is removed or moved, as changing a folder during
  // iteration can make entries appear or vanish unpredictably.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  for (const auto& entry : entries) {
    const std::string name = entry.filename().string();
    std::error_code err;
    const auto status = fs::symlink_status(entry, err);
    if (err || fs::is_directory(status)) continue;  // never a folder, whatever its name
    const bool regular = fs::is_regular_file(status);
    const bool empty = regular && fs::file_size(entry, err) == 0 && !err;
    // An empty file goes whatever its "tamboa" name says, so created markers survive only because
    // write_with_backup puts text in them.
    if (contains(name, "tamboa") && (empty || contains(name, "tamboa-tmp"))) {
      fs::remove(entry, err);
    } else if (regular && (contains(name, ".tamboa-backup") || contains(name, ".tamboa-created-"))) {
      move_to(entry, destination);
    }
  }
}

}  // namespace tamboa::backup
