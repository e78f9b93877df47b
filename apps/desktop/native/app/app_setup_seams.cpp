#include "desktop/native/app/app_setup_seams.hpp"

namespace tamboa::app::seams {

void build_configuration() {}
void setup(AppHandle&) {}

}  // namespace tamboa::app::seams
