#pragma once
// The record the self-test commands work through: the application's
// running-bridge and self-test slots (taken in that order when both are
// held), the process-wide pause flag, the Dorvel page's ready flag, the
// blocking pool and the places tests move. Made once by the application
// run; fresh in each test.
#include <atomic>
#include <filesystem>
#include <optional>

#include "bridge/server/bridge_start.hpp"
#include "desktop/native/selftest/selftest_run.hpp"
#include "platform/runtime/slot.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::selftest {

struct SelftestOptions {
  // Where test folders are made; empty: the system's temporary folder.
  std::filesystem::path temp_folder;
  std::filesystem::path os_release = "/etc/os-release";
};

struct SelftestHost {
  runtime::Slot<std::optional<server::BridgeHandle>>& running_bridge;
  runtime::Slot<std::optional<SelftestRun>>& run;
  // While set, the Dorvel page's signals leave the bridge's page flag off.
  std::atomic<bool>& paused;
  // The Dorvel page has reported ready; none: it never does.
  const std::atomic<bool>* dorvel_page_ready = nullptr;
  runtime::Executor blocking;
  SelftestOptions options{};
};

}  // namespace tamboa::selftest
