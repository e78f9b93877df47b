/*
 * Finds, downloads and stages an update, either when the user asks or from a background loop.
 * check_now and periodic_check each fetch the manifest and apply their own rules, then both hand
 * its text to check_and_download, which checks the offer again, fetches the package through
 * download and passes the bytes on to be verified and staged. The two entry points share small
 * files in the configuration folder: last-check spaces the background requests, notified-version
 * keeps a cycle from repeating a release, and update-check.json holds the latest result for the
 * user.
 */
#include "desktop/native/updater/update_check.hpp"

#include "account/http/connection.hpp"
#include "account/http/endpoint.hpp"
#include "account/http/request_head.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/updater/staged_update.hpp"
#include "desktop/native/updater/update_files.hpp"
#include "desktop/native/updater/update_log.hpp"
#include "desktop/native/updater/versions.hpp"
#include "platform/text.hpp"

#include <ctime>
#include <thread>

namespace tamboa::updater {

namespace fs = std::filesystem;
namespace http = account::http;

// Passes on a percentage only when it changes. With a total of 1000, 300 gives 30 and 305 gives 30
// again, which is not sent.
void DownloadProgressSink::report(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return;
  // min keeps the result at 100 even if more bytes arrive than were announced.
  const auto percent = static_cast<unsigned>(std::min(received, total) * 100 / total);
  // reported_ lets the first 0 percent through, which last_ alone could not tell from a repeat.
  if (reported_ && percent == last_) return;
  reported_ = true;
  last_ = percent;
  if (progress_) progress_("downloading", percent);
}

Result<std::string> download(const UpdateSettings& settings, std::string_view url, DownloadProgressSink& sink) {
  using R = Result<std::string>;
  // The host list is applied before any lookup or connection, so a URL in the manifest cannot lead
  // to another host.
  const auto pick = http::check_update_url(url, settings.hosts);
  if (!pick) return R(std::unexpect, pick.error());
  // One fixed point in time covers lookup, connection, handshake and body, so a server that sends
  // slowly cannot gain time at each step.
  const auto deadline = http::Clock::now() + settings.download_deadline;
  const auto to = http::resolve_with_deadline(pick->host, 443, deadline, settings.exchange);
  if (!to) return R(std::unexpect, to.error());
  http::Connection c(settings.exchange);
  if (auto failed = http::connect_with_deadline(c, *to, deadline)) return R(std::unexpect, *failed);
  // Gives up here if so little time is left that starting a handshake is pointless.
  if (deadline - http::Clock::now() <= settings.exchange.least_left) return R(std::unexpect, std::string(http::UPDATE_FAILURE));
  if (auto failed = http::set_handshake_limits(c, deadline)) return R(std::unexpect, *failed);
  auto credentials = http::make_credentials(settings.exchange);
  if (!credentials) return R(std::unexpect, credentials.error());
  if (auto failed = http::tls_handshake(c, std::move(*credentials), pick->host)) {
    return R(std::unexpect, http::status_error(*failed));
  }
  if (auto failed = http::tune_socket(c)) return R(std::unexpect, *failed);
  if (auto failed = http::write_request(c, http::host_header(pick->host, 443), "GET", pick->path, "", "", deadline)) {
    return R(std::unexpect, http::couldnt_check_error(*failed));
  }
  auto reply = http::download_to_file(
      c, deadline, [&](std::uint64_t got, std::uint64_t total) { sink.report(got, total); }, settings.download_limit);
  if (!reply) return R(std::unexpect, reply.error());
  // A body with any status other than 200 is an error page and not a package. The size is held
  // against the limit once more before the bytes are handed on.
  if (reply->status != 200 || reply->body.size() > settings.download_limit) {
    return R(std::unexpect, std::string(http::UPDATE_FAILURE));
  }
  return R(std::move(reply->body));
}

// Until stage is set to failed, each return means that this install is not offered the release,
// and check_now keeps its available message. After that point each early return counts as a failed
// download.
PipelineResult check_and_download(const UpdateSettings& settings, const fs::path& config,
                                  std::string_view manifest_text, std::string_view language,
                                  const Progress& progress) {
  PipelineResult out;
  const auto manifest = parse_manifest(manifest_text);
  if (!manifest) return out;
  const auto v = manifest->find("version");
  if (v == manifest->end() || !v->is_string()) return out;
  const std::string version(text::trim(v->get_ref<const std::string&>()));
  if (version.empty()) return out;
  const auto skip = read_skip_version(config);
  if (!is_offered(version, skip, settings.running_version)) return out;
  const auto rollout = rollout_value(*manifest);
  // The install id is kept on disk, so an install keeps its bucket, and raising the rollout only
  // adds installs. With 0 nobody is below the limit.
  if (rollout_bucket(install_id(config)) >= rollout) return out;
  const auto entry = platform_entry(*manifest);
  if (!entry) return out;

  out.stage = Pipeline::failed;
  const auto send = [&](std::string_view phase) {
    if (progress) progress(phase, std::nullopt);
  };
  send("checking");
  log_step("download");
  send("downloading");
  DownloadProgressSink sink(progress);
  const auto bytes = download(settings, entry->url, sink);
  if (!bytes) return out;
  log_step("verify");
  send("verifying");
  // The whole package is still in memory here; the staged name is taken from the URL, and digest
  // and signature from the manifest.
  const auto staged = verify_and_stage(settings, config, url_file_candidate(entry->url), *bytes, entry->sha256,
                                       entry->signature);
  if (!staged) return out;
  send("ready");
  // Written only once the package is staged. Written earlier, it would make later background
  // cycles pass over a release whose download had failed.
  write_whole(update_file(config, files::notified_version), version);
  out.stage = Pipeline::staged;
  out.announcement = notes_result(version, manifest_text, language);
  return out;
}

namespace {

// Decodes whole characters because 128 to 159 also occur as bytes inside ordinary letters: É is
// stored as 195 and 137, and a test on bytes would reject it.
bool has_control(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const char32_t c = text::next_char(s, pos);
    if (c < 32 || c == 127 || (c >= 128 && c <= 159)) return true;
  }
  return false;
}

}  // namespace

