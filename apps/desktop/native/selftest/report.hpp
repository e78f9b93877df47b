#pragma once
// The self-test's report: a Markdown text for people and a JSON step
// document for tools, every outside text in them redacted first. Pure: it
// reads and writes no file.
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/native/selftest/redact.hpp"
#include "desktop/native/selftest/step_texts.hpp"

namespace tamboa::selftest {

struct ReportHeader {
  std::string agent;
  std::string version;
  std::string os;
  std::string app;
};

struct ReportTexts {
  std::string markdown;
  std::string json;  // {"steps":[{"id","status","detail"},...]}, one line
};

ReportTexts report_markdown(const ReportHeader& header, const std::vector<SelftestStep>& rows,
                            const std::vector<std::string>& log, const ReportPrivacy& privacy);

// The running system as os-release names it: its ID and VERSION_ID
// ("debian 12"); "linux" when the file says neither. (The pretty name holds
// a "/", which the report would show as a path.)
std::string os_name(const std::filesystem::path& os_release = "/etc/os-release");

// The name both report files take: the test folder's last component, or
// "report" when it has none.
std::string report_name(const std::filesystem::path& folder);

}  // namespace tamboa::selftest
