/*
 * Keeps one process-wide lookup pointer, held atomically so it can be installed while other
 * threads ask for texts.
 */
#include "account/native_text.hpp"

#include <atomic>

namespace tamboa::account {
namespace {

std::atomic<NativeTextLookup> installed{nullptr};

}  // namespace

void set_native_text_lookup(NativeTextLookup lookup) { installed.store(lookup); }

std::string native_text(std::string_view key, std::string_view english) {
  // Loaded once, so the pointer tested is the pointer called.
  if (const auto lookup = installed.load()) return lookup(key);
  return std::string(english);
}

}  // namespace tamboa::account
