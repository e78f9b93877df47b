#pragma once
// Where the model comes from when a Grok or Antigravity payload names none:
// the agents' own files. Every read is bounded and opened safely; not
// finding a model is a normal outcome.
#include "platform/json_text.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::live {

inline constexpr std::size_t grok_config_limit = 65536;
inline constexpr std::size_t antigravity_summary_limit = 262144;

// `default` in the `[models]` table of a config.toml text.
std::optional<std::string> config_default_model(std::string_view toml);

// The text quoted after the "current_model_id" key of a summary.json text.
std::optional<std::string> summary_model(std::string_view summary);

// GROK_HOME when that folder exists, else `.grok` under USERPROFILE (HOME
// when that is unset) when it exists.
std::optional<std::string> grok_folder();

// The default model in `config.toml` of Grok's folder.
std::optional<std::string> grok_config_model(const std::string& folder);

// The model in a `summary.json` in the folders the payload's transcript and
// artifact paths name, or in their parents.
std::optional<std::string> antigravity_summary_model(const json_text::Json& payload);

}  // namespace tamboa::live
