/*
 * Finds the local bridge, builds one HTTP request for a hook event and sends it over loopback,
 * either waiting for an answer or only handing the event over. ask_bridge passes its request
 * through exchange and parse_bridge_reply, while notify_bridge uses deliver. Lower steps report
 * failure as an empty value or false, and ask_bridge then keeps the reply it prepared beforehand.
 * Both senders hold to one order: check the listener, connect, check the peer, then write, because
 * the request carries the token.
 */
#include "desktop/native/hook_mode/bridge_client.hpp"

#include "adapters/command/fallback_reply.hpp"
#include "platform/json_text.hpp"
#include "platform/text.hpp"
#include "bridge/config/stored_bridge.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/hook_mode/environment.hpp"
#include "platform/posix_io.hpp"
#include "platform/process.hpp"
#include "platform/socket_owner.hpp"

#include <nlohmann/json.hpp>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace tamboa::hook_mode {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// True only for a value with something besides blanks; text that is not valid UTF-8 counts as
// unset here, since env_text drops it.
bool env_flag(const char* name) {
  const auto v = env_text(name);
  return v && !text::is_blank(*v);
}

// A function in the limits replaces the platform check entirely. Without one, any ownership result
// other than own counts as a refusal.
bool listener_ok(const BridgeLimits& limits, std::uint16_t port) {
  if (limits.listener_is_own) return limits.listener_is_own(port);
  return platform::loopback_listener_owner(port) == platform::Ownership::own;
}

// The listener seen before connecting may have gone and another user's
// taken the port: ask about the socket this very connection reached.
bool peer_ok(const BridgeLimits& limits, int socket) {
  if (limits.peer_is_own) return limits.peer_is_own(socket);
  return platform::connected_peer_owner(socket) == platform::Ownership::own;
}

// Visible ASCII only: anything else could break the request head open.
bool sendable_token(std::string_view token) {
  for (const char c : token) {
    if (c < 0x21 || c > 0x7e) return false;
  }
  return true;
}

// The body length a reply's head announces, once the head is complete.
std::optional<std::size_t> announced_end(std::string_view reply) {
  // The result is an offset from the start of the reply, not a bare body length: with the blank
  // line at 60 and an announced length of 20 it is 60 + 4 + 20 = 84. Without a usable length there
  // is no result, and exchange reads on until the bridge closes.
  const auto head_end = reply.find("\r\n\r\n");
  if (head_end == std::string_view::npos) return std::nullopt;
  const std::string head = text::ascii_lower(reply.substr(0, head_end));
  // The leading line break keeps the name from matching in the middle of another header; the
  // search text was lowered because header names ignore case. The pattern is 17 bytes long, hence
  // the step below.
  const auto at = head.find("\r\ncontent-length:");
  if (at == std::string::npos) return std::nullopt;
  std::size_t pos = at + 17;
  while (pos < head.size() && (head[pos] == ' ' || head[pos] == '\t')) ++pos;
  std::size_t length = 0;
  bool digits = false;
  for (; pos < head.size() && head[pos] >= '0' && head[pos] <= '9'; ++pos) {
    // Tested before the multiplication, so a long run of digits is given up well before a 64-bit
    // length could wrap around.
    if (length > (std::size_t{1} << 40)) return std::nullopt;
    length = length * 10 + static_cast<std::size_t>(head[pos] - '0');
    digits = true;
  }
  if (!digits) return std::nullopt;
  return head_end + 4 + length;
}

// Runs one asynchronous step of `stream` to its end; the stream's own
// deadline bounds it.
template <typename Start>
error_code run_step(asio::io_context& io, Start&& start) {
  // This value stays only if the handler never ran, so a step that did not finish reads as an
  // error and not as success.
  error_code result = asio::error::would_block;
  start([&](error_code ec, auto&&...) { result = ec; });
  // An io_context that has run out of work stays stopped, and run() would return at once on the
  // second step of the same connection. The handler captures `result` by reference, which holds
  // because run() comes back before this frame ends.
  io.restart();
  io.run();
  return result;
}

const tcp::endpoint loopback(std::uint16_t port) { return {asio::ip::address_v4::loopback(), port}; }

}  // namespace

