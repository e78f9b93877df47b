/*
 * Looks up embedded files by exact key with a binary search and unpacks them from Brotli on each
 * call, with nothing cached. get joins the two steps and gives the same empty result for an
 * unknown key and a bad stream. csp_hashes gathers views of the hash texts, which stay valid only
 * as long as the text behind them.
 */
#include "desktop/native/assets/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace tamboa::assets {

namespace {

struct DecoderFree {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

constexpr std::size_t output_step = 4096;

std::optional<std::string> decompress(std::span<const unsigned char> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderFree> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::string out;
  const std::uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  for (;;) {
    const std::size_t used = out.size();
    // Growing the string can move its buffer, so next_out is taken again each round. A 5000-byte
    // file fills 4096 bytes, then 904, and the second resize trims the unused rest.
    out.resize(used + output_step);
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
    std::size_t avail_out = output_step;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.resize(used + output_step - avail_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not one stream.
        if (avail_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream ended early
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
    return std::nullopt;
  }
}

}  // namespace

// The search relies on entries being sorted in byte order. lower_bound gives the first key not
// less than path, so equality still has to be checked. The pointer refers into the table's own
// entries.
const AssetEntry* find(const AssetTable& table, std::string_view path) {
  const auto it = std::lower_bound(table.entries.begin(), table.entries.end(), path,
                                   [](const AssetEntry& e, std::string_view key) { return e.path < key; });
  if (it == table.entries.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<std::string> get(const AssetTable& table, std::string_view path) {
  const AssetEntry* entry = find(table, path);
  if (entry == nullptr) return std::nullopt;
  return decompress(entry->brotli);
}

std::vector<std::string_view> csp_hashes(const ScriptHashes& hashes, std::string_view page) {
  std::vector<std::string_view> out;
  for (const HashSource& h : hashes.every_page) out.push_back(h.source);
  // A page with no entry of its own gets just the shared hashes.
  for (const PageHashes& p : hashes.per_page) {
    if (p.page != page) continue;
    for (const HashSource& h : p.sources) out.push_back(h.source);
  }
  return out;
}

}  // namespace tamboa::assets
