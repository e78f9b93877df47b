/*
 * Builds in memory what a test has to publish: a package, a signature over it and a manifest that
 * names both. make_archive turns a list of entries into archive bytes, release_package fills such
 * a list with a small runnable release, Signer signs whatever bytes it is given, and manifest_for
 * puts URL, digest and signature into JSON. None of these pieces checks another, so a test can
 * pair a package with the digest or signature of different bytes to build a release that must be
 * refused.
 */
#pragma once
// Release packages for the updater's tests: .tar.gz archives written with
// libarchive, signed by the minisign tool under a throwaway key, and served
// by the TLS test server under its test authority.
#include "account/util/sha256.hpp"
#include "desktop/native/updater/update_settings.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/tls_test_server.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tamboa::updater::testing {

namespace fs = std::filesystem;
using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;

inline constexpr const char* MINISIGN = "/usr/bin/minisign";

// content has no effect for a folder or a fifo.
struct Entry {
  enum Kind { file, folder, symlink, hardlink, fifo } kind = file;
  std::string name{};
  std::string content{};  // the bytes, or the link's target
  unsigned mode = 0644;
};

// Names and link targets are handed to libarchive without a check, so tests can ask for entries
// such as ../x or an absolute path.
inline std::string make_archive(const std::vector<Entry>& entries) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* data, const void* buffer, size_t n) -> la_ssize_t {
        static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), n);
        // Returning n tells libarchive that the whole block was taken.
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, e.mode);
    switch (e.kind) {
      case Entry::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The tar header carries the size, so it has to be set before the header is written.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case Entry::folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case Entry::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case Entry::hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        // A hard link is a regular entry with a link target; it gets no size and no data here.
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      case Entry::fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_write_header(a, entry);
    if (e.kind == Entry::file) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing pushes the last compressed bytes through the callback, so out is a complete archive
  // only after this call.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// A release whose program writes its version to updates/started-version
// of the configuration folder it is started with.
inline std::string release_package(const std::string& version) {
  // The version is written without a line feed, so started-version can be compared with the bare
  // version text. The shell redirect does not create the updates folder; it must exist before the
  // program starts.
  const std::string program = "#!/bin/sh\nprintf %s '" + version +
                              "' > \"$TAM_BOA_CONFIG_DIR/updates/started-version\"\n";
  // The link climbs one level from share and lands on the program in the package root, so it is a
  // link the installer has to accept.
  return make_archive({{Entry::file, "./VERSION", version + "\n"},
                       {Entry::file, "./tam-boa-desktop", program, 0755},
                       {Entry::file, "./tam-boa-hook", "hook", 0755},
                       {Entry::folder, "./share"},
                       {Entry::symlink, "./share/program", "../tam-boa-desktop"}});
}

// The minisign key pair and the signatures it makes.
class Signer {
 public:
  // -W makes a key without a password, so that neither this call nor a later signing stops at a
  // prompt.
  Signer() : folder_(tamboa::testing::make_temp_folder("upd-key")) {
    EXPECT_EQ(::access(MINISIGN, X_OK), 0) << "minisign is missing (scripts/packages.txt)";
    run({"-G", "-W", "-p", (folder_ / "key.pub").string(), "-s", (folder_ / "key.sec").string()});
    const auto pub = read_bytes(folder_ / "key.pub");
    const auto first = pub.find('\n');
    // The key is the second line of key.pub, after a comment line. For "c\nKEY\n" first is 1 and
    // the next line feed is at 5, so 5 - 1 - 1 = 3 characters are taken from position 2.
    key_line_ = pub.substr(first + 1, pub.find('\n', first + 1) - first - 1);
  }
  ~Signer() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  const std::string& key_line() const { return key_line_; }

  // The whole signature file for the bytes, over the bytes themselves.
  std::string sign(const std::string& bytes) const {
    // Each call overwrites the same data and signature files, so only the returned text lasts.
    write_bytes(folder_ / "data", bytes);
    run({"-S", "-l", "-s", (folder_ / "key.sec").string(), "-m", (folder_ / "data").string(), "-x",
         (folder_ / "data.sig").string()});
    return read_bytes(folder_ / "data.sig");
  }

 private:
  void run(const std::vector<std::string>& args) const {
    tamboa::testing::ChildSpec spec;
    spec.argv = {MINISIGN};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    const auto result = tamboa::testing::run_child(spec);
    // EXPECT, not ASSERT, because the constructor also comes through here: a failed tool run is
    // recorded and the caller goes on.
    EXPECT_EQ(result.exit_code, 0) << "minisign " << args[0] << ": " << result.err;
  }
  fs::path folder_;
  std::string key_line_;
};

inline std::string manifest_for(const std::string& version, const std::string& url, const std::string& sha256,
                                const std::string& signature, const std::string& extra = "") {
  nlohmann::json m = {{"version", version},
                      {"notes", "First line\nSecond line"},
                      {"platforms", {{"linux-x86_64", {{"url", url}, {"sha256", sha256}, {"signature", signature}}}}}};
  std::string text = m.dump();
  // extra is raw JSON members without a leading comma, put in before the closing brace: {"a":1}
  // with "rollout":0 becomes {"a":1,"rollout":0}.
  if (!extra.empty()) text.insert(text.size() - 1, "," + extra);
  return text;
}

}  // namespace tamboa::updater::testing
