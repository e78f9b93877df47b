#pragma once
// What the updater is built with and talks to: the update key text, the
// release channel, the two update hosts, the running version, and the
// limits a download keeps. The build sets the production values; tests
// make their own record, with their test authority, resolver and limits.
#include "account/http/exchange_options.hpp"
#include "account/http/update_requests.hpp"
#include "account/util/ed25519.hpp"
#include "platform/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tamboa::updater {

template <typename T>
using Result = platform::Result<T>;

struct UpdateSettings {
  // A minisign public key line; blank turns updates off.
  std::string key_text;
  std::string channel = "production";
  account::http::UpdateHosts hosts;
  std::string running_version;
  // The trust file and resolver of every update request (tests only).
  account::http::ExchangeOptions exchange;
  std::chrono::milliseconds download_deadline{120000};
  std::uint64_t download_limit = account::http::DOWNLOAD_LIMIT;
  // Where the releases are installed; none: the data folder's TamBoa.
  std::optional<std::filesystem::path> install_root;
};

// The record this build carries.
UpdateSettings built_in_settings();

// The manifest address the release channel picks: the service host for
// "production", the mirror otherwise; none when the key text is blank.
std::optional<std::string> endpoint_url(const UpdateSettings& settings);

bool updates_enabled(const UpdateSettings& settings);

// The update-signing key parsed from the key text.
std::optional<account::util::Ed25519Key> load_public_key(const UpdateSettings& settings);

}  // namespace tamboa::updater
