#include "desktop/native/usage/statusline_mode.hpp"

#include <nlohmann/json.hpp>

#include "bridge/diag/config_dir.hpp"
#include "bridge/diag/log_writer.hpp"
#include "desktop/native/usage/claude_usage.hpp"
#include "platform/files.hpp"
#include "platform/posix_io.hpp"
#include "platform/text.hpp"

#include <unistd.h>

namespace tamboa::usage {
namespace {

constexpr std::string_view marker_file = "claude-statusline-last.txt";

nlohmann::json parse_input(std::string_view input) {
  // Text that is not UTF-8 counts as empty, which is not JSON either.
  if (text::valid_utf8(input) != input) return nullptr;
  auto document = nlohmann::json::parse(input, nullptr, false);
  if (document.is_discarded()) return nullptr;
  return document;
}

// Replaced by one rename: Claude Code starts many of these at once, and a
// file written in place could be read torn by the running program.
void store_whole(const std::filesystem::path& path, std::string_view bytes) {
  (void)platform::write_private_file(path.string(), bytes, /*sync=*/false);
}

}  // namespace

StatuslineRun statusline_run(std::string_view input) {
  const nlohmann::json document = parse_input(input);
  const nlohmann::json& rate_limits = claude_rate_limits(document);
  const ClaudeWindows windows = claude_windows(rate_limits);
  const auto folder = diag::config_dir();

  if (windows.any() && folder) {
    (void)diag::create_private_dirs(*folder);
    const nlohmann::json stored = {{"rate_limits", rate_limits}};
    store_whole(*folder / "claude-usage.json", stored.dump());
  }

  StatuslineRun run{status_line_text(windows.five_hour, windows.seven_day), false};
  const std::string_view marker = windows.any() ? "yes" : "no";
  std::string last;
  if (folder) {
    auto read = platform::read_regular_file((*folder / marker_file).string(), {.limit = 4096});
    if (read.error == 0) last = std::move(read.bytes);
  }
  if (text::trim(last) != marker) {
    if (folder) {
      (void)diag::create_private_dirs(*folder);
      store_whole(*folder / marker_file, marker);
    }
    diag::append_log(diag::LogFile::hooks, "statusline agent=claude rate_limits=" + std::string(marker));
    run.logged = true;
  }
  return run;
}

void statusline_mode() {
  // The writer's thread starts only at the flush, and only when a line waits.
  diag::write_process_logs_at_flush();
  const auto input = platform::read_up_to(STDIN_FILENO, statusline_input_limit);
  const StatuslineRun run = statusline_run(input.bytes);
  platform::write_all(STDOUT_FILENO, run.line + "\n");
  if (run.logged) diag::flush_logs();
}

}  // namespace tamboa::usage
