#pragma once
// The per-user places of the Linux mapping, read afresh from the
// environment on every call. Only absolute folders count: a relative one
// would land wherever the program happens to run.
#include <filesystem>
#include <optional>

namespace tamboa::platform {

// XDG_CONFIG_HOME when absolute, else HOME/.config (the configuration base
// that stands for %APPDATA%).
std::optional<std::filesystem::path> config_base();

// XDG_DATA_HOME when absolute, else HOME/.local/share (the per-user data
// base that stands for %LOCALAPPDATA%).
std::optional<std::filesystem::path> data_base();

}  // namespace tamboa::platform
