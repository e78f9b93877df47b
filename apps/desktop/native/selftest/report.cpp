/*
 * Turns the results of a self-test into two texts, Markdown for reading and a JSON document of the
 * steps, and supplies the system and report names. Header values, step details and log lines pass
 * through redact_report before they are written. The timings, header and log appear only in the
 * Markdown.
 */
#include "desktop/native/selftest/report.hpp"

#include <nlohmann/json.hpp>

#include "platform/posix_io.hpp"
#include "platform/text.hpp"

namespace tamboa::selftest {
namespace {

// A value of os-release: the text after "KEY=", its quotes taken off.
std::string release_value(std::string_view content, std::string_view key) {
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t end = content.find('\n', pos);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = text::trim(content.substr(pos, end - pos));
    // Steps past the line break before any continue, so a skipped line cannot stall the loop.
    // After a last line without a break, pos lies beyond the end and the loop stops.
    pos = end + 1;
    // The "=" must follow the key directly, so "ID" does not match "ID_LIKE=debian".
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string_view value = line.substr(key.size() + 1);
    // At least two characters are needed, or a lone quote would count as both the opening and the
    // closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    std::string out;
    for (const char c : value) {
      if (c != '\\') out += c;
    }
    return std::string(text::trim(out));
  }
  return {};
}

}  // namespace

ReportTexts report_markdown(const ReportHeader& header, const std::vector<SelftestStep>& rows,
                            const std::vector<std::string>& log, const ReportPrivacy& privacy) {
  auto clean = [&](std::string_view value) { return redact_report(value, privacy); };
  std::string md = "# Tam Boa agent test\n\n";
  md += "- Agent: " + clean(header.agent) + "\n";
  md += "- Version: " + clean(header.version) + "\n";
  md += "- OS: " + clean(header.os) + "\n";
  md += "- App: " + clean(header.app) + "\n\n";
  nlohmann::ordered_json steps = nlohmann::ordered_json::array();
  for (const auto& row : rows) {
    // Redacted once and used in both texts, so they cannot differ in what they hide.
    const std::string detail = clean(row.detail);
    const std::string timing = row.ms ? " (" + std::to_string(*row.ms) + " ms)" : "";
    md += "- " + row.id + " " + std::string(status_word(row.status)) + timing + ": " + detail + "\n";
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["id"] = row.id;
    object["status"] = std::string(status_word(row.status));
    object["detail"] = detail;
    steps.push_back(std::move(object));
  }
  if (!log.empty()) {
    md += "\n## Log\n\n";
    for (const auto& line : log) md += "- " + clean(line) + "\n";
  }
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  document["steps"] = std::move(steps);
  // Written by the JSON library, so a control character or a broken byte
  // in an agent's text still gives a document every reader accepts.
  return {std::move(md), document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

std::string os_name(const std::filesystem::path& os_release) {
  // Links are followed because /etc/os-release is commonly one. The limit is 65536 bytes.
  const auto read = platform::read_regular_file(os_release.string(), {.limit = 64u << 10, .follow_link = true});
  if (read.error != 0) return "linux";
  const std::string content = text::valid_utf8(read.bytes);
  const std::string id = release_value(content, "ID");
  const std::string version = release_value(content, "VERSION_ID");
  // A version without an ID is not used: the result is then plain "linux".
  if (id.empty()) return "linux";
  return version.empty() ? id : id + " " + version;
}

std::string report_name(const std::filesystem::path& folder) {
  std::filesystem::path trimmed = folder;
  // A path ending in a separator has no filename: "/tmp/run/" is first cut to "/tmp/run", which
  // gives "run". The root "/" still has none and gives "report".
  if (!trimmed.has_filename()) trimmed = trimmed.parent_path();
  const std::string name = trimmed.filename().string();
  return name.empty() ? "report" : name;
}

}  // namespace tamboa::selftest
