#include "desktop/native/relay/relay_session.hpp"

#include "account/http/connection.hpp"
#include "bridge/diag/log_writer.hpp"
#include "desktop/native/relay/reorder_queue.hpp"
#include "platform/random.hpp"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <array>
#include <optional>

namespace tamboa::relay {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The connection's byte stream: the websocket over TLS over TCP. Framing,
// masking, the Sec-WebSocket-Accept check, pongs for pings and the close
// handshake are the library's.
using RelayStream = websocket::stream<ssl::stream<tcp::socket>>;

void log(std::string_view line) { diag::append_log(diag::LogFile::dorvel, line); }

// The library masks frames and makes the handshake key from its own
// generator; its seed comes from the system's random source. Only the
// first seeding in a process takes effect, before any stream exists.
void seed_library_random() {
  std::array<unsigned char, 32> bytes{};
  platform::fill_random(bytes);
  std::array<std::uint32_t, 8> words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = std::uint32_t{bytes[4 * i]} << 24 | std::uint32_t{bytes[4 * i + 1]} << 16 |
               std::uint32_t{bytes[4 * i + 2]} << 8 | std::uint32_t{bytes[4 * i + 3]};
  }
  std::seed_seq seq(words.begin(), words.end());
  websocket::seed_prng(seq);
}

std::vector<tcp::endpoint> system_resolve(const std::string& host, std::uint16_t port) {
  asio::io_context io;
  tcp::resolver resolver(io);
  error_code ec;
  const auto found = resolver.resolve(host, std::to_string(port), ec);
  std::vector<tcp::endpoint> out;
  if (ec) return out;
  for (const auto& entry : found) out.push_back(entry.endpoint());
  return out;
}

// Runs the io context until `done` holds or `until` passes; false when the
// time ran out first.
template <typename Done>
bool run_until(asio::io_context& io, Clock::time_point until, Done&& done) {
  while (!done()) {
    if (Clock::now() >= until) return false;
    io.restart();
    io.run_one_until(until);
  }
  return true;
}

// Closes the TCP socket so every pending operation ends, then lets their
// handlers run before the stream they refer to goes.
void close_and_settle(asio::io_context& io, tcp::socket& socket) {
  error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
  io.restart();
  io.run();
}

bool is_address_literal(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// Server name and certificate check against the host: a DNS name, or the
// address itself for a literal (never sent as a server name).
bool name_the_server(RelayStream& ws, const std::string& host) {
  SSL* native = ws.next_layer().native_handle();
  if (is_address_literal(host)) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(native), host.c_str()) == 1;
  SSL_set_hostflags(native, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set_tlsext_host_name(native, host.c_str()) == 1 && SSL_set1_host(native, host.c_str()) == 1;
}

// The upgrade request carries exactly these lines, in this order.
void shape_upgrade(websocket::request_type& req, std::string_view token) {
  const std::string host(req[http::field::host]);
  const std::string key(req[http::field::sec_websocket_key]);
  req.clear();
  req.insert(http::field::host, host);
  req.insert(http::field::upgrade, "websocket");
  req.insert(http::field::connection, "Upgrade");
  req.insert(http::field::sec_websocket_key, key);
  req.insert(http::field::sec_websocket_version, "13");
  req.insert(http::field::authorization, "Bearer " + std::string(token));
}

void hand_over(RelayState& state, FactChannel& facts, std::vector<RelayFact> ready) {
  for (auto& fact : ready) {
    // Before the offer: the last event time follows dropped facts too.
    if (fact.at != 0) state.last_event_at.store(fact.at);
    facts.offer(std::move(fact));
  }
}

milliseconds ceil_ms(Clock::duration d) {
  return d <= Clock::duration::zero() ? milliseconds(0) : std::chrono::ceil<milliseconds>(d);
}

// How long this pass may wait for a frame: until the idle ping is due or
// the earliest held fact falls due, but never less than the least wait.
milliseconds pass_wait(const SessionLimits& limits, Clock::time_point now, Clock::time_point activity,
                       const ReorderQueues& queues) {
  const milliseconds idle = ceil_ms(activity + limits.idle - now);
  milliseconds wait = limits.idle;
  if (const auto due = next_flush_at(queues)) wait = std::min(wait, ceil_ms(*due - now));
  return std::max(std::min(idle, wait), limits.least_wait);
}

bool switched_off(const RelayState& state) { return state.stop.load() || !state.enabled.load(); }

// The frame loop of a connected session; returns when it ends, with the
// connection closed and every handler that refers to its locals run.
void frame_loop(RelayState& state, asio::io_context& io, RelayStream& ws, FactChannel& facts,
                const SessionLimits& limits) {
  ReorderQueues queues;
  beast::flat_buffer buffer;
  Clock::time_point activity = Clock::now();
  // One read stays outstanding across passes: a wait that ends in the
  // middle of a frame leaves that frame to the library, never half read.
  bool reading = false;
  std::optional<error_code> read_done;
  bool pinging = false;
  std::optional<error_code> ping_done;
  Clock::time_point ping_started{};
  const websocket::ping_data ping_payload("ping");
  struct Settle {
    asio::io_context& io;
    tcp::socket& socket;
    ~Settle() { close_and_settle(io, socket); }
  } settle{io, ws.next_layer().next_layer()};

  for (;;) {
    if (switched_off(state)) return;
    const auto now = Clock::now();
    hand_over(state, facts, drain_all(queues, now));
    if (ping_done) {
      if (*ping_done) return;
      pinging = false;
      ping_done.reset();
    }
    if (pinging && now - ping_started >= limits.send) return;

    if (!reading) {
      reading = true;
      ws.async_read(buffer, [&](const error_code& ec, std::size_t) { read_done = ec; });
    }
    auto until = now + pass_wait(limits, now, activity, queues);
    if (pinging) until = std::min(until, ping_started + limits.send);  // a ping stuck past the send limit ends it
    run_until(io, until, [&] { return read_done.has_value() || (ping_done && *ping_done); });

    if (read_done) {
      reading = false;
      const error_code ec = *read_done;
      read_done.reset();
      // A close, a message over the limit, a binary message, a frame the
      // library refuses or a connection shut down from outside.
      if (ec || !ws.got_text()) return;
      const auto arrived = Clock::now();
      activity = arrived;
      const std::string text = beast::buffers_to_string(buffer.data());
      buffer.consume(buffer.size());
      hand_over(state, facts, take_message(queues, text, arrived));
      continue;
    }
    if (ping_done) continue;
    if (Clock::now() - activity < limits.idle) continue;
    if (switched_off(state)) return;
    if (!pinging) {
      pinging = true;
      ping_started = Clock::now();
      ws.async_ping(ping_payload, [&](const error_code& ec) { ping_done = ec; });
    }
    activity = Clock::now();
  }
}

}  // namespace

