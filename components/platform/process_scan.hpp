#pragma once
// One pass over the running processes as the agent watch reads them: each
// process's program name, its id and the full path of its program image.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::platform {

struct ProcessEntry {
  std::string stem;  // the image's file name without its last extension
  std::uint32_t pid = 0;
  std::string path;  // empty when the image cannot be read
  bool operator==(const ProcessEntry&) const = default;
};

// A file name without its last extension; a name whose only dot is its
// first character keeps it whole.
std::string process_stem(std::string_view file_name);

// Every process with a name, in the order the system lists them; none when
// the process table cannot be read at all.
std::optional<std::vector<ProcessEntry>> scan_processes();

}  // namespace tamboa::platform
