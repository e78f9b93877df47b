#pragma once
// Whether an elicitation can be answered on a card: only forms whose fields
// are plain values or choices, never a web address to visit.
#include "adapters/json_text.hpp"

namespace tamboa::live {

bool elicitation_answerable(const json_text::Json& payload);

// An enum, a plain typed value, or an object whose every property is one.
bool schema_answerable(const json_text::Json& schema);

}  // namespace tamboa::live
