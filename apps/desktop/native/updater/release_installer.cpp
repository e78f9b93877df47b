/*
 * Turns a .tar.gz held in memory into an installed release and finds installed releases again.
 * install_package reads the version out of the archive first, unpacks into a hidden staging
 * folder, renames that to the version's folder, stores the package beside it and switches the
 * `current` link last, so a failure before the switch leaves the link as it was. The archive is
 * read twice, once for the version and once by unpack. The lookups at the end start from `current`
 * and rely on the names install_package gives.
 */
#include "desktop/native/updater/release_installer.hpp"

#include "desktop/native/updater/update_files.hpp"
#include "desktop/native/updater/versions.hpp"
#include "platform/places.hpp"
#include "platform/random.hpp"
#include "platform/text.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tamboa::updater {

namespace fs = std::filesystem;

namespace {

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

// Gives a null pointer on failure. libarchive reads straight from the caller's memory, so
// `package` must outlive the handle. Just gzip and tar are enabled, so other formats fail to open
// or to read.
ArchivePtr open_package(std::string_view package) {
  ArchivePtr a(archive_read_new(), &archive_read_free);
  if (!a) return a;
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), package.data(), package.size()) != ARCHIVE_OK) a.reset();
  return a;
}

// The entry's name as a relative path of plain parts, or none.
std::optional<fs::path> safe_name(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  while (name.ends_with('/')) name.remove_suffix(1);
  // An empty path stands for the release folder itself: "./" ends up here, while "./bin/app/"
  // becomes "bin/app". Callers must tell this apart from none, which means refused.
  if (name.empty() || name == ".") return fs::path();
  // Joining an absolute path to a folder would discard the folder. The test comes after the "./"
  // stripping, so ".//etc" is caught as "/etc".
  if (name.starts_with('/') || name.find('\\') != std::string_view::npos) return std::nullopt;
  fs::path out;
  for (const auto& part : fs::path(name)) {
    const auto p = part.string();
    if (p.empty() || p == "." || p == "..") return std::nullopt;
    out /= part;
  }
  return out;
}

// Whether a link at `where` (relative to the release folder) pointing to
// `target` stays inside the release folder.
bool link_stays_inside(const fs::path& where, std::string_view target) {
  // The walk starts in the link's own folder and counts depth. For a link at "lib/a/x", the target
  // "../../bin/y" empties the list and then adds two parts, so it stays inside; "../../../y" meets
  // a ".." with nothing left and is refused.
  if (target.empty() || target.starts_with('/')) return false;
  std::vector<std::string> parts;
  for (const auto& part : where.parent_path()) parts.push_back(part.string());
  for (const auto& part : fs::path(target)) {
    const auto p = part.string();
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else {
      parts.push_back(p);
    }
  }
  return true;
}

// Makes every folder of `rel` below `top`, refusing anything that is not a
// plain folder on the way.
bool make_folders(const fs::path& top, const fs::path& rel) {
  // `top` must already exist, and an empty `rel` succeeds without doing anything.
  fs::path at = top;
  for (const auto& part : rel) {
    at /= part;
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a folder is refused here instead of being
    // walked through.
    if (::lstat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      continue;
    }
    if (::mkdir(at.c_str(), 0755) != 0) return false;
  }
  return true;
}

void refuse(InstallResult& r, std::string why, bool refused = false) {
  r.outcome = InstallOutcome::failure;
  r.detail = std::move(why);
  r.refused = refused;
}

// Sorts unpack's messages by their wording, which makes the phrase "could not be" part of the
// logic. "the package's links could not be made" is a write failure and may be retried; "the
// package holds a hard link" is the package's fault. A new or reworded message in unpack must keep
// to this.
bool is_write_failure(std::string_view why) {
  return why.find("could not be") != std::string_view::npos;
}

struct Link {
  fs::path where;
  std::string target;
};

