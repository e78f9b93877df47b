/*
 * Pins what the self-test's report says. One report_markdown call turns a header, step rows, log
 * lines and a ReportPrivacy value into both a Markdown and a JSON text; os_name reads a system's
 * id and version from a file, and report_name takes a name from a folder path. The report tests
 * share one privacy value, so their expected texts also show which input gives way to [path] or
 * [redacted]. Texts are compared whole, so a change of wording, spacing or step order fails here.
 */
#include "desktop/native/selftest/report.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::selftest {
namespace {

namespace fs = std::filesystem;
using testing::write_bytes;

// The listed word is what turns "ann's agent" into "[redacted]'s agent" below. A path that
// contains it, such as /home/ann/x, becomes a single [path] instead.
const ReportPrivacy report_privacy{"/tmp/tamboa-selftest-claude-1", {"ann"}};

// Only the card row has a time, to show where it is printed. The failsafe row puts a path, a
// key-like word, quotes and a backslash into one detail, so redaction and escaping are checked
// together.
std::vector<SelftestStep> rows() {
  using S = StepStatus;
  return {
      {"hook", S::pass, "Hook called by Claude Code 2.1.139.", std::nullopt},
      {"card", S::pass, "Card appeared on the dorvel.", 350},
      {"approve", S::wait, "Press Approve on the dorvel.", std::nullopt},
      {"deny", S::fail, "Deny was pressed but the test file exists, so the command ran.", std::nullopt},
      {"question", S::skip, "This agent has no question card in Tam Boa.", std::nullopt},
      {"jump", S::wait, "Press Jump, then confirm yes or no.", std::nullopt},
      {"failsafe", S::wait, "Saw /home/ann/x and sk-live123 \"quoted\" \\ here", std::nullopt},
      {"restore", S::wait, "Press Restore when you want uninstall checked.", std::nullopt},
  };
}

// sk-live123 does not contain the listed word, yet it is redacted, so the report also removes text
// by its shape.
TEST(Report, MarkdownAndJsonByteForByte) {
  const ReportHeader header{"Claude Code", "2.1.139", "debian 12", "0.4.0"};
  const auto texts = report_markdown(header, rows(),
                                     {"hook agent=claude version=2.1.139 kind=called",
                                      "hook agent=claude version=2.1.139 kind=card"},
                                     report_privacy);
  // Quotes and the backslash stay as they are in Markdown. The time stands between status and
  // colon, as in "card PASS (350 ms):", and untimed rows have no brackets.
  EXPECT_EQ(texts.markdown,
            "# Tam Boa agent test\n"
            "\n"
            "- Agent: Claude Code\n"
            "- Version: 2.1.139\n"
            "- OS: debian 12\n"
            "- App: 0.4.0\n"
            "\n"
            "- hook PASS: Hook called by Claude Code 2.1.139.\n"
            "- card PASS (350 ms): Card appeared on the dorvel.\n"
            "- approve WAIT: Press Approve on the dorvel.\n"
            "- deny FAIL: Deny was pressed but the test file exists, so the command ran.\n"
            "- question SKIP: This agent has no question card in Tam Boa.\n"
            "- jump WAIT: Press Jump, then confirm yes or no.\n"
            "- failsafe WAIT: Saw [path] and [redacted] \"quoted\" \\ here\n"
            "- restore WAIT: Press Restore when you want uninstall checked.\n"
            "\n"
            "## Log\n"
            "\n"
            "- hook agent=claude version=2.1.139 kind=called\n"
            "- hook agent=claude version=2.1.139 kind=card\n");
  // The JSON holds only id, status and detail: the header, the log and the card's 350 ms are left
  // out. These are raw strings, so each backslash shown is a byte of the output.
  EXPECT_EQ(texts.json,
            R"({"steps":[{"id":"hook","status":"PASS","detail":"Hook called by Claude Code 2.1.139."},)"
            R"({"id":"card","status":"PASS","detail":"Card appeared on the dorvel."},)"
            R"({"id":"approve","status":"WAIT","detail":"Press Approve on the dorvel."},)"
            R"({"id":"deny","status":"FAIL","detail":"Deny was pressed but the test file exists, so the command ran."},)"
            R"({"id":"question","status":"SKIP","detail":"This agent has no question card in Tam Boa."},)"
            R"({"id":"jump","status":"WAIT","detail":"Press Jump, then confirm yes or no."},)"
            R"({"id":"failsafe","status":"WAIT","detail":"Saw [path] and [redacted] \"quoted\" \\ here"},)"
            R"({"id":"restore","status":"WAIT","detail":"Press Restore when you want uninstall checked."}]})");
}

