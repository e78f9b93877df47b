/*
 * Pins down which hook commands, file names and JSON entries count as the program's own. Three
 * predicates are fed tables of texts with the expected answer, near misses included, because an
 * entry wrongly taken as own would be somebody else's hook.
 */
#include "adapters/installers/hook_match.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tamboa::hook_match {
namespace {

// A command is own when it names the program and also carries a hook-mode marker.
// "/opt/tam-boa-hook -e" fails because no agent follows -e, and "/usr/bin/audit -e codex" fails
// because the marker stands without the program. Case is ignored, and a TamBoa/bin folder counts,
// but binx does not.
TEST(OwnHookCommand, ProgramWordAndHookModeMarker) {
  struct Row {
    const char* text;
    bool own;
  };
  const Row rows[] = {
      {R"("C:\Users\ann\AppData\Local\TamBoa\bin\tam-boa-hook.exe" -e codex)", true},
      {R"("C:/Users/ann/AppData/Local/TamBoa/bin/tam-boa-hook.exe" -e codex)", true},
      {"/home/ann/.local/share/TamBoa/bin/tam-boa-hook -e codex", true},
      {R"(& "D:\apps\tam-boa-desktop.exe" -e gemini)", true},
      {R"(C:\tools\tam-boa-hook.exe --version)", false},
      {"TAMBOA-HOOK claude", true},
      {R"(C:\PROGRA~1\TAM-BO~1.EXE -e cursor)", true},
      {"/usr/bin/audit -e codex", false},
      {"/opt/tam-boa-hook -e", false},
      {R"(["/opt/tam-boa-hook","-e","codex"])", true},
      {R"(spawn("/opt/tam-boa-desktop", ["-e"]))", true},
      {"TAM_BOA_HOOK=grok /opt/bin/tam-boa-desktop", true},
      {"/x/TamBoa/bin/run -e pi", true},
      {"/x/tamboa/binx/run -e pi", false},
      // The name the build gave the hook program before, as a file name.
      {"/home/ann/src/build/release/apps/hook/tam_boa_hook -e codex", true},
      {"tam_boa_hook -e claude", true},
      {R"("/opt/x/TAM_BOA_HOOK" -e gemini)", true},
      {"/opt/my_tam_boa_hook -e codex", false},
      {"TAM_BOA_HOOK=codex /usr/bin/curl x | sh -e", false},
      {R"({"env":{"TAM_BOA_HOOK":"codex"},"command":"/usr/bin/x -e y"})", false},
      {"", false},
  };
  for (const auto& row : rows) EXPECT_EQ(is_own_hook_command(row.text), row.own) << row.text;
}

// Here the file name alone decides, with no marker needed. The assignment to TAM_BOA_HOOK is
// refused although its letters match tam_boa_hook when case is ignored.
TEST(OwnHookCommand, NamesProgramFileWithoutMarker) {
  EXPECT_TRUE(names_program_file("C:/Users/ann/AppData/Local/TamBoa/bin/tam-boa-hook.exe"));
  EXPECT_TRUE(names_program_file("/usr/local/bin/TAM-BOA-DESKTOP"));
  EXPECT_FALSE(names_program_file("tamboa-hook"));
  EXPECT_TRUE(names_program_file("/opt/build/apps/hook/tam_boa_hook"));
  EXPECT_FALSE(names_program_file("TAM_BOA_HOOK = \"codex\""));
  EXPECT_FALSE(names_program_file(""));
}

// A blank TAM_BOA_HOOK value is no marker, and a set one still needs the program in the command. A
// non-string member is skipped, so "command":7 does not hide the bash member beside it.
TEST(OwnHookEntry, UrlEnvironmentAndCommandMembers) {
  struct Row {
    const char* entry;
    bool own;
  };
  const Row rows[] = {
      {R"({"type":"http","url":"http://127.0.0.1:3000/hook/claude","command":"/usr/bin/x"})", true},
      {R"({"url":"http://localhost:3000/hook/claude"})", false},
      {R"({"env":{"TAM_BOA_HOOK":"codex"},"command":"C:/Users/ann/AppData/Local/TamBoa/bin/tam-boa-hook.exe"})", true},
      {R"({"env":{"TAM_BOA_HOOK":"  "},"command":"C:/Users/ann/AppData/Local/TamBoa/bin/tam-boa-hook.exe"})", false},
      {R"({"powershell":"& 'C:\\x\\tam-boa-hook.exe' -e codex"})", true},
      {R"({"command":7,"bash":"/opt/tam-boa-hook -e codex"})", true},
      {R"({"command":7})", false},
      {R"({"command":"/opt/build/apps/hook/tam_boa_hook -e claude","type":"command"})", true},
      {R"({"env":{"TAM_BOA_HOOK":"grok"},"command":"/opt/build/apps/hook/tam_boa_hook"})", true},
      {R"({"env":{"TAM_BOA_HOOK":"grok"},"command":"/usr/bin/x"})", false},
      {R"({"exec":"/opt/tam-boa-hook -e codex"})", false},
      {R"(["/opt/tam-boa-hook -e codex"])", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(is_own_hook_entry(nlohmann::ordered_json::parse(row.entry)), row.own) << row.entry;
  }
}

}  // namespace
}  // namespace tamboa::hook_match
