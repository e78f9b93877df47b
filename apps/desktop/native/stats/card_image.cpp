/*
 * Turns the Base64 text of a painted card into a PNG file in the configuration folder. Saving
 * settles the file name first, then decodes and checks the image, and touches the disk only when
 * both are good. There is one file name per format, so a new save replaces the earlier image of
 * that format.
 */
#include "desktop/native/stats/card_image.hpp"

#include <array>

#include "platform/replace_file.hpp"
#include "platform/text.hpp"

namespace tamboa::card {
namespace {

constexpr std::string_view data_prefix = "data:image/png;base64,";
constexpr std::array<std::uint8_t, 8> png_signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<std::string_view, 4> formats = {"x", "post", "story", "embed"};

// The six-bit value of a Base64 character, or -1 for others, "=" among them; the URL variant's "-"
// and "_" are refused too.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool is_ascii_white(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Each group of four by itself: "xx==" gives one byte, "xxx=" two, and a
// padded group may stand anywhere.
std::optional<std::vector<std::uint8_t>> decode_groups(std::string_view text) {
  // The length must be a multiple of four, as g[2] and g[3] are read unchecked; card_png_bytes
  // makes sure of that.
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const std::string_view g = text.substr(i, 4);
    const int pad = g[3] != '=' ? 0 : (g[2] == '=' ? 2 : 1);
    std::uint32_t bits = 0;
    for (int k = 0; k < 4 - pad; ++k) {
      const int v = sextet(g[k]);
      if (v < 0) return std::nullopt;  // also "=" in the first two places or before a non-"="
      // The first character lands in the top six of 24 bits. "iVBO" has the values 34, 21, 1 and
      // 14, which join to the bytes 0x89 0x50 0x4E, the start of a PNG.
      bits |= static_cast<std::uint32_t>(v) << (18 - 6 * k);
    }
    out.push_back(static_cast<std::uint8_t>(bits >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(bits >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(bits));
  }
  return out;
}

}  // namespace

std::optional<std::string> card_file_name(std::string_view format) {
  const std::string_view word = text::trim(format);
  for (const std::string_view f : formats) {
    // The name is built from the table's own word and not from the caller's text, so no path parts
    // can get into it.
    if (word == f) return "tam-boa-" + std::string(f) + ".png";
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> card_png_bytes(std::string_view png_base64) {
  std::string_view body = text::trim(png_base64);
  if (body.size() > data_prefix.size() - 1 && body.starts_with(data_prefix)) body.remove_prefix(data_prefix.size());
  std::string kept;
  kept.reserve(body.size());
  for (const char c : body) {
    if (!is_ascii_white(c)) kept.push_back(c);
  }
  // Counted after white space is gone, so line breaks in the text do not matter, and checked
  // before decoding, so an oversized text costs no second buffer.
  if (kept.size() < base64_min || kept.size() > base64_max || kept.size() % 4 != 0) return std::nullopt;
  auto image = decode_groups(kept);
  if (!image || image->size() < image_min || image->size() > image_max) return std::nullopt;
  // Compares eight bytes without a length check, which holds because image_min is 24. Nothing past
  // the signature is looked at.
  if (!std::equal(png_signature.begin(), png_signature.end(), image->begin())) return std::nullopt;
  return image;
}

platform::Result<std::filesystem::path> save_card_png(const std::filesystem::path& config, std::string_view format,
                                                      std::string_view png_base64) {
  using R = platform::Result<std::filesystem::path>;
  const auto name = card_file_name(format);
  if (!name) return R(std::unexpect, "err.cardSave");
  const auto image = card_png_bytes(png_base64);
  if (!image) return R(std::unexpect, "err.cardSave");
  const std::filesystem::path file = config / cards_folder / *name;
  // Replaced by one rename: a save that fails leaves the earlier image whole.
  platform::ReplaceOptions options;
  // Only the owner may read or write a newly made file.
  options.new_file_mode = 0600;
  const std::string_view bytes(reinterpret_cast<const char*>(image->data()), image->size());
  // A true result means that the write failed.
  if (platform::replace_file(file.string(), bytes, options)) return R(std::unexpect, "err.cardSave");
  return R(file);
}

}  // namespace tamboa::card
