#pragma once
// How the installers hand back a result: the program's one value-or-error
// type, with the one-line text that tells the user why there is no value,
// or an error record of the caller's kind (a kind and a text) for callers
// that must tell one failure from another. Nothing here throws.
#include "platform/result.hpp"

#include <string>

namespace tamboa::installers {

using platform::Failure;
using platform::Result;

template <typename T>
using Answer = platform::Result<T>;

}  // namespace tamboa::installers
