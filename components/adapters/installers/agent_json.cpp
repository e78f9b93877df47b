#include "adapters/installers/agent_json.hpp"

#include <nlohmann/json.hpp>

namespace tamboa::profile {

std::string json_file_text(const Document& document) {
  return document.dump(2, ' ', false, Document::error_handler_t::replace) + "\n";
}

}  // namespace tamboa::profile
