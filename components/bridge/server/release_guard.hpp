#pragma once
// A waiting request whose hook went away. The waiting route arms a guard
// right after it adds its entry and disarms it when its wait ends; when the
// route's task is dropped instead (the hook's connection closed), the
// guard's end starts the release as a task of its own, so it runs after the
// route is gone.
#include <memory>
#include <string>

#include "platform/runtime/task.hpp"

namespace tamboa::server {

struct BridgeState;

class ReleaseGuard {
 public:
  ReleaseGuard(std::shared_ptr<BridgeState> bridge, std::string id);
  ReleaseGuard(ReleaseGuard&& other) noexcept;
  ReleaseGuard& operator=(ReleaseGuard&&) = delete;
  ReleaseGuard(const ReleaseGuard&) = delete;
  ReleaseGuard& operator=(const ReleaseGuard&) = delete;
  ~ReleaseGuard() { release_on_drop(); }

  // The wait ended normally: nothing to release.
  void disarm() { armed_ = false; }

 private:
  // Still armed: disarms and spawns release_request on the bridge's
  // runtime; without one, nothing happens.
  void release_on_drop();

  std::shared_ptr<BridgeState> bridge_;
  std::string id_;
  bool armed_ = true;
};

// Removes the entry and answers it Released, sends the new card list
// before unlocking, then turns its session row back from waiting. An entry
// already gone changes nothing.
runtime::Task<void> release_request(std::string id, std::shared_ptr<BridgeState> bridge);

}  // namespace tamboa::server
