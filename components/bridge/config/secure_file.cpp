/*
 * Wraps the platform's file calls and turns their outcomes into Error values with a readable
 * message. System failures carry an error code, while a refusal by restrict_to_user over file type
 * or owner carries an empty one.
 */
#include "bridge/config/secure_file.hpp"

#include <cerrno>

#include "platform/files.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::config {
namespace {

// The default err is errno as it stands at the call, so nothing that may change errno should run
// between the failure and this call.
Error system_error(std::string what, const std::filesystem::path& path, int err = errno) {
  return Error{what + " " + path.string(), std::error_code(err, std::generic_category())};
}

}  // namespace

Status write_file(const std::filesystem::path& path, std::string_view bytes) {
  if (auto ec = platform::write_private_file(path.string(), bytes)) {
    return Error{"cannot write " + path.string(), ec};
  }
  return std::nullopt;
}

Status restrict_to_user(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  switch (platform::restrict_to_user(path.string())) {
    case platform::RestrictResult::done: return std::nullopt;
    case platform::RestrictResult::not_regular: return Error{name + " is not a regular file", {}};
    case platform::RestrictResult::other_owner: return Error{name + " does not belong to the current user", {}};
    // Both leave the switch for the shared message below, which takes its code from errno.
    case platform::RestrictResult::cannot_open:
    case platform::RestrictResult::cannot_change: break;
  }
  return system_error("could not restrict to the current user:", path);
}

Result<std::string> read_file(const std::filesystem::path& path) {
  platform::ReadBytes read = platform::read_regular_file(path, {.limit = max_read, .follow_link = true});
  if (read.error == EINVAL) return std::unexpected(system_error("not a regular file:", path, EINVAL));
  if (read.error != 0) return std::unexpected(system_error("cannot read", path, read.error));
  // The bytes are a member of a local, which a plain return would copy, hence the explicit move.
  return std::move(read.bytes);
}

}  // namespace tamboa::config
