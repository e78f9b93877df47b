/*
 * Checks how Codex rate limits travel from a session log to the JSON snapshot: parsing one window,
 * finding the line of a log that decides, turning two windows into kinds and percentages,
 * unpacking uncompressed zstd frames, and picking the newest log on disk. Many expectations
 * compare dumped JSON text, so key order is tested along with the values. Frames are first built
 * byte by byte, then compared with what the real zstd tool writes. The scan tests keep one cache
 * across the calls of a test and depend on file times set after the files are written.
 */
#include "desktop/native/usage/codex_usage.hpp"
#include "desktop/native/usage/zstd_raw.hpp"

#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

namespace tamboa::usage {
namespace {

using tamboa::testing::read_bytes;
using tamboa::testing::write_bytes;
namespace fs = std::filesystem;

// The parser takes a pointer, so the parsed value is held in a local for the length of the call. A
// null pointer cannot be expressed through this helper, and that case calls the parser directly.
std::optional<CodexWindow> codex_window(const char* text, std::optional<std::uint64_t> line_time = std::nullopt) {
  const auto value = nlohmann::json::parse(text);
  return parse_codex_window(&value, line_time);
}

TEST(CodexWindow, CompleteOrAbsent) {
  EXPECT_EQ(codex_window(R"({"used_percent":42.5,"window_minutes":300,"resets_at":1700000000})"),
            (CodexWindow{42.5, 300, 1700000000}));
  // A relative reset is added to the time of its line: 1000 + 3600 = 4600.
  EXPECT_EQ(codex_window(R"({"used_percent":1,"window_minutes":300,"resets_in_seconds":3600})", 1000),
            (CodexWindow{1, 300, 4600}));
  EXPECT_EQ(codex_window(R"({"used_percent":1,"window_minutes":300,"resets_at":50,"resets_in_seconds":3600})", 1000),
            (CodexWindow{1, 300, 50}))
      << "resets_at first";
  // 1e300 seconds does not fit in 64 bits, so the result has to stop at UINT64_MAX instead of
  // wrapping to an early time.
  EXPECT_EQ(codex_window(R"({"used_percent":1,"window_minutes":-5.5,"resets_in_seconds":1e300})", 1000),
            (CodexWindow{1, 0, UINT64_MAX}))
      << "negative minutes are 0; the sum saturates";
  EXPECT_FALSE(codex_window(R"({"used_percent":1,"window_minutes":300,"resets_in_seconds":3600})")) << "no line time";
  // A percentage in quotes is not converted, and a window without its percentage or its length is
  // dropped whole rather than filled with defaults.
  EXPECT_FALSE(codex_window(R"({"used_percent":"1","window_minutes":300,"resets_at":5})"));
  EXPECT_FALSE(codex_window(R"({"window_minutes":300,"resets_at":5})"));
  EXPECT_FALSE(codex_window(R"({"used_percent":1,"resets_at":5})"));
  // JSON null is a value of the wrong type, while a null pointer is no value at all; both must
  // give no window.
  EXPECT_FALSE(codex_window("null"));
  EXPECT_FALSE(parse_codex_window(nullptr, 5));
}

// Runs line selection and snapshot building together, so a failure in the tests below can come
// from either step.
std::string snapshot(const std::string& log) { return codex_snapshot(codex_limits_from_text(log)).dump(); }

TEST(CodexLog, TheLastCountingLineDecides) {
  const std::string full =
      R"({"timestamp":"2025-01-01T00:00:00Z","payload":{"rate_limits":{"primary":{"used_percent":42.5,"window_minutes":300,"resets_in_seconds":3600}}}})";
  // The line's time is 1735689600, and adding 3600 seconds gives 1735693200. 42.5 percent is shown
  // as 43.
  EXPECT_EQ(snapshot(full), R"({"agent":"codex","windows":[{"kind":"5h","pct":43,"resetsAt":1735693200}]})");
  // A relative reset has nothing to be added to here, so the window is dropped, and with no window
  // left the snapshot takes the unknown form.
  EXPECT_EQ(snapshot(R"({"payload":{"rate_limits":{"primary":{"used_percent":42.5,"window_minutes":300,"resets_in_seconds":3600}}}})"),
            R"({"agent":"codex","unknown":true})")
      << "no time on the line: no resetsAt";
  // 10080 minutes are seven days, hence the week kind, and 1735689600 + 60 = 1735689660.
  EXPECT_EQ(snapshot(R"({"payload":{"timestamp":"2025-01-01T00:00:00Z","rate_limits":{"primary":{"used_percent":1,"window_minutes":10080,"resets_in_seconds":60}}}})"),
            R"({"agent":"codex","windows":[{"kind":"week","pct":1,"resetsAt":1735689660}]})")
      << "the payload's time";
  // A null rate_limits still counts as a line about limits. Being last, it wipes out the window of
  // the line before it.
  EXPECT_EQ(snapshot(full + "\n" + R"({"type":"event_msg","payload":{"rate_limits":null}})" + "\n"),
            R"({"agent":"codex","unknown":true})");
  // A payload without rate_limits, text that is not JSON and an empty line leave the earlier
  // result standing. The carriage returns show that CRLF line ends are accepted too.
  EXPECT_EQ(snapshot(full + "\r\n{\"payload\":{\"other\":1}}\r\nnot json\n\n"),
            R"({"agent":"codex","windows":[{"kind":"5h","pct":43,"resetsAt":1735693200}]})")
      << "lines that do not count change nothing";
  // Both places hold a valid window and differ just in the percentage, 9 against 8, so the result
  // tells which one was read.
  EXPECT_EQ(snapshot(R"({"rate_limits":{"primary":{"used_percent":9,"window_minutes":300,"resets_at":7}},)"
                     R"("payload":{"rate_limits":{"primary":{"used_percent":8,"window_minutes":300,"resets_at":7}}}})"),
            R"({"agent":"codex","windows":[{"kind":"5h","pct":9,"resetsAt":7}]})")
      << "the top level before the payload";
  EXPECT_EQ(snapshot(R"({"payload":{"rate_limits":{"rate_limits":{"primary":{"used_percent":9,"window_minutes":300,"resets_at":7}}}}})"),
            R"({"agent":"codex","windows":[{"kind":"5h","pct":9,"resetsAt":7}]})")
      << "a nested rate_limits";
  // The escape decodes to the letter r, so the key equals rate_limits once parsed. A plain text
  // search of the line for that name would miss it.
  EXPECT_EQ(snapshot(R"({"\u0072ate_limits":{"primary":{"used_percent":9,"window_minutes":300,"resets_at":7}}})"),
            R"({"agent":"codex","windows":[{"kind":"5h","pct":9,"resetsAt":7}]})")
      << "an escaped key";
}

// The fixed reset times, 100 for the primary and 200 for the secondary, reveal in the output which
// window was kept.
std::string limits_snapshot(double p_used, std::uint64_t p_minutes, double s_used, std::uint64_t s_minutes) {
  return codex_snapshot({CodexWindow{p_used, p_minutes, 100}, CodexWindow{s_used, s_minutes, 200}}).dump();
}

TEST(CodexSnapshot, KindsPercentagesAndTheSecondaryWindow) {
  // Two windows of the same kind give one entry. The secondary replaces the primary when its
  // percentage is greater, as 60 is over 40 here; on a tie the primary stays.
  EXPECT_EQ(limits_snapshot(40, 300, 60, 300), R"({"agent":"codex","windows":[{"kind":"5h","pct":60,"resetsAt":200}]})");
  EXPECT_EQ(limits_snapshot(60, 300, 60, 300), R"({"agent":"codex","windows":[{"kind":"5h","pct":60,"resetsAt":100}]})");
  EXPECT_EQ(limits_snapshot(60, 300, 59.6, 360), R"({"agent":"codex","windows":[{"kind":"5h","pct":60,"resetsAt":100}]})")
      << "360 minutes is the short window; 59.6 rounds to 60, not greater";
  // 361 minutes is one past the limit of the short kind and becomes week, so both windows are
  // shown. 99.5 rounds up to 100 and -3 is clamped to 0.
  EXPECT_EQ(limits_snapshot(99.5, 300, -3, 361),
            R"({"agent":"codex","windows":[{"kind":"5h","pct":100,"resetsAt":100},{"kind":"week","pct":0,"resetsAt":200}]})");
  // The output keeps primary before secondary, even when that puts week ahead of 5h. A length of 0
  // minutes falls under the short kind.
  EXPECT_EQ(limits_snapshot(150, 10080, 12.4, 0),
            R"({"agent":"codex","windows":[{"kind":"week","pct":100,"resetsAt":100},{"kind":"5h","pct":12,"resetsAt":200}]})");
  // A missing primary does not hide the secondary.
  EXPECT_EQ(codex_snapshot({std::nullopt, CodexWindow{5, 300, 9}}).dump(),
            R"({"agent":"codex","windows":[{"kind":"5h","pct":5,"resetsAt":9}]})");
  EXPECT_EQ(codex_snapshot({}).dump(), R"({"agent":"codex","unknown":true})");
}

// Joins the pieces without checking or adding anything, so a caller can build broken frames as
// easily as valid ones.
std::string frame(std::vector<std::uint8_t> head, std::string_view content, std::string tail = {}) {
  std::string out(head.begin(), head.end());
  out += content;
  return out + tail;
}
// Appends the three-byte block header, low byte first: bit 0 marks the last block, bits 1 and 2
// hold the type, and the size starts at bit 3. A last raw block of 5 bytes gives (5 << 3) | 1 =
// 0x29, so the bytes are 29 00 00.
std::vector<std::uint8_t> with_block(std::vector<std::uint8_t> head, std::size_t size, std::uint8_t type = 0, bool last = true) {
  const std::uint32_t h = (static_cast<std::uint32_t>(size) << 3) | (type << 1) | (last ? 1 : 0);
  head.push_back(h & 0xFF);
  head.push_back((h >> 8) & 0xFF);
  head.push_back((h >> 16) & 0xFF);
  return head;
}

TEST(ZstdRaw, HeaderLengthsByDescriptor) {
  const std::vector<std::uint8_t> magic = {0x28, 0xB5, 0x2F, 0xFD};
  // descriptor, bytes between the descriptor and the first block header
  const std::pair<std::uint8_t, std::size_t> cases[] = {
      {0x20, 1},  // single segment, 1-byte size: block header at 6
      {0xE0, 8},  // single segment, 8-byte size: at 13
      {0x00, 1},  // window descriptor only: at 6
      {0xC0, 9},  // window descriptor and 8-byte size: at 14
      {0x60, 2},  {0xA0, 4}, {0x40, 3}, {0x80, 5},
  };
  for (const auto& [descriptor, extra] : cases) {
    auto head = magic;
    head.push_back(descriptor);
    // The filler stands in for the window and size fields. With descriptor 0x20 it declares a
    // content size of 7, yet the five bytes of hello are expected back, so the declared size is
    // not held against the content.
    head.insert(head.end(), extra, 0x07);
    // Bytes after the last block are ignored when the checksum flag is off.
    EXPECT_EQ(read_zstd_raw(frame(with_block(head, 5), "hello", "trailing")), "hello") << int(descriptor);
    EXPECT_FALSE(read_zstd_raw(frame(head, ""))) << "no block header: " << int(descriptor);
    EXPECT_FALSE(read_zstd_raw(frame({head.begin(), head.end() - 1}, ""))) << "a header cut short: " << int(descriptor);
  }
}

TEST(ZstdRaw, Refusals) {
  const std::vector<std::uint8_t> head = {0x28, 0xB5, 0x2F, 0xFD, 0x20, 0x05};
  // Starting the second block from an empty head yields a bare block header, since the frame
  // header appears once. The two contents must come back joined.
  const std::string two_blocks = frame(with_block(head, 3, 0, false), "abc") + frame(with_block({}, 2), "de");
  EXPECT_EQ(read_zstd_raw(two_blocks), "abcde");
  EXPECT_FALSE(read_zstd_raw(frame(with_block(head, 5, 2), "hello"))) << "a compressed block";
  // An RLE block stores a single byte and gives its repeat count as the size, which is why one
  // letter follows a size of 5.
  EXPECT_FALSE(read_zstd_raw(frame(with_block(head, 5, 1), "h"))) << "an RLE block";
  EXPECT_FALSE(read_zstd_raw(frame(with_block(head, 5, 3), "hello"))) << "a reserved block";
  EXPECT_FALSE(read_zstd_raw(frame(with_block(head, 6), "hello"))) << "a block past the end";
  EXPECT_FALSE(read_zstd_raw(frame(with_block(head, 3, 0, false), "abc"))) << "no last block";
  auto checked = head;
  // 0x24 is 0x20 with the checksum bit added. The frame must then have four more bytes after its
  // last block, so abc is too short and abcd is enough.
  checked[4] = 0x24;
  EXPECT_FALSE(read_zstd_raw(frame(with_block(checked, 5), "hello", "abc"))) << "checksum flag, 3 bytes after";
  EXPECT_EQ(read_zstd_raw(frame(with_block(checked, 5), "hello", "abcd")), "hello");
  // The two low bits announce a dictionary id, and the other two have no defined use in the
  // format. A frame with one of them set is refused, not read as if the bit were clear.
  for (std::uint8_t bit : {0x01, 0x02, 0x08, 0x10}) {
    auto bad = head;
    bad[4] |= bit;
    EXPECT_FALSE(read_zstd_raw(frame(with_block(bad, 5), "hello"))) << int(bit);
  }
  // The data ends right after the descriptor, before the size byte it calls for.
  EXPECT_FALSE(read_zstd_raw(std::string("\x28\xB5\x2F\xFD\x20", 5)));
  // The last byte of the magic number is FE instead of FD, and the rest is a valid frame.
  EXPECT_FALSE(read_zstd_raw(frame(with_block({0x28, 0xB5, 0x2F, 0xFE, 0x20, 0x05}, 5), "hello")));
}

class ZstdTool : public tamboa::testing::TempHome {
 protected:
  // Needs the zstd tool at this path. The arguments are passed as a list, so paths in them need no
  // quoting.
  static tamboa::testing::ChildResult zstd(std::vector<std::string> args) {
    tamboa::testing::ChildSpec spec;
    spec.argv = {"/usr/bin/zstd"};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    return tamboa::testing::run_child(spec);
  }
};

TEST_F(ZstdTool, ReadsWhatTheToolStoresAndRefusesWhatItCompresses) {
  // The fixed seed gives the same bytes in every run. 300,000 bytes are more than two zstd blocks
  // of at most 128 KiB can hold, so the reader has to join several blocks.
  std::mt19937 random(46);
  std::string noise(300'000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  write_bytes(home / "noise", noise);
  write_bytes(home / "text", std::string(300'000, 'a'));
  for (const char* name : {"noise", "text"}) {
    const auto packed = zstd({"-q", "-f", (home / name).string()});
    ASSERT_EQ(packed.exit_code, 0) << packed.err;
  }
  // The tool's own output must match the noise first, so a mismatch in the next check points to
  // read_zstd_raw and not to the packed file.
  const auto back = zstd({"-d", "-q", "-c", (home / "noise.zst").string()});
  ASSERT_EQ(back.out, noise);
  EXPECT_EQ(read_zstd_raw(read_bytes(home / "noise.zst")), back.out) << "random bytes are stored in raw blocks";
  EXPECT_FALSE(read_zstd_raw(read_bytes(home / "text.zst")));
}

// A sessions tree in Codex's layout, with file times set by the test.
class CodexScan : public tamboa::testing::TempHome {
 protected:
  // The base class runs first because the path is built from home. The sessions folder itself is
  // not created here; the test of a missing folder relies on that.
  void SetUp() override {
    TempHome::SetUp();
    sessions = home / ".codex" / "sessions";
  }
  // The reset is absolute, so the line needs no timestamp. std::to_string writes six decimals, so
  // 10 and 90 give lines of equal length, which the cache test depends on.
  static std::string line(double used, std::uint64_t resets_at) {
    return R"({"type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":{"used_percent":)" +
           std::to_string(used) + R"(,"window_minutes":300,"resets_at":)" + std::to_string(resets_at) + "}}}}\n";
  }
  // Wraps the text in one raw, last block. For a line of 144 bytes the size byte is 0x90 and the
  // block header is (144 << 3) | 1 = 0x481, stored as 81 04 00. The size field is one byte, so it
  // is meant for texts under 256 bytes.
  static std::string packed(const std::string& text) {
    std::string out("\x28\xB5\x2F\xFD\x20", 5);
    out += static_cast<char>(text.size() & 0xFF);
    const std::uint32_t h = (static_cast<std::uint32_t>(text.size()) << 3) | 1;
    out += static_cast<char>(h & 0xFF);
    out += static_cast<char>((h >> 8) & 0xFF);
    out += static_cast<char>((h >> 16) & 0xFF);
    return out + text;
  }
  // Seconds since the epoch, for the file and the folders up to the sessions folder.
  fs::path log(const std::string& day, const std::string& name, const std::string& bytes, std::int64_t when) {
    const fs::path folder = sessions / day;
    fs::create_directories(folder);
    write_bytes(folder / name, bytes);
    // Writing stamps the file with the current time, so the wanted time has to be set afterwards.
    set_time(folder / name, when);
    return folder / name;
  }
  // Sets access and modification time alike. With the no-follow flag a link gets the time itself
  // and its target keeps its own.
  static void set_time(const fs::path& path, std::int64_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }
  // Folders as old as their logs, so only the skip rules make them listed.
  void age_folders(std::int64_t when) {
    // Call this after the logs are written, since adding a file to a folder renews the folder's
    // time. The iterator does not yield the sessions folder itself, so its time is left alone.
    for (const auto& entry : fs::recursive_directory_iterator(sessions)) {
      if (entry.is_directory() && !entry.is_symlink()) set_time(entry.path(), when);
    }
  }
  std::string scan() { return codex_snapshot(codex_scan(cache, sessions)).dump(); }

  fs::path sessions;
  // Kept between scans of one test, so a second call to scan starts from what the first one found.
  CodexCache cache;
};

TEST_F(CodexScan, NoFolderIsTheUnknownForm) {
  EXPECT_EQ(scan(), R"({"agent":"codex","unknown":true})");
  // An empty result is also a finished scan, so the cache counts as filled.
  EXPECT_TRUE(cache.filled);
}

TEST_F(CodexScan, TheNewestLogAcrossDayFoldersAndTheAppendedOne) {
  const std::int64_t base = 1'700'000'000;
  log("2024/12/31", "rollout-old.jsonl", line(5, 55), base - 10);
  log("2025/01/01", "rollout-a.jsonl", line(10, 111), base);
  const auto c = log("2025/01/01", "rollout-c.jsonl", line(30, 333), base + 5);
  log("2025/01/02", "rollout-b.jsonl.zst", packed(line(20, 222)), base + 10);
  // This and the next two logs are 40 seconds newer than the packed one but must be ignored: one
  // has another extension, and the others differ from the expected name in case.
  log("2025/01/02", "rollout-d.json", line(99, 999), base + 50);
  log("2025/01/02", "Rollout-e.jsonl", line(99, 999), base + 50);
  log("2025/01/02", "rollout-f.JSONL", line(99, 999), base + 50);
  age_folders(base);
  EXPECT_EQ(scan(), R"({"agent":"codex","windows":[{"kind":"5h","pct":20,"resetsAt":222}]})") << "the packed log is newest";
  EXPECT_EQ(cache.path, sessions / "2025/01/02/rollout-b.jsonl.zst");

  // Appended now, in a day folder that neither changed nor holds the
  // cached log.
  write_bytes(c, line(30, 333) + line(35, 444));
  // The rewritten log now carries the current time, far later than base + 10, while its folder
  // looks as old as before. The scan must therefore look at the file itself and then take its last
  // line, 35.
  age_folders(base);
  EXPECT_EQ(scan(), R"({"agent":"codex","windows":[{"kind":"5h","pct":35,"resetsAt":444}]})");
  EXPECT_EQ(cache.path, c);
  EXPECT_EQ(scan(), R"({"agent":"codex","windows":[{"kind":"5h","pct":35,"resetsAt":444}]})") << "unchanged";
}

TEST_F(CodexScan, AnUnchangedLogIsNotReadAgain) {
  const auto a = log("2025/01/01", "rollout-a.jsonl", line(10, 111), 1'700'000'000);
  EXPECT_EQ(scan(), R"({"agent":"codex","windows":[{"kind":"5h","pct":10,"resetsAt":111}]})");
  // Same size, same time: the cache answers without reading.
  write_bytes(a, line(90, 999));
  set_time(a, 1'700'000'000);
  EXPECT_EQ(scan(), R"({"agent":"codex","windows":[{"kind":"5h","pct":10,"resetsAt":111}]})");
  // One second of difference is enough for the log to be read again, and the new content appears.
  set_time(a, 1'700'000'001);
  EXPECT_EQ(scan(), R"({"agent":"codex","windows":[{"kind":"5h","pct":90,"resetsAt":999}]})");
}

TEST_F(CodexScan, TiesAndRefusedFrames) {
  const std::int64_t t = 1'700'000'000;
  log("2025/01/01", "rollout-z.jsonl.zst", packed(line(20, 222)), t);
  log("2025/01/01", "rollout-a.jsonl", line(10, 111), t);
  std::string compressed = packed(line(70, 777));
  // Byte 6 is the low byte of the block header, after six bytes of frame header. Setting 0x04
  // there turns type 0 into type 2 and leaves the size as it was.
  compressed[6] = static_cast<char>(compressed[6] | 0x04);  // block type 2
  log("2025/01/01", "rollout-new.jsonl.zst", compressed, t + 100);
  EXPECT_EQ(scan(), R"({"agent":"codex","windows":[{"kind":"5h","pct":10,"resetsAt":111}]})")
      << "the plain log wins the tie; the compressed frame is passed over";
}

TEST_F(CodexScan, LinksUnderTheFolderAreNotFollowed) {
  const std::int64_t t = 1'700'000'000;
  log("2025/01/01", "rollout-a.jsonl", line(10, 111), t);
  const fs::path outside = home / "outside";
  fs::create_directories(outside / "deep");
  write_bytes(outside / "rollout-x.jsonl", line(80, 888));
  write_bytes(outside / "deep" / "rollout-y.jsonl", line(90, 999));
  // The files outside were just written and are newer than the real log, so following either link
  // would show 80 or 90 percent instead of 10.
  fs::create_symlink(outside / "rollout-x.jsonl", sessions / "2025/01/01/rollout-link.jsonl");
  fs::create_directory_symlink(outside / "deep", sessions / "2025/01/02");
  EXPECT_EQ(scan(), R"({"agent":"codex","windows":[{"kind":"5h","pct":10,"resetsAt":111}]})");
}

// USERPROFILE decides whenever it is set, even to an empty string, which gives a relative path.
// HOME is used when USERPROFILE is unset, and without both the path is relative again. HOME is
// restored at the end because the test removes it from the whole process.
TEST_F(CodexScan, TheHomeFolderFromTheEnvironment) {
  ::setenv("USERPROFILE", (home / "profile").c_str(), 1);
  EXPECT_EQ(codex_sessions_folder(), home / "profile" / ".codex" / "sessions");
  ::setenv("USERPROFILE", "", 1);
  EXPECT_EQ(codex_sessions_folder(), fs::path(".codex") / "sessions") << "HOME is not consulted";
  ::unsetenv("USERPROFILE");
  EXPECT_EQ(codex_sessions_folder(), home / ".codex" / "sessions");
  ::unsetenv("HOME");
  EXPECT_EQ(codex_sessions_folder(), fs::path(".codex") / "sessions");
  ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace tamboa::usage
