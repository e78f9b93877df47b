// Writes the cue table: every cue of both packs and the chirp, synthesised
// from the note lists below as mono 16-bit wave files, into one C++ source
// of byte arrays.
//
//   tamboa_cue_generator <output .cpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

struct Note {
  double start;   // seconds from the beginning
  double hz;      // pitch at the start
  double glide;   // pitch at the end of the note; 0: no glide
  double length;  // seconds until the note has died away
  double gain;
};

// How a pack's notes sound: the attack, the decay time constant relative
// to the note's length, and the weight of the second and third partials.
struct Voice {
  double attack;
  double decay;
  double second;
  double third;
};

// Minimal: short pitched clicks; soft: rounder tones that ring longer.
constexpr Voice click{0.002, 0.18, 0.10, 0.12};
constexpr Voice bell{0.012, 0.33, 0.22, 0.06};
constexpr Voice sweep{0.004, 0.45, 0.0, 0.0};

struct Recipe {
  std::string_view symbol;
  std::uint32_t rate;
  double seconds;
  Voice voice;
  std::vector<Note> notes;
};

std::vector<Recipe> recipes() {
  return {
      // The minimal pack: every cue 0.6 s, its own rhythm of clicks.
      {"minimal_done", 48000, 0.6, click, {{0.0, 784, 0, 0.16, 1}, {0.09, 659, 0, 0.16, 1}, {0.18, 1047, 0, 0.3, 1}}},
      {"minimal_error", 48000, 0.6, click, {{0.0, 233, 0, 0.2, 1}, {0.16, 196, 0, 0.3, 1}}},
      {"minimal_denied", 48000, 0.6, click, {{0.0, 622, 0, 0.18, 1}, {0.13, 466, 0, 0.3, 1}}},
      {"minimal_allowed", 48000, 0.6, click, {{0.0, 1397, 0, 0.12, 1}}},
      {"minimal_offline", 48000, 0.6, click, {{0.0, 523, 0, 0.24, 0.8}, {0.22, 392, 0, 0.34, 0.8}}},
      {"minimal_started", 48000, 0.6, click, {{0.0, 880, 0, 0.1, 0.9}, {0.06, 1175, 0, 0.2, 0.9}}},
      {"minimal_question", 48000, 0.6, click, {{0.0, 740, 0, 0.14, 1}, {0.08, 880, 0, 0.14, 1}, {0.16, 1109, 0, 0.3, 1}}},
      {"minimal_needs_you", 48000, 0.6, click, {{0.0, 698, 0, 0.16, 1}, {0.11, 1047, 0, 0.34, 1}}},
      {"minimal_usage_limit", 48000, 0.6, click, {{0.0, 740, 0, 0.16, 1}, {0.2, 740, 0, 0.3, 1}}},
      // The soft pack.
      {"soft_done", 48000, 0.9, bell, {{0.0, 659, 0, 0.3, 0.9}, {0.13, 784, 0, 0.3, 0.9}, {0.26, 523, 0, 0.64, 1}}},
      {"soft_error", 48000, 0.95, bell, {{0.0, 196, 0, 0.4, 1}, {0.24, 165, 0, 0.71, 1}}},
      {"soft_denied", 48000, 0.6, bell, {{0.0, 494, 0, 0.3, 1}, {0.16, 392, 0, 0.44, 1}}},
      {"soft_allowed", 48000, 0.4, bell, {{0.0, 1175, 0, 0.4, 0.9}}},
      {"soft_offline", 48000, 0.9, bell, {{0.0, 440, 0, 0.45, 0.8}, {0.3, 330, 0, 0.6, 0.8}}},
      {"soft_started", 48000, 0.45, bell, {{0.0, 587, 0, 0.2, 0.8}, {0.1, 784, 0, 0.35, 0.8}}},
      {"soft_question", 48000, 0.7, bell, {{0.0, 659, 0, 0.25, 0.8}, {0.13, 784, 0, 0.25, 0.8}, {0.26, 988, 0, 0.44, 0.9}}},
      {"soft_needs_you", 48000, 0.7, bell, {{0.0, 523, 0, 0.3, 1}, {0.16, 784, 0, 0.54, 1}}},
      {"soft_usage_limit", 48000, 1.0, bell, {{0.0, 622, 0, 0.4, 1}, {0.4, 622, 0, 0.6, 1}}},
      // One chirp for every pack, at the telephone rate.
      {"chirp", 8000, 0.12, sweep, {{0.0, 1500, 3100, 0.12, 1}}},
  };
}