std::string relay_host_value(const RelayOrigin& origin) {
  if (origin.port == 80 || origin.port == 443) return origin.host;
  return origin.host + ":" + std::to_string(origin.port);
}

bool session(RelayState& state, const RelayOrigin& origin, std::string_view token, FactChannel& facts,
             const SessionOptions& options) {
  if (!origin.secure) return true;
  const SessionLimits& limits = options.limits;
  const auto addresses =
      options.resolve ? options.resolve(origin.host, origin.port) : system_resolve(origin.host, origin.port);
  if (addresses.empty()) return true;

  seed_library_random();
  account::http::ExchangeOptions trust;
  trust.trust_file = options.trust_file;
  auto credentials = account::http::make_credentials(trust);
  if (!credentials) return true;

  asio::io_context io;
  RelayStream ws(io, **credentials);
  tcp::socket& socket = ws.next_layer().next_layer();

  // Every address in turn, all within one limit.
  std::optional<error_code> connected;
  asio::async_connect(socket, addresses, [&](const error_code& ec, const tcp::endpoint&) { connected = ec; });
  if (!run_until(io, Clock::now() + limits.connect, [&] { return connected.has_value(); }) || *connected) {
    close_and_settle(io, socket);
    return true;
  }

  // The duplicate lets another thread shut the connection down.
  if (const int dup = ::fcntl(socket.native_handle(), F_DUPFD_CLOEXEC, 0); dup >= 0) state.socket.store(dup);

  const auto fail_before_upgrade = [&] {
    close_socket(state);
    close_and_settle(io, socket);
    return true;
  };

  if (!name_the_server(ws, origin.host)) return fail_before_upgrade();
  std::optional<error_code> secured;
  ws.next_layer().async_handshake(ssl::stream_base::client, [&](const error_code& ec) { secured = ec; });
  if (!run_until(io, Clock::now() + limits.receive, [&] { return secured.has_value(); }) || *secured) {
    return fail_before_upgrade();
  }

  ws.read_message_max(RELAY_MESSAGE_LIMIT);
  ws.set_option(websocket::stream_base::decorator(
      [token = std::string(token)](websocket::request_type& req) { shape_upgrade(req, token); }));
  websocket::response_type reply;
  std::optional<error_code> upgraded;
  ws.async_handshake(reply, relay_host_value(origin), RELAY_PATH, [&](const error_code& ec) { upgraded = ec; });
  if (!run_until(io, Clock::now() + limits.receive, [&] { return upgraded.has_value(); }) || *upgraded) {
    if (upgraded && *upgraded == websocket::error::upgrade_declined) {
      log("relay status=" + std::to_string(reply.result_int()));
    }
    log("relay handshake refused");
    return fail_before_upgrade();
  }

  // From here the library bounds a close or a teardown by the send limit.
  websocket::stream_base::timeout bounds{};
  bounds.handshake_timeout = limits.send;
  bounds.idle_timeout = websocket::stream_base::none();
  bounds.keep_alive_pings = false;
  ws.set_option(bounds);

  state.connected.store(true);
  log("relay connected");
  if (!state.stop.load()) frame_loop(state, io, ws, facts, limits);

  // No close frame and no TLS closing alert: the connection just ends.
  close_socket(state);
  state.connected.store(false);
  close_and_settle(io, socket);
  return false;
}

}  // namespace tamboa::relay
