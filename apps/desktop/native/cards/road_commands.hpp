#pragma once
// The page commands of the cards, the decisions, the sessions and the page
// signals, as rows of the one command model; the router joins them.
#include "desktop/native/ipc/command.hpp"

#include <span>
#include <string_view>

namespace tamboa::app {

struct Road;

std::span<const ipc::Command<Road>> road_commands();

// The Dorvel page's mirrors show the cards but never decide them.
bool is_mirror_window(std::string_view window);

}  // namespace tamboa::app
