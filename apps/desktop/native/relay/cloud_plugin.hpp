#pragma once
// The cloud plugin: a Claude Code plugin archive personal to this
// installation (it carries the relay origin and token), whose hook script
// posts the remote session's hook events to the relay service. A ZIP of
// five stored entries with zero times, so equal inputs give equal bytes.
#include "platform/result.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamboa::relay {

inline constexpr std::string_view PLUGIN_FILE = "tam-boa-cloud-plugin.zip";

// <config>/updates/tam-boa-cloud-plugin.zip
std::filesystem::path cloud_plugin_path(const std::filesystem::path& config);

// The ZIP's CRC-32.
std::uint32_t crc32(std::string_view bytes);

// The whole archive.
std::string cloud_plugin_archive(std::string_view origin, std::string_view token, std::string_view version);

// Writes the archive privately; its path, or why not ("relay zip" for a
// token or origin it may not carry).
platform::Result<std::filesystem::path> write_cloud_plugin(const std::filesystem::path& config, std::string_view origin,
                                                           std::string_view token, std::string_view version);

// The hook script the archive carries.
std::string_view cloud_hook_script();

}  // namespace tamboa::relay
