#pragma once
// The bridge host's command line.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "bridge/server/waiting_requests.hpp"

namespace tamboa::bridge_host {

struct HostOptions {
  std::uint16_t port = 0;             // 0: the system picks
  std::optional<std::string> config;  // a temporary folder when none
  std::optional<std::string> token;   // a fresh one when none
  unsigned workers = 0;               // the runtime's choice when 0
  std::optional<server::Reply> resolve;  // the answer every new card gets
  std::chrono::milliseconds resolve_after{0};  // how long after it showed
  bool bench_routes = false;          // POST /bench/notify and POST /bench/wait
  std::optional<std::chrono::milliseconds> head_limit;  // the server's own when none
  std::optional<std::size_t> unadmitted_cap;             // the server's own when none
};

inline constexpr const char* usage =
    "usage: tam_boa_bridge_host [--port N] [--config DIR] [--token HEX] [--workers N]\n"
    "                           [--resolve allow|deny[:message]|answer:TEXT] [--bench-routes]\n"
    "                           [--resolve-after-ms N] [--head-limit-ms N] [--unadmitted-cap N]\n";

// The options, or the text of what is wrong with the command line.
std::variant<HostOptions, std::string> parse_options(int argc, char** argv);

}  // namespace tamboa::bridge_host
