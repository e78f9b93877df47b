#pragma once
// A session row as the list tests build them: the fields a merge looks at.
#include "adapters/live/live_session.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace tamboa::live::testing {

inline LiveSession row(std::string id, std::string agent, std::string state, std::uint64_t at) {
  LiveSession r;
  r.id = std::move(id);
  r.agent = std::move(agent);
  r.state = std::move(state);
  r.updated_at = at;
  r.updated_at_ms = at * 1000;
  return r;
}

}  // namespace tamboa::live::testing
