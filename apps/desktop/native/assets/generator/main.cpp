// tamboa_asset_generator <built site folder> <output .cpp>
//
// Every file below the folder becomes one entry keyed by "/" + its path,
// its bytes one Brotli stream. Every ".js" file adds its SHA-256 hash
// source to the list for every page; every ".html" file adds one per
// inline script to its own list. The output is rewritten only when it
// changes, so an unchanged site compiles nothing again.
#include "inline_scripts.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One site file, its bytes still uncompressed: the hashes are taken over these, not over the
// Brotli stream.
struct File {
  std::string key;
  std::string bytes;
};

// Gives nullopt when the file cannot be opened or read. An empty file gives an empty string:
// inserting nothing marks only `s` as failed, and that is not tested.
std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

// `size` goes in as the room in `out` and comes back as the length of the stream, to which the
// string is then cut.
std::optional<std::string> compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

// The 32 digest bytes become 44 base64 characters, and the buffer has 4 * 11 + 1 = 45 bytes
// because EVP_EncodeBlock adds a closing NUL. The single quotes belong to the policy's syntax for
// a hash source.
std::string hash_source(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char base64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64)) + "'";
}

// A C++ string literal for a key; keys are paths, but quote everything that
// could end or bend the literal.
std::string literal(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    // An octal escape takes at most three digits, so a digit that follows in the key is not drawn
    // into it as it would be with a hex escape. A quote becomes \042. Escaping '?' keeps trigraphs
    // from forming.
    if (c == '"' || c == '\\' || c == '?' || c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Writes the bytes as decimal numbers, 24 to a line, with no comma after the last. The step
// through unsigned char makes byte 0xff print as 255 where char is signed.
void write_bytes(std::ostream& out, const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << static_cast<unsigned>(static_cast<unsigned char>(bytes[i]));
    out << (i + 1 == bytes.size() ? "" : (i % 24 == 23 ? ",\n" : ","));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tamboa_asset_generator <site folder> <output .cpp>\n";
    return 2;
  }
  const fs::path site = argv[1];
  const fs::path output = argv[2];

  std::vector<File> files;
  std::error_code ec;
  // A failed step turns the iterator into the end iterator, so the loop just stops and `ec` has to
  // be tested after it to tell an error from a finished walk.
  for (auto it = fs::recursive_directory_iterator(site, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::optional<std::string> bytes = read_file(it->path());
    if (!bytes) {
      std::cerr << "cannot read " << it->path() << "\n";
      return 1;
    }
    // With the site folder "out", the file "out/a/b.html" gets the key "/a/b.html"; generic_string
    // gives forward slashes on every platform.
    files.push_back({"/" + it->path().lexically_relative(site).generic_string(), std::move(*bytes)});
  }
  if (ec) {
    std::cerr << "cannot list " << site << ": " << ec.message() << "\n";
    return 1;
  }
  // Directory order is unspecified. Sorting makes the text the same for the same site, which the
  // comparison with the old output needs, and fixes the number each file gets in its array name.
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });

  std::vector<std::string> script_hashes;
  std::map<std::string, std::vector<std::string>> page_hashes;
  for (const File& f : files) {
    if (f.key.ends_with(".js")) script_hashes.push_back(hash_source(f.bytes));
    if (f.key.ends_with(".html")) {
      // The lookup creates the entry even when the page has no inline script, so such a page is
      // still listed in `per_page`, with an empty list.
      std::vector<std::string>& list = page_hashes[f.key];
      for (std::string_view script : tamboa::asset_generator::inline_scripts(f.bytes)) {
        list.push_back(hash_source(script));
      }
    }
  }
  // Sorted by hash, the list depends on the contents of the scripts and not on their file names.
  std::sort(script_hashes.begin(), script_hashes.end());

  std::ostringstream out;
  out << "// Written by tamboa_asset_generator from the built web pages.\n"
         "#include \"desktop/native/assets/asset_table.hpp\"\n\n"
         "namespace tamboa::assets::embedded_data {\n\nnamespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::optional<std::string> packed = compress(files[i].bytes);
    if (!packed) {
      std::cerr << "cannot compress " << files[i].key << "\n";
      return 1;
    }
    out << "// " << files[i].key << ": " << files[i].bytes.size() << " bytes\n";
    out << "const unsigned char file_" << i << "[] = {\n";
    write_bytes(out, *packed);
    out << "};\n\n";
  }
  out << "const AssetEntry entries[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "    {" << literal(files[i].key) << ", file_" << i << "},\n";
  }
  out << "};\n\n";
  const auto write_sources = [&out](const std::string& name, const std::vector<std::string>& sources) {
    out << "const HashSource " << name << "[] = {\n";
    for (const std::string& s : sources) out << "    {HashKind::script, " << literal(s) << "},\n";
    out << "};\n\n";
  };
  // C++ has no arrays of length zero, so an empty list gets no array and "{}" is written where its
  // name would stand.
  if (!script_hashes.empty()) write_sources("every_page", script_hashes);
  std::size_t page_number = 0;
  for (const auto& [page, sources] : page_hashes) {
    if (!sources.empty()) write_sources("page_" + std::to_string(page_number), sources);
    // Pages without sources are counted too, so that this loop and the next give a page the same
    // number. If the first of two pages has no inline script, only `page_1` is written, and the
    // table refers to "{}" and `page_1`.
    ++page_number;
  }
  if (!page_hashes.empty()) {
    out << "const PageHashes per_page[] = {\n";
    page_number = 0;
    for (const auto& [page, sources] : page_hashes) {
      out << "    {" << literal(page) << ", "
          << (sources.empty() ? std::string("{}") : "page_" + std::to_string(page_number)) << "},\n";
      ++page_number;
    }
    out << "};\n\n";
  }
  out << "}  // namespace\n\n";
  // A const at namespace scope is local to its source file by default; the extern declaration
  // before it lets other files link to it.
  out << "extern const AssetTable table;\nconst AssetTable table{" << (files.empty() ? "{}" : "entries") << "};\n";
  out << "extern const ScriptHashes hashes;\nconst ScriptHashes hashes{"
      << (script_hashes.empty() ? "{}" : "every_page") << ", " << (page_hashes.empty() ? "{}" : "per_page")
      << "};\n\n}  // namespace tamboa::assets::embedded_data\n";

  const std::string text = out.str();
  // An output that cannot be read, as on a first run, counts as changed.
  if (std::optional<std::string> old = read_file(output); old && *old == text) return 0;
  // The text goes to a neighbour of the output and is renamed over it, so a failed write leaves
  // the old output whole. The inner block closes the stream before the rename.
  const fs::path temp = output.string() + ".tmp";
  {
    std::ofstream o(temp, std::ios::binary | std::ios::trunc);
    o << text;
    if (!o.flush()) {
      std::cerr << "cannot write " << temp << "\n";
      return 1;
    }
  }
  fs::rename(temp, output, ec);
  if (ec) {
    std::cerr << "cannot write " << output << ": " << ec.message() << "\n";
    return 1;
  }
  return 0;
}
