#pragma once
// The two lists of agents the pages show, built fresh on every call: the
// connect page's catalogue of 23 connectable agents with the support word
// of each one found, and the settings page's overview of every known agent
// with its hook state and auto-run switch. Blocking (agent detection).
#include <string>
#include <vector>

#include "desktop/native/connect/detect.hpp"

namespace tamboa::connect {

struct ConnectCatalogEntry {
  std::string id;
  std::string name;
  std::string support;
  std::string note;
  std::string kind;  // "claude" or "user"
};

struct AgentOverview {
  std::string id;
  std::string name;
  bool present = false;
  bool connected = false;
  bool autoRunOn = false;
  bool stale = false;
  bool needsTrust = false;
  bool needsRestart = false;
  bool needsEnable = false;
  bool trusted = false;
};

std::vector<ConnectCatalogEntry> connect_catalog_blocking(const detect::DetectOptions& options = {});
std::vector<AgentOverview> agents_overview_blocking(const detect::DetectOptions& options = {});

// The replies: members in the order the pages read them.
std::string catalog_json(const std::vector<ConnectCatalogEntry>& entries);
std::string overview_json(const std::vector<AgentOverview>& rows);

}  // namespace tamboa::connect
