/*
 * Decides from a payload's mode and schema whether its form can be answered. The url mode is ruled
 * out first; after that a schema, if there is one, decides alone, and the mode counts again only
 * without one.
 */
#include "adapters/live/elicitation.hpp"

#include "adapters/live/payload_fields.hpp"

#include <nlohmann/json.hpp>

namespace tamboa::live {
namespace {

using std::string_view_literals::operator""sv;

constexpr std::string_view plain_types[] = {"boolean"sv, "integer"sv, "string"sv, "number"sv};

// Real forms are shallow; a schema nested deeper than this is refused
// rather than walked.
constexpr int max_schema_depth = 32;

bool answerable(const json_text::Json& schema, int depth) {
  if (depth > max_schema_depth || !schema.is_object()) return false;
  const json_text::Json* choices = member(schema, "enum");
  // Tested before the type, so an enum needs no type beside it; the choices themselves are not
  // examined.
  if (choices != nullptr && choices->is_array()) return true;
  const json_text::Json* type = member(schema, "type");
  if (type == nullptr || !type->is_string()) return false;
  const std::string& word = type->get_ref<const std::string&>();
  for (const std::string_view plain : plain_types) {
    if (word == plain) return true;
  }
  if (word != "object") return false;
  const json_text::Json* properties = member(schema, "properties");
  // An object without properties offers nothing to fill in. Below, a single unsuitable property,
  // such as one of type `array` without an enum, refuses the whole form.
  if (properties == nullptr || !properties->is_object() || properties->empty()) return false;
  for (const auto& property : *properties) {
    if (!answerable(property, depth + 1)) return false;
  }
  return true;
}

}  // namespace

// The root is depth 0, so properties down to depth 32 are still examined.
bool schema_answerable(const json_text::Json& schema) { return answerable(schema, 0); }

const json_text::Json* requested_schema(const json_text::Json& payload) {
  const json_text::Json* schema = member(payload, "requested_schema");
  if (schema == nullptr || schema->is_null()) schema = member(payload, "requestedSchema");
  return schema != nullptr && !schema->is_null() ? schema : nullptr;
}

bool elicitation_answerable(const json_text::Json& payload) {
  const std::string mode = elicitation_mode(payload);
  if (mode == "url") return false;
  if (const json_text::Json* schema = requested_schema(payload)) return schema_answerable(*schema);
  return mode == "form";
}

}  // namespace tamboa::live
