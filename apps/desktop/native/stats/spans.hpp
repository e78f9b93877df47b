#pragma once
// spans.json in the configuration folder: one compact JSON array of the
// granted requests, oldest first, at most 2000. The statistics card reads
// it; a granted decision appends to it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tamboa::stats {

inline constexpr std::string_view spans_file = "spans.json";
inline constexpr std::size_t max_spans = 2000;

struct SpanRecord {
  std::string agent;  // a canonical key
  std::int64_t start_unix = 0;
  std::int64_t end_unix = 0;
  std::optional<std::uint64_t> tokens;
  std::uint32_t requests = 0;
  std::vector<std::uint32_t> answer_ms;
  bool operator==(const SpanRecord&) const = default;
};

// Non-negative integers of the array, in order, as their low 32 bits.
std::vector<std::uint32_t> answer_ms_list(const nlohmann::json& elements);

// One element as a span; nothing when it is not a readable span.
std::optional<SpanRecord> span_from_value(const nlohmann::json& value);

// The readable spans of a whole file's text; none for a text that is not
// one JSON array.
std::vector<SpanRecord> spans_from_text(std::string_view text);

// Never fails: a missing, unreadable or malformed file gives no spans.
std::vector<SpanRecord> read_spans(const std::filesystem::path& folder);

// The file's content: keys in byte order, no blanks.
std::string spans_to_json(const std::vector<SpanRecord>& spans);

// Reads what is there, appends the span, keeps the newest 2000 and
// replaces the file, all under the file's lock; the folder is created when
// missing. False when nothing could be written.
bool append_span(const std::filesystem::path& folder, const SpanRecord& span);

}  // namespace tamboa::stats
