#pragma once
// Replacing a file that a person or another program owns: the new bytes go
// into a temporary sibling that is synced and then renamed over the target
// in one step, so the target always holds either its old or its new content
// and never goes missing. The file keeps its permission bits.
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace tamboa::platform {

// The steps of a replacement, in the order they run.
enum class ReplaceStep {
  make_folder,   // the target's folder and its missing parents (0700 each)
  clear_temp,    // a left-over temporary sibling of that name is unlinked
  create_temp,   // O_CREAT|O_EXCL|O_NOFOLLOW, so no link is ever followed
  write,         // the bytes
  set_mode,      // the old file's permission bits, or the new-file mode
  sync_file,
  close_file,
  rename,        // the one rename(2) over the target
  sync_folder,   // the folder, so the new name survives a crash
};

struct ReplaceOptions {
  // Where the bytes are staged; empty: a unique hidden name beside the target.
  std::string temp_path;
  // Mode of a target that does not exist yet; the umask applies.
  unsigned new_file_mode = 0644;
  // Bits the result always gets on top of the kept ones (0700 keeps a
  // script runnable by its owner).
  unsigned required_bits = 0;
  // Test seam: asked before each step (for `write`, halfway through the
  // bytes); an errno other than 0 makes that step fail with it.
  std::function<int(ReplaceStep)> fault;
};

// The error of the first step that failed; the temporary sibling is gone
// whenever an error is returned, and the target is untouched unless the
// rename happened (a failure to sync the folder afterwards is reported too).
std::error_code replace_file(const std::string& path, std::string_view bytes,
                             const ReplaceOptions& options = {});

// rename(2) that fails with EEXIST instead of replacing an existing `to`.
std::error_code rename_no_replace(const std::string& from, const std::string& to);

}  // namespace tamboa::platform
