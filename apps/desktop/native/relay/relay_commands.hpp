#pragma once
// The relay's page commands: relay_status, relay_set_enabled and
// cloud_plugin_reveal, for the cloud relay block of the settings page.
#include "desktop/native/ipc/command.hpp"
#include "desktop/native/relay/relay_record.hpp"

#include <span>
#include <string>

namespace tamboa::relay {

std::span<const ipc::Command<RelayRecord>> relay_commands();

// The relay_status reply.
std::string status_json(const RelayRecord& record);

// "{\n  \"enabled\": true\n}\n", or false.
std::string switch_file_text(bool enabled);

}  // namespace tamboa::relay
