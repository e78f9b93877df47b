#include "bridge/server/quiet_timers.hpp"

namespace tamboa::server {

void arm_quiet_timer(BridgeState&, const std::string&, const std::string&, const std::string&) {}

}  // namespace tamboa::server
