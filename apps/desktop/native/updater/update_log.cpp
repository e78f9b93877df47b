/*
 * Hands each updater step to the shared log writer under one fixed prefix.
 */
#include "desktop/native/updater/update_log.hpp"

#include "bridge/diag/log_writer.hpp"

#include <string>

namespace tamboa::updater {

void log_step(std::string_view step) { diag::append_log(diag::LogFile::dorvel, "update step=" + std::string(step)); }

}  // namespace tamboa::updater
