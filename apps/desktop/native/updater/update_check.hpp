#pragma once
// The road from "is there a newer release?" to "the release is staged":
// the interactive check, the offer-download-verify-stage pipeline the
// background check runs too, and the background loop itself.
#include "desktop/native/updater/manifest.hpp"
#include "desktop/native/updater/update_settings.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::updater {

// (phase, percent): "checking", "downloading", "verifying", "ready".
using Progress = std::function<void(std::string_view phase, std::optional<unsigned> percent)>;

// One download's report state: each whole percent once, in rising order.
class DownloadProgressSink {
 public:
  explicit DownloadProgressSink(Progress progress) : progress_(std::move(progress)) {}
  void report(std::uint64_t received, std::uint64_t total);

 private:
  Progress progress_;
  bool reported_ = false;
  unsigned last_ = 0;
};

// How far the pipeline got.
enum class Pipeline : std::uint8_t { not_offered, failed, staged };

struct PipelineResult {
  Pipeline stage = Pipeline::not_offered;
  std::optional<UpdateAnnouncement> announcement;
};

// The package bytes over HTTPS from an update host within the download
// deadline, or the failure text.
Result<std::string> download(const UpdateSettings& settings, std::string_view url, DownloadProgressSink& sink);

PipelineResult check_and_download(const UpdateSettings& settings, const std::filesystem::path& config,
                                  std::string_view manifest_text, std::string_view language,
                                  const Progress& progress);

struct CheckOutcome {
  UpdateCheck check;
  std::optional<UpdateAnnouncement> announcement;
};

// The interactive check. Its message says "ready" only when a package was
// staged; a newer release that is not offered is "available", one whose
// download or check failed "could not be downloaded".
CheckOutcome check_now(const UpdateSettings& settings, const std::optional<std::filesystem::path>& config,
                       std::string_view language, const Progress& progress);

struct BackgroundTimings {
  std::chrono::milliseconds first_delay{60000};
  std::chrono::milliseconds wait{60000};
  std::uint64_t interval_seconds = 21600;
  std::uint64_t overrun_seconds = 30;
};

// Unix seconds from the system clock; 0 before 1970.
using UnixClock = std::function<std::uint64_t()>;
std::uint64_t unix_now();

// Whether a cycle asks the endpoint now.
bool check_due(bool forced, std::uint64_t last, std::uint64_t now, std::uint64_t interval = 21600);

struct CycleContext {
  UpdateSettings settings;
  std::optional<std::filesystem::path> config;
  std::function<bool()> skip_update;
  std::function<std::string()> language;
  UnixClock now = unix_now;
  std::uint64_t interval_seconds = 21600;
};

// One background cycle: an announcement when it staged a release.
std::optional<UpdateAnnouncement> periodic_check(const CycleContext& context, bool forced, const Progress& progress);

// The background thread's body; `stop` ends it (tests only: the program's
// thread runs until the process ends). `announce` gets each staged release.
void background_loop(const CycleContext& context, const BackgroundTimings& timings, const Progress& progress,
                     const std::function<void(const UpdateAnnouncement&)>& announced,
                     const std::function<bool()>& stop = {});

}  // namespace tamboa::updater
