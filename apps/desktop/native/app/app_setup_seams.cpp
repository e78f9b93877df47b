#include "desktop/native/app/app_setup_seams.hpp"

#include "desktop/native/app/bridge_startup.hpp"

namespace tamboa::app::seams {

void build_configuration() {}
void setup(AppHandle& app) { spawn_bridge_startup(app); }

}  // namespace tamboa::app::seams
