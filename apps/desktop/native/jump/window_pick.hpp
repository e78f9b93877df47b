#pragma once
// The window search: every top-level window of another program scored
// against the session (its title, its project, its agent), the best one
// picked, and the name the answer gives its program.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/screen_shell.hpp"

namespace tamboa::jump {

struct JumpRequest {
  std::string agent;  // the page's display name or the agent key
  std::string title;
  std::string project;
  std::string session_id;  // empty when the page sent none
};

struct WindowCandidate {
  std::string title;  // trimmed
  std::string exe;    // the program image's file name without its extension
  std::uint64_t window = 0;
  bool operator==(const WindowCandidate&) const = default;
};

// The needle within the haystack, ASCII letters in any case; an empty
// needle is always there.
bool contains_ascii_nocase(std::string_view haystack, std::string_view needle);

// The process's program name as a candidate shows it; empty when unknown.
using ExeOf = std::function<std::string(std::int64_t pid)>;
std::string exe_of_process(std::int64_t pid);

// The windows worth scoring, in their order: titled, and not this
// program's own.
std::vector<WindowCandidate> candidates(const std::vector<shell::TopWindow>& windows, const ExeOf& exe_of);

// The candidate's score for the request; 0 never wins.
int window_score(const JumpRequest& request, const WindowCandidate& candidate);

// The highest-scoring candidate, the earlier on a tie; none when none
// scores above 0.
std::optional<std::size_t> pick_window(const JumpRequest& request, const std::vector<WindowCandidate>& candidates);

// The answer's name for a picked window's program (its lower-cased name).
std::string host_name(std::string_view exe);

}  // namespace tamboa::jump