// Unpacks the package below `top`; empty on success, else why not.
std::string unpack(std::string_view package, const fs::path& top, const InstallLimits& limits) {
  auto a = open_package(package);
  if (!a) return "the package is not a readable archive";
  std::uint64_t total = 0, count = 0;
  std::vector<Link> links;
  archive_entry* entry = nullptr;
  for (;;) {
    const int rc = archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // Warnings count as failure too, since anything but ARCHIVE_OK is turned down.
    if (rc != ARCHIVE_OK) return "the package is not a readable archive";
    // Counted before the test, so a limit of 20000 admits 20000 entries and stops at the next one.
    if (++count > limits.entries) return "the package holds too many entries";
    const char* raw = archive_entry_pathname(entry);
    const auto name = safe_name(raw ? raw : "");
    if (!name) return std::string("the package names a path outside its folder: ") + (raw ? raw : "");
    // Comes before the type is looked at, so a hard link is refused whatever type its entry
    // reports.
    if (archive_entry_hardlink(entry)) return "the package holds a hard link";
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) {
      if (!make_folders(top, *name)) return "the package's folders could not be made";
      continue;
    }
    // Only a folder entry may stand for the release folder itself; a file or link needs a name of
    // its own.
    if (name->empty()) return "the package holds an entry without a name";
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_stays_inside(*name, target)) {
        return std::string("the package holds a link that leaves its folder: ") + raw;
      }
      links.push_back({*name, target});
      continue;
    }
    if (type != AE_IFREG) return std::string("the package holds a special file: ") + raw;
    const la_int64_t size = archive_entry_size(entry);
    // The negative test must come first, because the cast would turn such a size into a huge
    // number. The declared sizes are summed: with a budget of 512 MiB, a second file of 300 MiB
    // after a first of 300 MiB is refused before it is created.
    if (size < 0 || (total += static_cast<std::uint64_t>(size)) > limits.unpacked_bytes) {
      return "the package unpacks to more than its size budget";
    }
    if (!make_folders(top, name->parent_path())) return "the package's folders could not be made";
    // Only the owner's execute bit is taken from the package: 0700 becomes 0755 and 0640 becomes
    // 0644, before the umask. Other bits, such as set-user-id, are dropped.
    const mode_t mode = (archive_entry_perm(entry) & 0100) ? 0755 : 0644;
    const fs::path path = top / *name;
    // O_EXCL makes a second entry of the same name fail instead of overwriting the first.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return std::string("the package's file could not be written: ") + raw;
    std::uint64_t written = 0;
    char buffer[65536];
    for (;;) {
      const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
      if (n < 0) {
        ::close(fd);
        return "the package is not a readable archive";
      }
      if (n == 0) break;
      written += static_cast<std::uint64_t>(n);
      // Holds the data to the declared size, on which the budget above was reckoned, and does so
      // before the surplus block is written.
      if (written > static_cast<std::uint64_t>(size)) {
        ::close(fd);
        return "the package unpacks to more than its size budget";
      }
      // write may take fewer bytes than asked, so the rest of the block is offered again.
      for (la_ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(fd, buffer + done, static_cast<std::size_t>(n - done));
        if (w <= 0) {
          ::close(fd);
          return std::string("the package's file could not be written: ") + raw;
        }
        done += w;
      }
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) return std::string("the package's file could not be written: ") + raw;
  }
  // Links last, so no file of the package is ever written through one.
  for (const auto& link : links) {
    // make_folders also refuses a parent that is a link placed earlier in this loop, and symlink
    // fails if the name is already taken.
    if (!make_folders(top, link.where.parent_path()) || ::symlink(link.target.c_str(), (top / link.where).c_str()) != 0) {
      return "the package's links could not be made";
    }
  }
  return {};
}

// The random part keeps names from clashing with leftovers of earlier runs.
std::string hidden_name(std::string_view what) { return "." + std::string(what) + "-" + platform::random_hex(6); }

// A link to "releases/1.2.0" gives "1.2.0"; none when `current` is missing or is not a link.
std::optional<std::string> current_target(const fs::path& root) {
  std::error_code ec;
  const auto target = fs::read_symlink(root / "current", ec);
  if (ec) return std::nullopt;
  return target.filename().string();
}

// The version becomes a folder name and part of a link target, so a slash or a space is not
// accepted.
bool is_version_text(std::string_view v) {
  return !v.empty() && v.size() <= 40 && std::all_of(v.begin(), v.end(), [](char c) {
    return text::is_ascii_alnum(c) || c == '.' || c == '-' || c == '_' || c == '+';
  });
}

}  // namespace

std::optional<fs::path> release_root(const std::optional<fs::path>& configured) {
  if (configured) return configured;
  const auto base = platform::data_base();
  if (!base) return std::nullopt;
  return *base / "TamBoa";
}

