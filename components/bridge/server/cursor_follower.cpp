/*
 * Tails the followed Cursor transcripts and turns appended lines into live events. A tick copies
 * the list under cursor_follows_lock, reads the files without the lock, then locks again to merge
 * the results into whatever the list has become, and publishes last. Offset and pending bytes
 * travel inside each request, so they carry a transcript's progress from one tick to the next.
 */
#include "bridge/server/cursor_follower.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <limits>
#include <utility>

#include "adapters/cursor_transcript/transcript_lines.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/jsonl_tail.hpp"
#include "bridge/server/live_publishing.hpp"
#include "platform/file_range.hpp"
#include "platform/runtime/runtime.hpp"

namespace tamboa::cursor_transcript {
namespace {

// Offset and pending count too, so a request whose progress was changed since the copy is no
// longer the same one.
bool same_request(const TranscriptFollow& a, const TranscriptFollow& b) {
  return a.session == b.session && a.path == b.path && a.offset == b.offset && a.pending == b.pending;
}

}  // namespace

FollowRead read_follow(TranscriptFollow request) {
  FollowRead out{std::move(request), {}, false};
  TranscriptFollow& r = out.request;
  const std::string path = r.path.string();
  const auto size = platform::regular_file_size(path);
  if (!size || *size == r.offset) return out;
  if (*size < r.offset) {
    // A transcript cut from 500 to 200 bytes goes on at 200: what it holds now gives no events,
    // and pending bytes from the old content are dropped.
    r.offset = *size;
    r.pending.clear();
    return out;
  }
  // One tick reads at most tail_read_limit bytes of a file; the offset moves only by the bytes
  // received, so later ticks read the rest.
  const auto want =
      static_cast<std::size_t>(std::min<std::uint64_t>(*size - r.offset, server::tail_read_limit));
  auto read = platform::read_file_range(path, r.offset, want);
  if (read.error != 0) return out;
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - r.offset;
  r.offset += std::min<std::uint64_t>(read.bytes.size(), room);
  for (const auto& line : server::take_lines(r.pending, read.bytes)) {
    auto got = transcript_line(r.session, line);
    for (auto& event : got.events) out.events.push_back(std::move(event));
    // Once set this stays set, while the remaining lines of the same read still give their events.
    out.ended = out.ended || got.ends_turn;
  }
  return out;
}

std::vector<TranscriptFollow> merge_follows(std::vector<TranscriptFollow> current,
                                            const std::vector<TranscriptFollow>& before,
                                            const std::vector<FollowRead>& reads) {
  std::vector<TranscriptFollow> kept;
  kept.reserve(current.size());
  for (auto& request : current) {
    // A position in `before` is also the position in `reads`, so both need the same length and
    // order. A request repointed during the read matches nothing and is kept; a removed one is not
    // in `current` and cannot come back.
    const auto read = std::find_if(before.begin(), before.end(),
                                   [&](const TranscriptFollow& r) { return same_request(r, request); });
    if (read == before.end()) {
      kept.push_back(std::move(request));
      continue;
    }
    const auto& result = reads[static_cast<std::size_t>(read - before.begin())];
    if (!result.ended) kept.push_back(result.request);
  }
  return kept;
}

runtime::Task<void> follow_tick(server::BridgeState& bridge) {
  std::vector<TranscriptFollow> before;
  {
    auto held = co_await bridge.cursor_follows_lock.lock();
    before = bridge.cursor_follows;
  }
  if (before.empty()) co_return;
  // Named, not a temporary in the co_await: GCC 12 may destroy those twice.
  auto read_all = [copy = before] {
    std::vector<FollowRead> out;
    out.reserve(copy.size());
    for (const auto& request : copy) out.push_back(read_follow(request));
    return out;
  };
  auto reads = co_await runtime::run_blocking(bridge.blocking, std::move(read_all));
  {
    // The route may have changed the list meanwhile: its changes win.
    auto held = co_await bridge.cursor_follows_lock.lock();
    bridge.cursor_follows = merge_follows(std::move(bridge.cursor_follows), before, reads);
  }
  // The new offsets are stored by now, so a throw while publishing does not make the next tick
  // read the same lines again.
  for (auto& read : reads) {
    for (auto& event : read.events) {
      live::LiveUpdate update(std::move(event));
      co_await server::publish_live(bridge, std::move(update));
    }
  }
}

runtime::Task<void> follow_transcript(std::weak_ptr<server::BridgeState> weak) {
  const auto executor = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(executor);
  // Ticks keep a fixed schedule from this moment. With a period of 1000 ms and a first tick of
  // 2500 ms, the waits for 1000 and 2000 return at once, and quick ticks are back on time at 3000.
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    std::chrono::milliseconds period{};
    {
      // The strong reference lives only in this block, so the sleeping task does not keep the
      // bridge alive.
      const auto bridge = weak.lock();
      if (!bridge) co_return;
      try {
        co_await follow_tick(*bridge);
      } catch (const std::exception&) {
        // A failed tick leaves the list as it was; the next one tries again.
      }
      period = bridge->timings.cursor_follow_period;
    }
    next += period;
    timer.expires_at(next);
    co_await timer.async_wait(boost::asio::use_awaitable_t<runtime::Executor>{});
  }
}

}  // namespace tamboa::cursor_transcript
