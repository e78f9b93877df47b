#include "desktop/native/relay/relay_state.hpp"

namespace tamboa::relay {

std::atomic<bool> ENABLED{false};

}  // namespace tamboa::relay
