#pragma once
// Key grabs that record what is held; tests press chords by hand.
#include "platform/shell/key_grabs.hpp"

#include <vector>

namespace tamboa::shell {

class FakeKeyGrabs : public KeyGrabs {
 public:
  std::optional<std::string> grab(const KeyChord& chord) override;
  void release(const KeyChord& chord) override;
  bool held(const KeyChord& chord) const override;
  void set_handler(std::function<void(const KeyChord&, KeyState)> handler) override;

  // Delivers the event as the system would: only for a held chord.
  void press(const KeyChord& chord, KeyState state = KeyState::pressed);

  std::vector<KeyChord> grabbed;
  // Chords the system refuses.
  std::vector<KeyChord> refused;

 private:
  std::function<void(const KeyChord&, KeyState)> handler_;
};

}  // namespace tamboa::shell
