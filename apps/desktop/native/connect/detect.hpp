#pragma once
// Which coding agents this machine has, on which surfaces (a command-line
// tool, an editor extension, a desktop app), and for one agent whether the
// program's hook is connected and which follow-up step it still needs.
// Nothing is kept between calls; every source that fails adds nothing.
// Blocking work (folder walks, child processes): never on the window
// thread.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/installers/hook_program.hpp"

namespace tamboa::detect {

struct AgentSurface {
  std::string name;  // "CLI", "VS Code extension", ..., "Desktop app"
  bool present = true;
  std::string evidence;
  std::string support;  // the tier word for the surface
  bool operator==(const AgentSurface&) const = default;
};

struct DetectedAgent {
  std::string id;
  bool present = false;
  std::vector<AgentSurface> surfaces;
  bool operator==(const DetectedAgent&) const = default;
};

struct AgentHookState {
  bool connected = false;
  bool stale = false;
  bool needsTrust = false;
  bool needsRestart = false;
  bool needsEnable = false;
  bool operator==(const AgentHookState&) const = default;
};

struct DetectOptions {
  // Each child (snap, flatpak) is cut at this limit; its row is answered
  // from the other sources.
  std::chrono::milliseconds child_limit{std::chrono::seconds(10)};
  // How the expected hook command is built (tests name the program).
  hookbin::HookProgramOptions hook_program{};
};

// The 27 rows in table order, found or not.
std::vector<DetectedAgent> detect_agents(const DetectOptions& options = {});

// The folder holds a file within four levels below it, outside "skills"
// folders and without following links.
bool walk_dir(const std::filesystem::path& folder, int depth);

// The five flags of one agent id (compared byte for byte); all false for an
// id that is no agent kind or whose file cannot be found.
AgentHookState hook_states(std::string_view agent, const DetectOptions& options = {});

// Records the pet quest "connect-second" when at least two present agents
// are connected.
void note_second_connect(const DetectOptions& options = {});

// The list as the pages receive it: {id, present, surfaces} with each
// surface {name, present, evidence, support}.
std::string detected_json(const std::vector<DetectedAgent>& agents);

}  // namespace tamboa::detect
