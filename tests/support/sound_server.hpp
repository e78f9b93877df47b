#pragma once
// A sound server of the test's own: a PulseAudio daemon with one null sink,
// in a private runtime folder and home (it runs as the test's user, also
// when that is root, without the system mode), and recordings of what
// reaches the sink, taken from its monitor with parec. The test's process
// reaches the daemon through PULSE_SERVER.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/spawned_process.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::testing {

inline constexpr const char* test_sink = "tamboa_test";

class SoundServer {
 public:
  // Starts the daemon in `folder` and points this process at it; false
  // when it did not answer in time (its log is `log()`).
  bool start(const std::filesystem::path& folder) {
    folder_ = folder;
    const auto run = folder / "run";
    const auto home = folder / "home";
    std::filesystem::create_directories(run);
    std::filesystem::create_directories(home);
    ::chmod(run.c_str(), 0700);
    address_ = "unix:" + (run / "native").string();
    env_ = {{"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}, {"XDG_RUNTIME_DIR", run.string()}};
    const bool started = daemon_.start(
        {"/usr/bin/pulseaudio", "--system=false", "-n", "--daemonize=no", "--exit-idle-time=-1",
         "--use-pid-file=false", "--disable-shm=true", "--log-target=stderr",
         "-L", std::string("module-null-sink sink_name=") + test_sink + " rate=48000 channels=1",
         "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + (run / "native").string()},
        env_, log().string());
    if (!started) return false;
    ::setenv("PULSE_SERVER", address_.c_str(), 1);
    return eventually([&] { return ask({"/usr/bin/pactl", "info"}).exit_code == 0; });
  }

  ~SoundServer() {
    daemon_.stop(SIGTERM, std::chrono::milliseconds(3000));
    ::unsetenv("PULSE_SERVER");
  }

  std::filesystem::path log() const { return folder_ / "pulseaudio.log"; }
  const std::string& address() const { return address_; }
  std::map<std::string, std::string> client_env() const {
    auto env = env_;
    env["PULSE_SERVER"] = address_;
    return env;
  }

  // A client program run against the daemon.
  ChildResult ask(std::vector<std::string> argv) const {
    return run_child(
        {.argv = std::move(argv), .env = client_env(), .stdin_bytes = {}, .limit = std::chrono::milliseconds(5000)});
  }

  // Programs recording or playing on the daemon now.
  int recorders() const {
    const auto listed = ask({"/usr/bin/pactl", "list", "short", "source-outputs"});
    int lines = 0;
    for (char c : listed.out) lines += c == '\n' ? 1 : 0;
    return lines;
  }

 private:
  std::filesystem::path folder_;
  std::string address_;
  std::map<std::string, std::string> env_;
  SpawnedProcess daemon_;
};

// What the sink played while the recording ran: mono 16-bit samples at
// 48 kHz from its monitor.
class SinkRecording {
 public:
  bool start(const SoundServer& server, const std::filesystem::path& file) {
    file_ = file;
    const int before = server.recorders();
    if (!recorder_.start({"/usr/bin/parec", "--raw", "-d", std::string(test_sink) + ".monitor", "--format=s16le",
                          "--rate=48000", "--channels=1", "--latency-msec=50", file.string()},
                         server.client_env(), file.string() + ".log")) {
      return false;
    }
    // Short fragments: what is still on the server when parec stops is lost.
    // Recording counts once the monitor is connected and its samples flow.
    return eventually([&] { return server.recorders() > before; }) && eventually([&] { return recorded() > 0; });
  }

  // Bytes recorded so far.
  std::uintmax_t recorded() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file_, ec);
    return ec ? 0 : size;
  }

  // Waits until `seconds` more of the sink's output are in the file: what
  // was played before reaches the monitor after the sink's latency.
  bool record_on(double seconds) {
    const auto until = recorded() + static_cast<std::uintmax_t>(seconds * 48000 * 2);
    return eventually([&] { return recorded() >= until; });
  }

  std::vector<std::int16_t> stop() {
    recorder_.stop(SIGINT, std::chrono::milliseconds(3000));
    const std::string bytes = read_bytes(file_);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                             (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return samples;
  }

 private:
  std::filesystem::path file_;
  SpawnedProcess recorder_;
};

inline double rms(const std::vector<std::int16_t>& samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

// The loudest stretch of `window` samples: a cue shows whatever silence
// surrounds it in the recording.
inline double loudest_rms(const std::vector<std::int16_t>& samples, std::size_t window = 4800) {
  double best = 0;
  for (std::size_t at = 0; at + window <= samples.size(); at += window / 2) {
    best = std::max(best, rms(std::vector<std::int16_t>(samples.begin() + static_cast<std::ptrdiff_t>(at),
                                                        samples.begin() + static_cast<std::ptrdiff_t>(at + window))));
  }
  return best;
}

}  // namespace tamboa::testing
