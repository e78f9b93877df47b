#pragma once
// The question, approval or plan a session row puts in front of the user.
#include <string>
#include <vector>

namespace tamboa::live {

struct SessionCue {
  std::string kind;  // "question", "approval" or "plan"
  std::string agent;
  std::string text;
  std::vector<std::string> options;
  bool can_answer = false;
  std::string jump_target;

  bool operator==(const SessionCue&) const = default;
};

}  // namespace tamboa::live