std::vector<double> render(const Recipe& r) {
  const auto count = static_cast<std::size_t>(std::lround(r.seconds * r.rate));
  std::vector<double> out(count, 0.0);
  for (const Note& n : r.notes) {
    const auto first = static_cast<std::size_t>(std::lround(n.start * r.rate));
    double phase = 0;
    for (std::size_t i = first; i < count; ++i) {
      const double t = static_cast<double>(i - first) / r.rate;
      if (t > n.length) break;
      const double along = t / n.length;
      const double hz = n.glide > 0 ? n.hz + (n.glide - n.hz) * along : n.hz;
      phase += 2 * pi * hz / r.rate;
      const double rise = std::min(1.0, t / r.voice.attack);
      // Exponential decay, pulled to zero at the note's end.
      const double fall = std::exp(-t / (r.voice.decay * n.length)) * (1.0 - along);
      const double tone = std::sin(phase) + r.voice.second * std::sin(2 * phase) + r.voice.third * std::sin(3 * phase);
      out[i] += n.gain * rise * fall * tone;
    }
  }
  // A short fade at the very end, so no sound stops on a step.
  const auto fade = std::min<std::size_t>(count, r.rate / 200);
  for (std::size_t k = 0; k < fade; ++k) out[count - 1 - k] *= static_cast<double>(k) / fade;
  double peak = 0;
  for (double v : out) peak = std::max(peak, std::abs(v));
  // Peaks at about -4 dBFS: loud enough at full volume, no clipping.
  const double scale = peak > 0 ? 0.63 / peak : 0;
  for (double& v : out) v *= scale;
  return out;
}

void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xff));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}
void put_tag(std::vector<std::uint8_t>& b, std::string_view tag) { b.insert(b.end(), tag.begin(), tag.end()); }

std::vector<std::uint8_t> wave_file(std::uint32_t rate, const std::vector<double>& samples) {
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> b;
  put_tag(b, "RIFF");
  put32(b, 36 + data_bytes);
  put_tag(b, "WAVE");
  put_tag(b, "fmt ");
  put32(b, 16);
  put16(b, 1);  // PCM
  put16(b, 1);  // mono
  put32(b, rate);
  put32(b, rate * 2);
  put16(b, 2);
  put16(b, 16);
  put_tag(b, "data");
  put32(b, data_bytes);
  for (double v : samples) {
    const long s = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
    put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(s)));
  }
  return b;
}

void write_array(std::ostream& out, std::string_view symbol, const std::vector<std::uint8_t>& bytes) {
  out << "alignas(4) const std::uint8_t " << symbol << "[] = {\n";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << static_cast<unsigned>(bytes[i]) << (i + 1 == bytes.size() ? "" : (i % 32 == 31 ? ",\n" : ","));
  }
  out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tamboa_cue_generator <output .cpp>\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Written by tamboa_cue_generator.\n"
         "#include \"desktop/native/sound/cue_recordings.hpp\"\n\n"
         "namespace tamboa::sound {\nnamespace {\n\n";
  for (const Recipe& r : recipes()) write_array(out, r.symbol, wave_file(r.rate, render(r)));
  out << "constexpr CueRecordings rows[] = {\n"
         "    {\"done\", minimal_done, soft_done},\n"
         "    {\"error\", minimal_error, soft_error},\n"
         "    {\"denied\", minimal_denied, soft_denied},\n"
         "    {\"allowed\", minimal_allowed, soft_allowed},\n"
         "    {\"offline\", minimal_offline, soft_offline},\n"
         "    {\"started\", minimal_started, soft_started},\n"
         "    {\"question\", minimal_question, soft_question},\n"
         "    {\"needs-you\", minimal_needs_you, soft_needs_you},\n"
         "    {\"usage-limit\", minimal_usage_limit, soft_usage_limit},\n"
         "    {\"chirp\", chirp, chirp},\n"
         "};\n\n"
         "}  // namespace\n\n"
         "const std::span<const CueRecordings> cue_recordings{rows};\n\n"
         "}  // namespace tamboa::sound\n";
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
