/*
 * Checks the install hash, the SHA-256 of a 32-digit hexadecimal id kept in the configuration
 * folder. The cases run in a temporary home and cover a first call, files with and without a
 * usable id, and a folder setting that cannot be used.
 */
#include "account/install_hash.hpp"

#include "account/util/sha256.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

namespace tamboa::account {
namespace {

using tamboa::testing::mode_of;
using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;

class InstallHash : public tamboa::testing::TempHome {};

bool is_hex(const std::string& s, std::size_t n) {
  return s.size() == n && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(InstallHash, MadeOnceKeptPrivateAndNotOfThePath) {
  const auto first = install_hash();
  ASSERT_TRUE(first);
  const auto file = config / INSTALL_ID_FILE;
  const std::string id = read_bytes(file);
  EXPECT_TRUE(is_hex(id, 32)) << id;
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(config), 0700u);
  EXPECT_EQ(*first, util::sha256_hex_parts({id}));
  EXPECT_NE(*first, util::sha256_hex_parts({config.string()}));
  // The second call has to find the stored id; a new one would give another hash.
  EXPECT_EQ(install_hash(), first);
}

TEST_F(InstallHash, AFileWithoutAnIdIsMovedAsideAndReplaced) {
  std::filesystem::create_directories(config);
  write_bytes(config / INSTALL_ID_FILE, "not an id\n");
  const auto hash = install_hash();
  ASSERT_TRUE(hash);
  EXPECT_EQ(read_bytes(config / (std::string(INSTALL_ID_FILE) + ".bad")), "not an id\n");
  const std::string id = read_bytes(config / INSTALL_ID_FILE);
  EXPECT_TRUE(is_hex(id, 32));
  EXPECT_EQ(*hash, util::sha256_hex_parts({id}));
}

TEST_F(InstallHash, AnIdWithANewlineIsKept) {
  std::filesystem::create_directories(config);
  write_bytes(config / INSTALL_ID_FILE, "0123456789abcdef0123456789abcdef\n");
  // The newline is left out of the hash, so the file gives the same value with or without it.
  EXPECT_EQ(install_hash(), util::sha256_hex_parts({"0123456789abcdef0123456789abcdef"}));
}

TEST_F(InstallHash, NoneWithoutAConfigurationFolder) {
  ::setenv("TAM_BOA_CONFIG_DIR", "relative/folder", 1);
  // A relative path does not count as a configuration folder, so no id can be kept and no hash is
  // given.
  EXPECT_FALSE(install_hash());
}

}  // namespace
}  // namespace tamboa::account
