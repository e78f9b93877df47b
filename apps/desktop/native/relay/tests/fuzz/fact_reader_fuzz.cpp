// The fact reader and the reorder over arbitrary bytes. Built with
// libFuzzer (clang, -fsanitize=fuzzer) only the entry point is used; in the
// g++ build the driver below mutates a few seed messages for a bounded
// time under the sanitizers. Any broken rule aborts.
#include "desktop/native/relay/reorder_queue.hpp"

#include "platform/text.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tamboa;

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

bool key_bytes_only(std::string_view s) {
  for (const char c : s) {
    if (!text::is_ascii_alnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}

// Agent, event and sid are limited in bytes, tool and project in characters, so a tool of 64
// characters of four bytes each, 256 bytes, is still in range. Agent and event may not be empty;
// the other three may.
void check_fact(const relay::RelayFact& f) {
  require(!f.agent.empty() && f.agent.size() <= 32 && key_bytes_only(f.agent), "agent");
  require(!f.event.empty() && f.event.size() <= 64, "event");
  require(text::char_count(f.tool) <= 64, "tool");
  require(f.sid.size() <= 64 && key_bytes_only(f.sid), "sid");
  require(text::char_count(f.project) <= 64, "project");
  require(f.project.find_first_of("/\\") == std::string::npos, "project part");
}

// Each line is one message, a millisecond or a second apart.
void one_input(std::string_view data) {
  relay::ReorderQueues queues;
  // The clock is made up and moved by hand, so the timing depends on the input bytes alone.
  auto now = relay::Instant{} + std::chrono::hours(1);
  std::size_t from = 0;
  // The bound is inclusive so that the empty rest after a last newline, or an empty input, still
  // counts as one message.
  while (from <= data.size()) {
    const auto end = std::min(data.find('\n', from), data.size());
    const std::string_view message = data.substr(from, end - from);
    for (const auto& f : relay::take_message(queues, message, now)) check_fact(f);
    // An even length moves the clock 1 ms, an odd one 1 s, so the bytes themselves choose whether
    // a gap is closed in time or the 2 s hold runs out.
    now += (message.size() % 2 == 0) ? std::chrono::milliseconds(1) : std::chrono::milliseconds(1000);
    for (const auto& f : relay::drain_all(queues, now)) check_fact(f);
    from = end + 1;
  }
  // 3 s more is past the hold for anything still waiting, so no queue may keep a fact.
  for (const auto& f : relay::drain_all(queues, now + std::chrono::seconds(3))) check_fact(f);
  require(!relay::next_flush_at(queues), "everything flushed");
}

}  // namespace

// A broken rule leaves through abort, so a return means the input passed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  one_input(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

#ifndef TAMBOA_LIBFUZZER
namespace {

// The fourth seed is four lines of one session, each 43 bytes long and so 1 s apart: 3 goes, 5
// waits, 4 releases itself and 5, and the second 3 is late and dropped.
const char* const SEEDS[] = {
    R"({"agent":"claude","event":"PreToolUse","tool":"Bash","at":42,"sid":"a.b/c","project":"  C:\\repo\\  ","seq":1})",
    R"({"agent":"codex","event":"Stop","sid":"s","seq":18446744073709551615,"at":18446744073709551615})",
    R"({"agent":"x","event":"\u00e9\u0000\ud800","tool":"\ud83d\ude00","project":"/a/b/\u0085c"})",
    R"({"agent":"a","event":"e","sid":"s","seq":3}
{"agent":"a","event":"e","sid":"s","seq":5}
{"agent":"a","event":"e","sid":"s","seq":4}
{"agent":"a","event":"e","sid":"s","seq":3})",
    R"([{"agent":"a"},1e400,-0,"\\"])",
};

// Fragments that single byte changes would rarely hit on: JSON punctuation, half a surrogate pair,
// a number one above the 64-bit maximum, and the first byte of a two-byte character without its
// second.
const char* const TOKENS[] = {
    "{", "}", "[", "]", ",", ":", "\"", "\\", "\\u", "\\ud800", "\"agent\":", "\"event\":", "\"sid\":",
    "\"seq\":", "\"at\":", "\"tool\":", "\"project\":", "18446744073709551616", "-1", "0", "1.5", "1e3",
    "null", "true", "\n", "/", "\\\\", "\xC3", "\xC3\xA9", "\xF0\x9F\x98\x80", " ", "\t",
};

std::string mutate(std::string s, std::mt19937_64& rng) {
  // An index below n; 0 is caught first because a remainder by 0 is undefined.
  const auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : std::size_t(rng() % n); };
  const int rounds = 1 + int(rng() % 8);
  for (int r = 0; r < rounds; ++r) {
    switch (rng() % 6) {
      case 0:
        if (!s.empty()) s[pick(s.size())] = char(rng());
        break;
      case 1:
        s.insert(pick(s.size() + 1), 1, char(rng()));
        break;
      case 2:
        if (!s.empty()) s.erase(pick(s.size()), 1 + pick(8));
        break;
      case 3:
        s.insert(pick(s.size() + 1), TOKENS[pick(std::size(TOKENS))]);
        break;
      case 4:
        if (!s.empty()) {
          const auto at = pick(s.size());
          // substr makes its own copy, so the text can be inserted into itself.
          s.insert(pick(s.size() + 1), s.substr(at, 1 + pick(64)));
        }
        break;
      default:
        s.insert(pick(s.size() + 1), SEEDS[pick(std::size(SEEDS))]);
        break;
    }
  }
  // Results may go back into the pool and grow by insertion, so their length is capped.
  if (s.size() > 2048) s.resize(2048);
  return s;
}

}  // namespace

// relay_fact_fuzz [seconds] [seed]
int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  // The same seed repeats the same chain of inputs; only how far it gets depends on the time
  // allowed.
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20261217;
  std::mt19937_64 rng(seed);
  std::vector<std::string> pool(std::begin(SEEDS), std::end(SEEDS));
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::uint64_t runs = 0;
  // The plain seeds run first, so even 0 seconds check them.
  for (const auto& s : pool) one_input(s);
  while (std::chrono::steady_clock::now() < until) {
    std::string input = mutate(pool[rng() % pool.size()], rng);
    one_input(input);
    // Inputs that still read as a fact are worth mutating further.
    if (relay::read_fact(input.substr(0, input.find('\n'))) && pool.size() < 4096) pool.push_back(input);
    ++runs;
  }
  std::printf("relay fact reader: %llu inputs, seed %llu, no failure\n", static_cast<unsigned long long>(runs),
              static_cast<unsigned long long>(seed));
  return 0;
}
#endif
