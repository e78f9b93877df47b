/*
 * Turns the text of spans.json into SpanRecord values and back, and adds one record at a time to
 * the file. Reading parses the text, keeps the elements that pass as spans and drops the rest.
 * Appending runs the same reading inside the file lock and writes the whole list anew, so elements
 * dropped in reading are gone from the file afterwards. The two differ on a text that is not an
 * array: reading gives an empty list, appending declines to write.
 */
#include "desktop/native/stats/spans.hpp"

#include <nlohmann/json.hpp>

#include "platform/json_text.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/settings/locked_file.hpp"
#include "desktop/native/stats/card_agent_key.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::stats {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
// 2000 spans fit many times over; a larger file is not one of ours.
constexpr std::size_t max_file_bytes = 16u << 20;

// A signed 64-bit integer as JSON holds it; fractions, exponents and other
// types are not integers here.
std::optional<std::int64_t> whole_signed(const nlohmann::json& value) {
  // nlohmann answers true to is_number_integer for unsigned values as well, so those are sent on
  // to the range check below.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    // 9223372036854775807 still passes; one more gives nothing instead of wrapping to a negative
    // time.
    if (n <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(n);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> whole_unsigned(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::string span_to_json(const SpanRecord& span) {
  json_text::ArrayWriter times;
  for (const auto ms : span.answer_ms) times.number(ms);
  json_text::ObjectWriter out;
  // The calls follow the byte order of the keys, so a new key belongs in its sorted place.
  out.raw("agent", json_text::quote(span.agent))
      .raw("answerMs", times.finish())
      .number("endUnix", span.end_unix)
      .raw("requests", std::to_string(span.requests))
      .number("startUnix", span.start_unix);
  // A written null reads back as no token count, which keeps it apart from a count of 0.
  if (span.tokens) {
    out.raw("tokens", std::to_string(*span.tokens));
  } else {
    out.null("tokens");
  }
  return out.finish();
}

}  // namespace

std::vector<std::uint32_t> answer_ms_list(const nlohmann::json& elements) {
  std::vector<std::uint32_t> times;
  if (!elements.is_array()) return times;
  for (const auto& element : elements) {
    // Elements that do not fit are passed over: [5, -1, 1.5, 7] gives 5 and 7.
    if (const auto n = whole_unsigned(element)) times.push_back(static_cast<std::uint32_t>(*n));
  }
  return times;
}

std::optional<SpanRecord> span_from_value(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto* agent = member(value, "agent");
  if (!agent || !agent->is_string()) return std::nullopt;
  auto key = card_agent_key(agent->get_ref<const std::string&>());
  if (!key) return std::nullopt;
  const auto* start = member(value, "startUnix");
  const auto* end = member(value, "endUnix");
  const auto start_unix = start ? whole_signed(*start) : std::nullopt;
  const auto end_unix = end ? whole_signed(*end) : std::nullopt;
  // Equal times pass, since a granted decision starts and ends in the same second.
  if (!start_unix || !end_unix || *end_unix < *start_unix) return std::nullopt;
  SpanRecord span;
  span.agent = std::move(*key);
  span.start_unix = *start_unix;
  span.end_unix = *end_unix;
  if (const auto* tokens = member(value, "tokens")) span.tokens = whole_unsigned(*tokens);
  // A missing or unreadable count becomes 0, while tokens stay empty; neither costs the span.
  if (const auto* requests = member(value, "requests")) {
    span.requests = static_cast<std::uint32_t>(whole_unsigned(*requests).value_or(0));
  }
  if (const auto* times = member(value, "answerMs")) span.answer_ms = answer_ms_list(*times);
  return span;
}

std::vector<SpanRecord> spans_from_text(std::string_view text) {
  std::vector<SpanRecord> spans;
  // The parser would skip a byte-order mark; the file's form has none.
  if (text.starts_with(byte_order_mark)) return spans;
  const auto document = json_text::parse(text);
  if (!document || !document->is_array()) return spans;
  for (const auto& element : *document) {
    if (auto span = span_from_value(element)) spans.push_back(std::move(*span));
  }
  return spans;
}

std::vector<SpanRecord> read_spans(const std::filesystem::path& folder) {
  const auto read = platform::read_regular_file((folder / spans_file).string(), {.limit = max_file_bytes});
  if (read.error != 0) return {};
  return spans_from_text(read.bytes);
}

std::string spans_to_json(const std::vector<SpanRecord>& spans) {
  json_text::ArrayWriter out;
  for (const auto& span : spans) out.raw(span_to_json(span));
  return out.finish();
}

bool append_span(const std::filesystem::path& folder, const SpanRecord& span) {
  if (diag::create_private_dirs(folder)) return false;
  const auto result = settings::update_locked(
      (folder / spans_file).string(), [&](const std::optional<std::string>& current) {
        std::vector<SpanRecord> spans;
        if (current) {
          // spans_from_text gives an empty list both for [] and for damaged text. Without this
          // separate check, a damaged file would be replaced by a list holding just the new span.
          const bool array = !current->starts_with(byte_order_mark) && [&] {
            const auto document = json_text::parse(*current);
            return document && document->is_array();
          }();
          if (!array) return platform::StateChange::unreadable();
          spans = spans_from_text(*current);
        }
        spans.push_back(span);
        // The new span is already in the list, so 2001 entries lose the one at the front. The size
        // test also keeps end() - max_spans from reaching before begin().
        if (spans.size() > max_spans) spans.erase(spans.begin(), spans.end() - max_spans);
        return platform::StateChange::write(spans_to_json(spans));
      });
  return result == platform::StateResult::written;
}

}  // namespace tamboa::stats
