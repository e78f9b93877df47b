/*
 * Keeps a list of held chords, refuses those a test has marked, and passes presses of held chords
 * to the handler.
 */
#include "platform/shell/fake/fake_key_grabs.hpp"

#include <algorithm>

namespace tamboa::shell {

std::optional<std::string> FakeKeyGrabs::grab(const KeyChord& chord) {
  if (std::find(refused.begin(), refused.end(), chord) != refused.end()) return "the chord is taken";
  // A repeated grab succeeds without a second entry.
  if (!held(chord)) grabbed.push_back(chord);
  return std::nullopt;
}

void FakeKeyGrabs::release(const KeyChord& chord) { std::erase(grabbed, chord); }

bool FakeKeyGrabs::held(const KeyChord& chord) const {
  return std::find(grabbed.begin(), grabbed.end(), chord) != grabbed.end();
}

void FakeKeyGrabs::set_handler(std::function<void(const KeyChord&, KeyState)> handler) {
  handler_ = std::move(handler);
}

void FakeKeyGrabs::press(const KeyChord& chord, KeyState state) {
  // Calling an empty std::function would throw.
  if (held(chord) && handler_) handler_(chord, state);
}

}  // namespace tamboa::shell
