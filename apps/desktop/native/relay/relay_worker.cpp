#include "desktop/native/relay/relay_worker.hpp"

namespace tamboa::relay {

// Starts no worker: the relay connection is not part of this build.
void start() {}

}  // namespace tamboa::relay