CheckOutcome check_now(const UpdateSettings& settings, const std::optional<fs::path>& config,
                       std::string_view language, const Progress& progress) {
  if (progress) progress("checking", std::nullopt);
  std::optional<UpdateCheck> cached;
  if (config) {
    // Read before the request, so that it can answer if no usable manifest arrives.
    if (const auto t = read_text_file(*config / files::update_check)) cached = read_update_check(*t);
  }
  std::optional<std::string> manifest_text;
  if (const auto url = endpoint_url(settings)) {
    auto fetched = http::get_update_manifest(*url, settings.hosts, settings.exchange);
    if (fetched) manifest_text = std::move(*fetched);
  }
  std::optional<UpdateCheck> result;
  bool newer = false;
  std::string version;
  if (manifest_text) {
    const auto manifest = parse_manifest(*manifest_text);
    // Without a manifest this is an empty iterator; the condition below tests manifest first and
    // so does not use it.
    const auto v = manifest ? manifest->find("version") : nlohmann::json::const_iterator();
    if (manifest && v != manifest->end() && v->is_string()) {
      version = std::string(text::trim(v->get_ref<const std::string&>()));
      // The text goes into a message and into the stored result, hence the limit of 40 bytes and
      // the ban on control characters.
      if (!version.empty() && version.size() <= 40 && !has_control(version)) {
        newer = is_newer(version, settings.running_version);
        result = UpdateCheck{version, !newer,
                             newer ? i18n::translate(language, "upd.available", {{"version", version}})
                                   : i18n::translate(language, "upd.current")};
      }
    }
  }
  CheckOutcome out;
  // Staging needs the configuration folder. Without one the result stops at available.
  if (result && newer && config) {
    const auto pipeline = check_and_download(settings, *config, *manifest_text, language, progress);
    if (pipeline.stage == Pipeline::staged) {
      result->message = i18n::translate(language, "upd.ready", {{"version", version}});
    } else if (pipeline.stage == Pipeline::failed) {
      result->message = i18n::translate(language, "upd.downloadFail", {{"version", version}});
    }
    out.announcement = pipeline.announcement;
  }
  if (!result) {
    // With neither a fresh nor a stored result, the running version is reported as current, and
    // the message says that the check failed.
    result = cached ? *cached
                    : UpdateCheck{settings.running_version, true, i18n::translate(language, "upd.fail")};
  }
  // A failed fetch leaves the stored result alone. If a manifest arrived but was unusable, the
  // stored result or the failure message is written back.
  if (manifest_text && config) {
    std::error_code ec;
    fs::create_directories(*config, ec);
    write_whole(*config / files::update_check, update_check_json(*result));
  }
  out.check = std::move(*result);
  return out;
}

