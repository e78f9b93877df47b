#pragma once
// Whether an elicitation can be answered on a card: only forms whose fields
// are plain values or choices, never a web address to visit.
#include "platform/json_text.hpp"

namespace tamboa::live {

bool elicitation_answerable(const json_text::Json& payload);

// The form's schema: "requested_schema", else "requestedSchema"; a null
// value counts as absent. The card test and the reply read it alike, so an
// answer shown on a card is never dropped from the reply.
const json_text::Json* requested_schema(const json_text::Json& payload);

// An enum, a plain typed value, or an object whose every property is one.
bool schema_answerable(const json_text::Json& schema);

}  // namespace tamboa::live
