/*
 * Builds the application configuration from the web files and script hashes compiled into the
 * program, or from empty tables when TAMBOA_EMBEDDED_WEB is not defined.
 */
#include "desktop/native/app/app_setup_seams.hpp"


#ifdef TAMBOA_EMBEDDED_WEB
#include "desktop/native/assets/embedded/embedded.hpp"
#endif

namespace tamboa::app::seams {

app_config::AppConfig build_configuration() {
#ifdef TAMBOA_EMBEDDED_WEB
  return app_config::build(assets::embedded_table(), assets::embedded_script_hashes());
#else
  return app_config::build({}, {});
#endif
}

}  // namespace tamboa::app::seams