// Header fields go through the same redaction as details, and an empty log drops the "## Log"
// heading along with its lines.
TEST(Report, RightAfterTheBeginThereIsNoLogAndTheHeaderIsRedacted) {
  const ReportHeader header{"ann's agent", "unknown", "linux", "C:\\Users\\ann\\app"};
  const auto texts = report_markdown(header, {{"hook", StepStatus::fail, "x", std::nullopt}}, {}, report_privacy);
  EXPECT_EQ(texts.markdown,
            "# Tam Boa agent test\n\n- Agent: [redacted]'s agent\n- Version: unknown\n- OS: linux\n- App: [path]\n\n"
            "- hook FAIL: x\n");
}

TEST(Report, ATabAndALineBreakInAnAgentsTextStillGiveJsonThatPythonReads) {
  std::vector<SelftestStep> steps{{"hook", StepStatus::pass, "Hook called by my\tagent\nx \x01 \xff.", std::nullopt}};
  const auto texts = report_markdown({"my\tagent", "1", "linux", "0"}, steps, {}, report_privacy);
  EXPECT_EQ(texts.json, "{\"steps\":[{\"id\":\"hook\",\"status\":\"PASS\",\"detail\":\"Hook called by my\\tagent\\nx "
                        "\\u0001 \xef\xbf\xbd.\"}]}");
  // A real parser has the last word: Python's strict decode raises on a bad UTF-8 byte and
  // json.loads on a raw control character in a string, and either would end in a non-zero exit
  // code. "1 1" means one tab and one line break survived.
  testing::ChildSpec spec;
  spec.argv = {"/usr/bin/python3", "-c",
               "import json,sys; d=json.loads(sys.stdin.buffer.read().decode('utf-8')); "
               "print(d['steps'][0]['detail'].count('\\t'), d['steps'][0]['detail'].count('\\n'))"};
  spec.stdin_bytes = texts.json;
  const auto parsed = testing::run_child(spec);
  EXPECT_EQ(parsed.exit_code, 0) << parsed.err;
  EXPECT_EQ(parsed.out, "1 1\n");
}

class OsName : public testing::TempHome {};

// The answer is ID, then a blank and VERSION_ID if there is one. Blanks around a line and either
// kind of quote are dropped, PRETTY_NAME is not used, and without an ID line the answer is
// "linux".
TEST_F(OsName, TheSystemsIdAndVersion) {
  const struct {
    const char* name;
    const char* content;
    const char* os;
  } cases[] = {
      {"debian", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n",
       "debian 12"},
      {"no version", "ID=arch\nBUILD_ID=rolling\n", "arch"},
      {"single quotes and blanks", "  ID='fedora'  \nVERSION_ID='40'\n", "fedora 40"},
      {"ID_LIKE is not ID", "ID_LIKE=debian\n", "linux"},
      {"empty", "", "linux"},
  };
  for (const auto& c : cases) {
    write_bytes(home / "os-release", c.content);
    EXPECT_EQ(os_name(home / "os-release"), c.os) << c.name;
  }
  EXPECT_EQ(os_name(home / "missing"), "linux");
}

// A trailing slash does not empty the name. A path with no last component falls back to "report",
// so there is still a name to use for the files.
TEST(ReportName, TheTestFoldersLastComponent) {
  EXPECT_EQ(report_name("/tmp/tamboa-selftest-claude-1"), "tamboa-selftest-claude-1");
  EXPECT_EQ(report_name("/tmp/tamboa-selftest-claude-1/"), "tamboa-selftest-claude-1");
  EXPECT_EQ(report_name("/"), "report");
  EXPECT_EQ(report_name(""), "report");
}

}  // namespace
}  // namespace tamboa::selftest