// One leading plus is dropped and the rest must be digits alone, so "++1" fails on its second
// sign. The range test inside the loop keeps `value` from growing past 655359 before it is
// refused, however many digits follow.
std::optional<std::uint16_t> parse_port_text(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::optional<std::optional<Endpoint>> endpoint_from_env() {
  const auto port = env_text("TAM_BOA_BRIDGE_PORT");
  const auto token = env_text("TAM_BOA_BRIDGE_TOKEN");
  // With just one of the two set, the pair counts as not set and the caller may look elsewhere. A
  // set pair with a bad port or token gives the inner nothing instead.
  if (!port || !token) return std::nullopt;
  const auto number = parse_port_text(*port);
  if (!number || !sendable_token(*token)) return std::optional<Endpoint>{};
  return std::optional<Endpoint>{Endpoint{*number, *token}};
}

// Only yes or no leaves the process for the two variables, never their text. The payload is nested
// unchanged under its own key.
nlohmann::json command_body(std::string_view agent_text, const nlohmann::json& payload) {
  return nlohmann::json{
      {"agent", std::string(agent_text)},
      {"caller_env",
       {{"claude_project_dir", env_flag("CLAUDE_PROJECT_DIR")}, {"vscode_pid", env_flag("VSCODE_PID")}}},
      {"payload", payload},
  };
}

// The token goes into the head as it stands, so the endpoint must have passed sendable_token
// before. Content-Length counts bytes, which is what size() gives for UTF-8, and "Connection:
// close" lets exchange take the end of the stream as the end of a reply without a length.
std::string request_bytes(const Endpoint& endpoint, std::string_view body) {
  std::string out;
  out.reserve(body.size() + 256);
  out += "POST /hook/command HTTP/1.1\r\n";
  out += "Host: 127.0.0.1\r\n";
  out += "Authorization: Bearer " + endpoint.token + "\r\n";
  out += "Content-Type: application/json\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n";
  out += "\r\n";
  out += body;
  return out;
}

std::optional<BridgeReply> parse_bridge_reply(std::string_view bytes) {
  // Equality with the valid_utf8 result is the test for clean text: a reply it would have to
  // change is refused whole.
  if (text::valid_utf8(bytes) != bytes) return std::nullopt;
  constexpr std::string_view blank_line = "\r\n\r\n";
  const auto head_end = bytes.find(blank_line);
  if (head_end == std::string_view::npos) return std::nullopt;
  std::string_view body = bytes.substr(head_end + blank_line.size());
  // A second blank line ends the body early; when there is none, find gives npos and the whole
  // rest is kept.
  body = body.substr(0, body.find(blank_line));
  const auto json = json_text::parse(text::trim(body));
  if (!json || !json->is_object()) return std::nullopt;
  const auto out = json->find("stdout");
  const auto code = json->find("exitCode");
  // stdout and exitCode are required, while stderr and result may be absent or of another type and
  // then keep the defaults of BridgeReply.
  if (out == json->end() || !out->is_string() || code == json->end()) return std::nullopt;
  std::int64_t exit = 0;
  // The unsigned case comes first because is_number_integer is true for unsigned numbers as well,
  // and reading a value above the signed maximum as signed would change it.
  if (code->is_number_unsigned()) {
    const auto u = code->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    exit = static_cast<std::int64_t>(u);
  } else if (code->is_number_integer()) {
    exit = code->get<std::int64_t>();
  } else {
    return std::nullopt;
  }
  BridgeReply reply;
  reply.stdout_text = out->get<std::string>();
  if (const auto err = json->find("stderr"); err != json->end() && err->is_string()) {
    reply.stderr_text = err->get<std::string>();
  }
  // Keeps the low 32 bits, going through unsigned types: -1 stays -1, and 4294967298 becomes 2.
  reply.exit_code = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(exit)));
  if (const auto result = json->find("result"); result != json->end() && result->is_string()) {
    reply.result = result->get<std::string>();
  }
  return reply;
}

// Returns the raw bytes of the reply, head included. The connect limit, the limit of each send and
// the read limit run one after another, so a call may last longer than `read_limit` alone.
std::optional<std::string> exchange(const Endpoint& endpoint, std::string_view request,
                                    std::chrono::milliseconds read_limit, const BridgeLimits& limits) {
  if (!listener_ok(limits, endpoint.port)) return std::nullopt;
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(limits.decision_connect);
  if (run_step(io, [&](auto h) { stream.async_connect(loopback(endpoint.port), h); })) return std::nullopt;
  // Must stay ahead of the first write: the request already holds the token.
  if (!peer_ok(limits, stream.socket().native_handle())) return std::nullopt;
  // The send limit bounds every single wait, not the whole write: a large
  // body may take longer than that in total while the bridge keeps reading.
  for (std::size_t sent = 0; sent < request.size();) {
    std::size_t put = 0;
    stream.expires_after(limits.decision_send);
    const auto ec = run_step(io, [&](auto h) {
      stream.async_write_some(asio::buffer(request.substr(sent)), [&put, h](error_code e, std::size_t n) mutable {
        put = n;
        h(e);
      });
    });
    // A write that moved nothing without an error would leave `sent` where it was and repeat for
    // ever.
    if (ec || put == 0) return std::nullopt;
    sent += put;
  }
  // Read until the bridge closes or the announced body is complete; the
  // read limit bounds the whole reply from the moment the request is out,
  // so a bridge that trickles bytes cannot hold the hook past it.
  const auto until = std::chrono::steady_clock::now() + read_limit;
  std::string reply;
  std::array<char, 16384> buf{};
  while (true) {
    // Asked before each read, so a complete reply returns without waiting for the bridge to close.
    // Bytes past the announced end are cut off.
    if (const auto end = announced_end(reply); end && reply.size() >= *end) {
      reply.resize(*end);
      break;
    }
    std::size_t got = 0;
    stream.expires_at(until);
    const auto ec = run_step(io, [&](auto h) {
      stream.async_read_some(asio::buffer(buf), [&got, h](error_code e, std::size_t n) mutable {
        got = n;
        h(e);
      });
    });
    // Appended before the error is looked at, so bytes that arrive together with the end of the
    // stream are kept. The cap counts head and body together.
    reply.append(buf.data(), got);
    if (reply.size() > limits.reply_cap) return std::nullopt;
    if (ec == asio::error::eof || ec == asio::error::shut_down) break;
    // A passed deadline ends here too, and a partly read reply is dropped rather than returned.
    if (ec) return std::nullopt;
  }
  error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  return reply;
}