std::uint64_t unix_now() {
  timespec ts{};
  if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(ts.tv_sec);
}

bool check_due(bool forced, std::uint64_t last, std::uint64_t now, std::uint64_t interval) {
  if (forced || last == 0) return true;
  // A clock that was set back counts as no time passed; a plain subtraction would wrap to a huge
  // number and make the check due.
  const std::uint64_t elapsed = now > last ? now - last : 0;
  return elapsed > interval - 1;
}

// The local reasons not to check come first, so that no request is sent when checks are switched
// off or not yet due. A caller gets an announcement only if the release was also staged in this
// cycle.
std::optional<UpdateAnnouncement> periodic_check(const CycleContext& context, bool forced, const Progress& progress) {
  if (context.skip_update && context.skip_update()) return std::nullopt;
  if (!context.config) return std::nullopt;
  const fs::path& config = *context.config;
  const std::string ui = read_text_file(config / "ui.json").value_or("");
  if (!read_check_updates(ui)) return std::nullopt;
  const std::uint64_t now = context.now();
  const auto last_path = update_file(config, files::last_check);
  if (!check_due(forced, read_last_check(last_path), now, context.interval_seconds)) return std::nullopt;
  const auto url = endpoint_url(context.settings);
  if (!url) return std::nullopt;
  const auto fetched = http::get_update_manifest(*url, context.settings.hosts, context.settings.exchange);
  // Written even if the fetch failed, so that an unreachable server is not asked again before the
  // interval has passed.
  write_last_check(last_path, now);
  if (!fetched) return std::nullopt;
  const auto manifest = parse_manifest(*fetched);
  if (!manifest) return std::nullopt;
  const unsigned bucket = rollout_bucket(install_id(config));
  if (bucket >= rollout_value(*manifest)) return std::nullopt;
  const auto v = manifest->find("version");
  const std::string version = v != manifest->end() && v->is_string() ? v->get<std::string>() : std::string();
  if (!is_offered(version, read_skip_version(config), context.settings.running_version)) return std::nullopt;
  const std::string language = context.language ? context.language() : std::string("en");
  std::optional<std::string> notified;
  if (auto t = read_text_file(update_file(config, files::notified_version))) notified = std::string(text::trim(*t));
  // Adds the comparison with notified-version, which check_and_download does not make. A
  // background cycle thus stays quiet about a release it has already staged, while check_now can
  // fetch it again.
  if (!announce(*fetched, notified, bucket, context.settings.running_version)) return std::nullopt;
  return check_and_download(context.settings, config, *fetched, language, progress).announcement;
}

// Blocks its thread until stop says yes. stop is asked only between sleeps and cycles, so it can
// take a whole wait, or a running download, before the loop ends.
void background_loop(const CycleContext& context, const BackgroundTimings& timings, const Progress& progress,
                     const std::function<void(const UpdateAnnouncement&)>& announced,
                     const std::function<bool()>& stop) {
  const auto stopped = [&] { return stop && stop(); };
  const auto cycle = [&](bool forced) {
    if (auto a = periodic_check(context, forced, progress); a && announced) announced(*a);
  };
  std::this_thread::sleep_for(timings.first_delay);
  std::uint64_t mark = context.now();
  while (!stopped()) {
    cycle(false);
    // A plain sleep: its end is what counts, and a suspend shows up as
    // clock time passed beyond it.
    std::this_thread::sleep_for(timings.wait);
    if (stopped()) return;
    const std::uint64_t now = context.now();
    const std::uint64_t elapsed = now > mark ? now - mark : 0;
    const auto wait_seconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(timings.wait).count());
    // Example: with a wait of 3600 and an overrun of 60, waking after 9000 seconds is more than
    // 3660, so the machine was probably asleep and a check runs without regard to last-check.
    if (elapsed > wait_seconds + timings.overrun_seconds) cycle(true);
    // now was read before the cycles that follow, so their own running time is part of the next
    // elapsed.
    mark = now;
  }
}

}  // namespace tamboa::updater
