// The release package this build makes (the CPack rules scripts/package
// runs) installs through the release installer, and the installed program
// runs.
#include "desktop/native/updater/release_installer.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tamboa::updater {
namespace {

namespace fs = std::filesystem;

TEST(ReleasePackage, TheBuildsPackageInstallsAndItsProgramRuns) {
  tamboa::testing::ChildSpec pack;
  pack.argv = {TAMBOA_CPACK, "-G", "TGZ", "--config", std::string(TAMBOA_BUILD_DIR) + "/CPackConfig.cmake"};
  pack.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", "/tmp"}};
  pack.limit = std::chrono::milliseconds(240000);
  const auto packed = tamboa::testing::run_child(pack);
  ASSERT_EQ(packed.exit_code, 0) << packed.out << packed.err;
  const fs::path file = fs::path(TAMBOA_BUILD_DIR) / "release" /
                        ("tam-boa-" + std::string(TAMBOA_PROGRAM_VERSION_TEXT) + "-linux-x86_64.tar.gz");
  const std::string package = tamboa::testing::read_bytes(file);
  ASSERT_FALSE(package.empty()) << file;
  EXPECT_EQ(package_version(package), TAMBOA_PROGRAM_VERSION_TEXT);

  const fs::path root = tamboa::testing::make_temp_folder("upd-package");
  // A sanitizer build's program alone is about 500 MB, past what a release
  // is allowed to unpack to; the rules under test are the same.
  InstallLimits roomy;
  roomy.unpacked_bytes = std::uint64_t{4} << 30;
  const auto result = install_package(root, package, "0.0.1", false, {}, roomy);
  ASSERT_EQ(result.outcome, InstallOutcome::success) << result.detail;
  const auto program = current_program(root);
  ASSERT_TRUE(program);
  EXPECT_TRUE(fs::is_regular_file(root / "current" / "tam-boa-hook"));
  // The entry answers this before any window library is set up.
  tamboa::testing::ChildSpec run;
  run.argv = {program->string(), "--finish-update", "0"};
  EXPECT_EQ(tamboa::testing::run_child(run).exit_code, 2);
  fs::remove_all(root);
}

}  // namespace
}  // namespace tamboa::updater