std::optional<std::string> package_version(std::string_view package) {
  auto a = open_package(package);
  if (!a) return std::nullopt;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(a.get(), &entry) == ARCHIVE_OK) {
    const char* raw = archive_entry_pathname(entry);
    const auto name = safe_name(raw ? raw : "");
    // Only a regular file at the top counts, and the first one decides. Names that safe_name
    // refuses are passed over here; unpack is what rejects the package for them.
    if (!name || *name != fs::path(version_file) || archive_entry_filetype(entry) != AE_IFREG) continue;
    if (archive_entry_size(entry) > 256) return std::nullopt;
    std::string bytes(256, '\0');
    const la_ssize_t n = archive_read_data(a.get(), bytes.data(), bytes.size());
    if (n < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(n));
    const auto v = text::trim(bytes);
    if (!is_version_text(v)) return std::nullopt;
    return std::string(v);
  }
  return std::nullopt;
}

InstallResult install_package(const fs::path& root, std::string_view package, std::string_view running,
                              bool allow_older, std::string_view expected_version, const InstallLimits& limits) {
  InstallResult r;
  const auto version = package_version(package);
  if (!version) {
    refuse(r, "the package holds no VERSION", true);
    return r;
  }
  r.version = *version;
  // Uses the version inside the archive, not one claimed elsewhere. Both version tests run before
  // anything is written to disk.
  if (!allow_older && !is_newer(*version, running)) {
    refuse(r, "the package's own version " + *version + " is not newer than " + std::string(running), true);
    return r;
  }
  if (allow_older && *version != expected_version) {
    refuse(r, "the package's own version " + *version + " is not the kept release's " + std::string(expected_version),
           true);
    return r;
  }
  const fs::path releases = root / "releases";
  std::error_code ec;
  fs::create_directories(releases, ec);
  if (ec) {
    refuse(r, "the releases folder could not be made");
    return r;
  }
  // Staging lies inside the releases folder so that the later rename stays within one directory.
  // It is private to the user until unpacking has finished.
  const fs::path staging = releases / hidden_name("unpacking");
  if (::mkdir(staging.c_str(), 0700) != 0) {
    refuse(r, "the releases folder could not be written");
    return r;
  }
  if (auto why = unpack(package, staging, limits); !why.empty()) {
    fs::remove_all(staging, ec);
    // Must be worked out before `why` is moved into the result.
    const bool refused = !is_write_failure(why);
    refuse(r, std::move(why), refused);
    return r;
  }
  ::chmod(staging.c_str(), 0755);
  const fs::path folder = releases / *version;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0) {
    // An earlier folder of this version is kept aside, never deleted: it
    // may be the one that runs.
    if (::rename(folder.c_str(), (releases / hidden_name(*version + "-replaced")).c_str()) != 0) {
      fs::remove_all(staging, ec);
      refuse(r, "the earlier folder of this version could not be moved aside");
      return r;
    }
  }
  if (::rename(staging.c_str(), folder.c_str()) != 0) {
    fs::remove_all(staging, ec);
    refuse(r, "the release folder could not be put in place");
    return r;
  }
  // find_installed_package looks for exactly this name. Storing it before the switch means that a
  // failure here leaves `current` on the release it had.
  if (!write_whole(releases / (*version + ".tar.gz"), package)) {
    refuse(r, "the release's package could not be kept");
    return r;
  }
  // symlink cannot replace an existing name, so the link is made under a hidden one and renamed
  // over `current` in a single step. Its target is relative, so it still holds if the root folder
  // is moved.
  const fs::path link = root / hidden_name("current");
  if (::symlink(("releases/" + *version).c_str(), link.c_str()) != 0 ||
      ::rename(link.c_str(), (root / "current").c_str()) != 0) {
    ::unlink(link.c_str());
    refuse(r, "the current release could not be switched");
    return r;
  }
  r.outcome = InstallOutcome::success;
  return r;
}

std::optional<fs::path> find_installed_package(const fs::path& root) {
  const auto name = current_target(root);
  if (!name) return std::nullopt;
  const auto package = root / "releases" / (*name + ".tar.gz");
  if (!is_plain_file(package)) return std::nullopt;
  return package;
}

std::optional<fs::path> current_program(const fs::path& root) {
  const auto program = root / "current" / program_file;
  struct stat st {};
  // stat follows the `current` link, unlike the lstat calls above. The returned path still goes
  // through that link, so it leads to whichever release is current when it is used.
  if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return program;
}

}  // namespace tamboa::updater
