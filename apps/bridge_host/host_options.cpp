/*
 * Turns the argument list into HostOptions, or into one line of text about the first thing wrong
 * with it. `--bench-routes` stands alone; the other flags take the next argument as their value,
 * which number and reply_of convert, giving an empty optional for text they can't read. A flag
 * given twice keeps its last value.
 */
#include "bridge_host/host_options.hpp"

#include <charconv>
#include <string_view>

namespace tamboa::bridge_host {
namespace {

template <class N>
std::optional<N> number(std::string_view text) {
  N value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "80x" stops at the x and is refused, and 70000 is out of
  // range for a 16-bit port.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<server::Reply> reply_of(std::string_view text) {
  if (text == "allow") return server::reply::Allow{};
  if (text == "deny") return server::reply::Deny{};
  if (text.starts_with("deny:")) return server::reply::Deny{std::string(text.substr(5))};
  if (text.starts_with("answer:")) return server::reply::Answer{std::string(text.substr(7)), {}};
  return std::nullopt;
}

}  // namespace

std::variant<HostOptions, std::string> parse_options(int argc, char** argv) {
  HostOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--bench-routes") {
      options.bench_routes = true;
      continue;
    }
    // This comes before the flag is looked up, so an unknown flag in last place is reported as a
    // missing value.
    if (i + 1 >= argc) return "missing value after " + std::string(flag);
    const std::string_view value = argv[++i];
    if (flag == "--port") {
      const auto port = number<std::uint16_t>(value);
      if (!port) return "bad port: " + std::string(value);
      options.port = *port;
    } else if (flag == "--config") {
      options.config = std::string(value);
    } else if (flag == "--token") {
      options.token = std::string(value);
    } else if (flag == "--workers") {
      const auto workers = number<unsigned>(value);
      // Zero is refused although HostOptions starts with it: the runtime's own choice is had by
      // leaving the flag out.
      if (!workers || *workers == 0 || *workers > 64) return "bad worker count: " + std::string(value);
      options.workers = *workers;
    } else if (flag == "--resolve") {
      options.resolve = reply_of(value);
      if (!options.resolve) return "bad answer: " + std::string(value);
    } else if (flag == "--resolve-after-ms") {
      const auto ms = number<unsigned>(value);
      if (!ms) return "bad delay: " + std::string(value);
      options.resolve_after = std::chrono::milliseconds(*ms);
    } else if (flag == "--head-limit-ms") {
      const auto ms = number<unsigned>(value);
      if (!ms || *ms == 0) return "bad head limit: " + std::string(value);
      options.head_limit = std::chrono::milliseconds(*ms);
    } else if (flag == "--unadmitted-cap") {
      const auto cap = number<std::size_t>(value);
      if (!cap || *cap == 0) return "bad connection cap: " + std::string(value);
      options.unadmitted_cap = *cap;
    } else {
      return "unknown option " + std::string(flag);
    }
  }
  return options;
}

}  // namespace tamboa::bridge_host