// Success is settled by the write alone; the read afterwards may fail or time out without changing
// the result. Connecting has its own limit, so the longest wait is about notify_connect plus
// notify_window, 40 + 40 ms by default.
bool deliver(const Endpoint& endpoint, std::string_view request, const BridgeLimits& limits) {
  if (!listener_ok(limits, endpoint.port)) return false;
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(limits.notify_connect);
  if (run_step(io, [&](auto h) { stream.async_connect(loopback(endpoint.port), h); })) return false;
  if (!peer_ok(limits, stream.socket().native_handle())) return false;
  // One window for sending and for the short look at an answer.
  const auto until = std::chrono::steady_clock::now() + limits.notify_window;
  stream.expires_at(until);
  if (run_step(io, [&](auto h) { asio::async_write(stream, asio::buffer(request), h); })) return false;
  std::array<char, 64> ignored{};
  stream.expires_at(until);
  run_step(io, [&](auto h) { stream.async_read_some(asio::buffer(ignored), h); });
  return true;
}

std::optional<Endpoint> endpoint_from_bridge_json(std::string_view bytes) {
  // The hook takes only the object form, and only a bound port: a port
  // past 16 bits is refused rather than cut, so the token never goes to
  // whatever listens on the low bits.
  const auto json = json_text::parse(bytes);
  if (!json || !json->is_object()) return std::nullopt;
  auto stored = config::parse_stored_bridge(bytes);
  if (!stored || stored->port == 0 || stored->token.size() != 64 ||
      !sendable_token(stored->token)) {
    return std::nullopt;
  }
  return Endpoint{stored->port, std::move(stored->token)};
}

std::optional<Endpoint> bridge_endpoint(const std::optional<std::string>& config_dir) {
  // The inner value is returned even when it is nothing: a set but unusable pair ends the search
  // and does not fall back to bridge.json.
  if (auto from_env = endpoint_from_env()) return *from_env;
  if (!config_dir || config_dir->empty()) return std::nullopt;
  const auto path = (std::filesystem::path(*config_dir) / "bridge.json").string();
  const auto read = config::read_bridge_file(path);
  if (!read) return std::nullopt;
  return endpoint_from_bridge_json(*read);
}

std::chrono::milliseconds read_limit(CommandAgent agent, const BridgeLimits& limits) {
  return agent == CommandAgent::codex || agent == CommandAgent::claude ? limits.long_read : limits.short_read;
}

AskResult ask_bridge(CommandAgent agent, const nlohmann::json& body, const nlohmann::json& payload,
                     std::chrono::steady_clock::time_point request_start,
                     const std::optional<Endpoint>& endpoint, const BridgeLimits& limits) {
  // The failure answer is filled in first, so each early end or failed step below leaves a
  // complete result with `reached` false.
  AskResult result{command::desktop_unreachable_reply(agent, payload),
                   std::string(live::outcome_word(live::Outcome::app_closed)), false, 0};
  if (!endpoint) return result;
  const auto bytes = exchange(*endpoint, request_bytes(*endpoint, json_text::compact(body)),
                              read_limit(agent, limits), limits);
  if (bytes) {
    if (auto reply = parse_bridge_reply(*bytes)) {
      result.reply = HookReply{std::move(reply->stdout_text), std::move(reply->stderr_text), reply->exit_code};
      result.outcome = std::move(reply->result);
      result.reached = true;
    }
  }
  // Measured from the caller's start time, so work done before this call counts as well, and
  // failed attempts are timed too. Without an endpoint the function has already returned with 0.
  const auto held = std::chrono::steady_clock::now() - request_start;
  result.hold_ms = static_cast<std::uint64_t>(
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(held).count()));
  return result;
}

bool notify_bridge(const nlohmann::json& body, const std::optional<Endpoint>& endpoint, const BridgeLimits& limits) {
  if (!endpoint) return false;
  return deliver(*endpoint, request_bytes(*endpoint, json_text::compact(body)), limits);
}

std::optional<Endpoint> bridge_endpoint() {
  const auto dir = diag::config_dir();
  return bridge_endpoint(dir ? std::optional<std::string>(dir->string()) : std::nullopt);
}

}  // namespace tamboa::hook_mode
