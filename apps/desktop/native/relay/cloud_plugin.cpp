/*
 * Builds a small plugin archive in memory and writes it below the configuration folder. Helpers
 * produce the JSON files as text with a fixed key order, and zip joins them with the hook script.
 * write_cloud_plugin checks the token and origin, creates the folder, writes the file and then
 * restricts its mode. cloud_plugin_archive does no checking of its own, so a direct caller has to
 * check first.
 */
#include "desktop/native/relay/cloud_plugin.hpp"

#include "desktop/native/relay/relay_origin.hpp"
#include "desktop/native/relay/relay_token.hpp"
#include "platform/files.hpp"
#include "platform/json_text.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <vector>

namespace tamboa::relay {
namespace {

struct Entry {
  std::string name;
  std::string data;
};

struct HookedEvent {
  std::string_view name;
  int timeout;
};

// In ascending name order, as the hook table is written.
constexpr HookedEvent hooked_events[] = {
    {"Notification", 8}, {"PostToolUse", 8}, {"PreToolUse", 8}, {"SessionEnd", 1},
    {"SessionStart", 8}, {"Stop", 8},        {"UserPromptSubmit", 8},
};

// Adds the surrounding quotes as well as the JSON escapes, so callers add neither.
std::string quoted(std::string_view text) { return json_text::Json(std::string(text)).dump(); }

std::string plugin_manifest(std::string_view version) {
  return "{\n  \"name\": \"tam-boa\",\n  \"version\": " + quoted(version) +
         ",\n  \"description\": \"Sends Claude cloud events to this Tam Boa.\",\n"
         "  \"installationPreference\": \"auto_install\"\n}\n";
}

std::string version_file(std::string_view version) { return "{\"version\":" + quoted(version) + "}\n"; }

std::string hook_table() {
  std::string out = "{\"hooks\":{";
  bool first = true;
  // Each event runs the same script and passes its own name as the second argument. The
  // CLAUDE_PLUGIN_ROOT reference is written out literally; nothing here expands it.
  for (const auto& event : hooked_events) {
    if (!first) out += ',';
    first = false;
    out += quoted(event.name) + ":[{\"hooks\":[{\"args\":[\"${CLAUDE_PLUGIN_ROOT}/hooks/relay.cjs\"," +
           quoted(event.name) + "],\"async\":true,\"command\":\"node\",\"timeout\":" + std::to_string(event.timeout) +
           ",\"type\":\"command\"}]}]";
  }
  return out + "}}\n";
}

std::string relay_file(std::string_view origin, std::string_view token) {
  return "{\"host\":" + quoted(origin) + ",\"token\":" + quoted(token) + "}";
}

// Writes the low byte first, as ZIP requires, whatever the machine's byte order: 0x1234 becomes 34
// 12. Higher bits are dropped.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// Writes each entry's header, name and data while collecting a matching directory record, then
// appends the directory and the end record. Sizes and offsets have 32 bits and name lengths 16, so
// entries must stay within those limits.
std::string zip(const std::vector<Entry>& entries) {
  std::string out;
  std::string directory;
  for (const Entry& e : entries) {
    // Taken before the header is added, because the directory must point at the header's first
    // byte. The plugin's first entry is at 0; its header takes 30 bytes and its name 26, so the
    // second starts at 56 plus the manifest's length.
    const auto offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = crc32(e.data);
    const auto size = static_cast<std::uint32_t>(e.data.size());
    const auto name_size = static_cast<std::uint32_t>(e.name.size());
    put32(out, 0x04034b50);
    put16(out, 20);  // version needed
    put16(out, 0);   // flags
    put16(out, 0);   // stored
    put16(out, 0);   // time
    put16(out, 0);   // date
    put32(out, crc);
    // Stored data isn't compressed, so the compressed and the full size are the same number.
    put32(out, size);
    put32(out, size);
    put16(out, name_size);
    put16(out, 0);  // extra
    out += e.name;
    out += e.data;

    put32(directory, 0x02014b50);
    put16(directory, 20);  // made by
    put16(directory, 20);  // needed
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, name_size);
    put16(directory, 0);  // extra
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += e.name;
  }
  // Has to be read before the directory is appended, since it marks where the directory begins.
  const auto directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);
  return out;
}

}  // namespace

std::filesystem::path cloud_plugin_path(const std::filesystem::path& config) {
  return config / "updates" / PLUGIN_FILE;
}

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xffffffffu;
  // The unsigned type keeps bytes from 0x80 up from being sign-extended into the high bits of the
  // CRC.
  for (const unsigned char byte : bytes) {
    crc ^= byte;
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied without a branch. The text "123456789" ends as 0xcbf43926, and empty input as 0.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string cloud_plugin_archive(std::string_view origin, std::string_view token, std::string_view version) {
  return zip({
      {".claude-plugin/plugin.json", plugin_manifest(version)},
      {"version.json", version_file(version)},
      {"hooks/hooks.json", hook_table()},
      {"hooks/relay.cjs", std::string(cloud_hook_script())},
      {"relay.json", relay_file(trim_origin(origin), token)},
  });
}

platform::Result<std::filesystem::path> write_cloud_plugin(const std::filesystem::path& config, std::string_view origin,
                                                           std::string_view token, std::string_view version) {
  using R = platform::Result<std::filesystem::path>;
  // Both values end up inside the archive, so they are checked before anything touches the disk.
  if (!is_relay_token(token) || !origin_ok(origin)) return R(std::unexpect, "relay zip");
  const auto path = cloud_plugin_path(config);
  if (const auto error = platform::create_private_dirs(path.parent_path().string())) return R(std::unexpect, error.message());
  if (const auto error = platform::write_private_file(path.string(), cloud_plugin_archive(origin, token, version))) {
    return R(std::unexpect, error.message());
  }
  // It holds the token: one whose mode cannot be made 0600 is not offered.
  if (platform::restrict_to_user(path.string()) != platform::RestrictResult::done) {
    return R(std::unexpect, "the cloud plugin could not be made private");
  }
  return R(path);
}

}  // namespace tamboa::relay
