#include "desktop/native/usage/usage_meter.hpp"

namespace tamboa::usage {

// Ends at once: no usage meter is kept in this build.
runtime::Task<void> usage_task() { co_return; }

}  // namespace tamboa::usage
