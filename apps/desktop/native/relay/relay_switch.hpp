#pragma once
// relay.json's switch for the cloud relay: {"enabled": true} turns it on;
// anything else (no file, not JSON, not an object, no boolean) means off.
#include <filesystem>

namespace tamboa::relay {

bool read_relay_switch(const std::filesystem::path& config);

}  // namespace tamboa::relay
