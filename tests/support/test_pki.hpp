/*
 * Each certificate comes from running the openssl command line as a child process, and the results
 * pass between steps as PEM files in one fresh temporary folder. make_test_pki drives the
 * sequence: authorities first, then the leaves, because make_leaf signs with the ca.pem and ca.key
 * it finds there. Failures are recorded as non-fatal gtest failures, so the calling test carries
 * on and is marked failed.
 */
#pragma once
// Throwaway certificates for the TLS tests, made with the openssl tool:
// a test authority, the service's certificate (account.test and the
// address 10.9.8.7) and one for another name, both signed by it, and a
// second authority that signed nothing the server shows.
#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tamboa::testing {

inline constexpr const char* OPENSSL = "/usr/bin/openssl";
inline constexpr const char* SERVICE_NAME = "account.test";
inline constexpr const char* SERVICE_ADDRESS = "10.9.8.7";

// Holds only the path: copies refer to the same files, and destroying one leaves the folder on
// disk.
struct TestPki {
  std::filesystem::path folder;
  std::filesystem::path ca() const { return folder / "ca.pem"; }
  std::filesystem::path other_ca() const { return folder / "other-ca.pem"; }
};

// args[0] is the openssl subcommand and is quoted in the failure message, so args must not be
// empty.
inline bool run_openssl(const std::vector<std::string>& args) {
  ChildSpec spec;
  spec.argv = {OPENSSL};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  const auto result = run_child(spec);
  if (result.exit_code != 0) ADD_FAILURE() << "openssl " << args[0] << " failed: " << result.err;
  return result.exit_code == 0;
}

// -nodes leaves the key unencrypted, so no passphrase is asked for here or when make_leaf signs
// with it.
inline bool make_authority(const std::filesystem::path& folder, const std::string& name) {
  return run_openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                      "-keyout", (folder / (name + ".key")).string(), "-out",
                      (folder / (name + ".pem")).string(), "-days", "2", "-subj",
                      "/CN=Tam Boa test " + name});
}

inline bool make_leaf(const std::filesystem::path& folder, const std::string& name,
                      const std::string& alt_names) {
  const auto ext = folder / (name + ".ext");
  // The temporary stream closes at the end of this statement, so the extensions are on disk before
  // openssl reads them.
  std::ofstream(ext) << "subjectAltName=" << alt_names << "\nbasicConstraints=CA:FALSE\n"
                     << "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n";
  const auto csr = (folder / (name + ".csr")).string();
  // The signing step runs only if the key and request were made.
  return run_openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                      (folder / (name + ".key")).string(), "-out", csr, "-subj", "/CN=" + name}) &&
         run_openssl({"x509", "-req", "-in", csr, "-CA", (folder / "ca.pem").string(), "-CAkey",
                      (folder / "ca.key").string(), "-set_serial", "1", "-days", "2", "-out",
                      (folder / (name + ".pem")).string(), "-extfile", ext.string()});
}

inline TestPki make_test_pki() {
  TestPki pki{make_temp_folder("pki")};
  if (pki.folder.empty()) ADD_FAILURE() << "no temporary folder";
  make_authority(pki.folder, "ca");
  make_authority(pki.folder, "other-ca");
  make_leaf(pki.folder, "leaf", std::string("DNS:") + SERVICE_NAME + ",IP:" + SERVICE_ADDRESS);
  make_leaf(pki.folder, "other", "DNS:other.test");
  return pki;
}

}  // namespace tamboa::testing
