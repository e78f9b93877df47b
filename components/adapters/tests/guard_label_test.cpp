/*
 * Checks which warning label command::guard_label gives a command, judged from its text, its tool
 * kind, a stays-inside flag and a set of on/off switches. Each test feeds fixed inputs and
 * compares the optional label, where nullopt means that no enabled rule matched. The first table
 * covers the text rules, the second pairs each switch with its own label, and the last test covers
 * the two rules that follow the tool kind.
 */
#include "adapters/command/guard_label.hpp"

#include <gtest/gtest.h>

namespace tamboa {
namespace {

using command::GuardSwitches;

constexpr GuardSwitches all_on{true, true, true, true, true};
constexpr GuardSwitches all_off{};

// The enum value doubles as the index into the switches, so the order of Guard and of
// GuardSwitches must agree. Value-initialising s leaves the other switches off, so a label can
// come from one rule alone.
GuardSwitches only(command::Guard guard) {
  GuardSwitches s{};
  s[static_cast<std::size_t>(guard)] = true;
  return s;
}

TEST(GuardLabel, WordAndSubstringRules) {
  using command::Guard;
  struct Row {
    const char* text;
    GuardSwitches switches;
    bool stays_inside;
    std::optional<std::string_view> label;
  };
  const std::string_view del = "delete outside the project", git = "rewrites git history",
                         admin = "asks for admin rights";
  // Matching ignores case and respects word edges: RM and x;rm-rf count as rm, while rmx and farm
  // do not. The last two rows share one text: outside the project the delete rule wins, inside it
  // that rule is passed over and the git rule comes next.
  const Row rows[] = {
      {"RM -rf /tmp", only(Guard::delete_outside), false, del},
      {"rm", only(Guard::delete_outside), false, del},
      {"x;rm-rf", only(Guard::delete_outside), false, del},
      {"rmx file", only(Guard::delete_outside), false, std::nullopt},
      {"farm file", only(Guard::delete_outside), false, std::nullopt},
      {"rm -rf build", only(Guard::delete_outside), true, std::nullopt},  // stays inside
      {"Remove-Item C:\\x", only(Guard::delete_outside), false, del},
      {"cmd /c DEL /q x", only(Guard::delete_outside), false, del},
      {"rmdir x", only(Guard::delete_outside), false, del},
      {"rm -rf /tmp", all_off, false, std::nullopt},
      {"git push -f", only(Guard::git_history), true, git},
      {"git push --force-with-lease", only(Guard::git_history), true, git},
      {"git push origin main", only(Guard::git_history), true, std::nullopt},
      {"git push-f", only(Guard::git_history), true, std::nullopt},
      {"GIT RESET --HARD HEAD~1", only(Guard::git_history), true, git},
      {"git filter-branch --all", only(Guard::git_history), true, git},
      {"git rebase -i main", only(Guard::git_history), true, git},
      {"git reset --soft", only(Guard::git_history), true, std::nullopt},
      {"sudo apt update", only(Guard::admin), true, admin},
      {"echo x|SUDO tee", only(Guard::admin), true, admin},
      {"pseudocode", only(Guard::admin), true, std::nullopt},
      {"runas /user:admin cmd", only(Guard::admin), true, admin},
      {"runas", only(Guard::admin), true, std::nullopt},  // needs the trailing blank
      {"gsudo cmd", only(Guard::admin), true, admin},
      // the first enabled rule wins
      {"sudo rm -rf / && git rebase", all_on, false, del},
      {"sudo rm -rf / && git rebase", all_on, true, git},
  };
  // ToolKind::other keeps the install and network rules out, so even the all_on rows are decided
  // by the text.
  for (const auto& row : rows) {
    EXPECT_EQ(command::guard_label(row.text, ToolKind::other, row.stays_inside, row.switches),
              row.label)
        << row.text;
  }
}

TEST(GuardLabel, EachSwitchEnablesItsOwnLabel) {
  // A call that every rule matches, under one switch at a time, by position.
  struct Row {
    ToolKind kind;
    std::string_view label;
  };
  const Row rows[command::guard_count] = {
      {ToolKind::install, "delete outside the project"},
      {ToolKind::install, "rewrites git history"},
      {ToolKind::install, "asks for admin rights"},
      {ToolKind::install, "package install"},
      {ToolKind::network, "network to an unknown host"},
  };
  // Switch i is checked against row i, so the rows must follow the order of the guards. Only the
  // last row needs another kind, because one call cannot be both install and network.
  for (std::size_t i = 0; i < command::guard_count; ++i) {
    GuardSwitches s{};
    s[i] = true;
    EXPECT_EQ(command::guard_label("sudo rm -rf / && git rebase", rows[i].kind, false, s),
              rows[i].label)
        << "switch " << i + 1;
  }
}

TEST(GuardLabel, InstallAndNetworkFollowTheKind) {
  using command::Guard;
  EXPECT_EQ(command::guard_label("npm i x", ToolKind::install, true, only(Guard::install)),
            "package install");
  EXPECT_EQ(command::guard_label("curl x", ToolKind::network, true, only(Guard::network)),
            "network to an unknown host");
  // The kind picks the rule and the switch must allow it: an install call under the network switch
  // alone gets no label.
  EXPECT_EQ(command::guard_label("npm i x", ToolKind::install, true, only(Guard::network)),
            std::nullopt);
  EXPECT_EQ(command::guard_label("curl x", ToolKind::network, true, only(Guard::install)),
            std::nullopt);
  // the default policy: delete, force and admin on; install and network off
  const GuardSwitches defaults{true, true, true, false, false};
  EXPECT_EQ(command::guard_label("npm i x", ToolKind::install, true, defaults), std::nullopt);
  // The install switch is off here, so the label comes from the sudo in the text.
  EXPECT_EQ(command::guard_label("sudo npm i x", ToolKind::install, true, defaults),
            "asks for admin rights");
}

}  // namespace
}  // namespace tamboa
