#pragma once
// The Dorvel window's place as its page commands reach it: bounds requests,
// the display list, typing, hit rectangles.
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/dorvel/dorvel_state.hpp"
#include "desktop/native/ipc/command.hpp"
#include "platform/runtime/task.hpp"

#include <nlohmann/json.hpp>

#include <span>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::dorvel {

struct BoundsOptions {
  std::chrono::milliseconds verify_limit{110};
  std::chrono::milliseconds poll{8};
  std::chrono::milliseconds repair_wait{20};
};

bool bounds_unchanged(const place::DorvelShell& d, double width, double height, bool floating);
void remember_bounds_request(place::DorvelShell& d, const BoundsRequest& request);

// Runs as a task; answers once the window has the new size and x, or
// after the verification's time limit. `arrival` is the page call's place
// in the order the calls came (ipc::Request); a call that reaches the
// window after a later one is overtaken and places nothing. 0: no order.
runtime::Task<void> set_dorvel_bounds(place::DorvelShell& d, double width, double height, bool floating,
                                      std::uint64_t arrival = 0, BoundsOptions options = {});

// On the main thread.
// The display records as a JSON array.
nlohmann::json display_screens(place::DorvelShell& d);
void set_dorvel_typing(place::DorvelShell& d, bool typing);

// The Dorvel window's page commands, as rows of the one command model.
std::span<const ipc::Command<place::DorvelShell>> dorvel_commands();

}  // namespace tamboa::dorvel
