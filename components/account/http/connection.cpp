/*
 * Turns asynchronous socket and TLS operations into blocking calls with a time limit, covering one
 * client connection from name lookup to reads and writes. Each socket step goes through run_step,
 * which drives the connection's own io_context on the calling thread; the lookup waits on a
 * detached thread instead. The steps share the Connection: its socket, the optional TLS stream and
 * wait_limit. Because wait_limit starts at zero, set_handshake_limits must run before
 * tls_handshake, and tune_socket before the writes and limited reads. An empty Status means
 * success.
 */
#include "account/http/connection.hpp"

#include "account/http/failure.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace tamboa::account::http {
namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

std::string not_reached() { return failure_text(Failure::not_reached); }

// When run_step's timer ends a wait, the system reports no error of its own, so the text is looked
// up from ETIMEDOUT.
std::string timed_out_text() { return std::system_category().message(ETIMEDOUT); }

// With the default least_left of 50 ms, exactly 50 ms left passes and 49 ms does not. A deadline
// already past gives a negative difference and fails as well.
bool enough_left(Deadline deadline, const ExchangeOptions& options) {
  return deadline - Clock::now() >= options.least_left;
}

// Runs one asynchronous operation to its end, or until `until`: then the
// socket's operations are cancelled and `timed_out` is set. `bytes` gets
// the count of operations that report one.
template <typename Start>
error_code run_step(Connection& c, Deadline until, bool& timed_out, std::size_t& bytes, Start&& start) {
  std::optional<error_code> result;
  timed_out = false;
  bytes = 0;
  // The previous step left the io_context stopped, having run out of work. Without the restart,
  // run_one would return 0 at once and the new operation would not be carried out.
  c.io.restart();
  asio::steady_timer timer(c.io, until);
  timer.async_wait([&](const error_code& ec) {
    if (ec) return;  // cancelled: the operation ended first
    // The operation may already have succeeded with its handler still queued, so timed_out can be
    // true beside a successful result. Callers therefore look at both.
    timed_out = true;
    error_code ignored;
    c.socket.cancel(ignored);
  });
  start([&](const error_code& ec, auto... n) {
    result = ec;
    if constexpr (sizeof...(n) == 1) bytes = (n, ...);
  });
  // The timer's handler and the inner steps of a TLS operation also count as handlers, so they are
  // run one by one until the operation's own handler sets result.
  while (!result && c.io.run_one() > 0) {
  }
  timer.cancel();
  c.io.run();  // lets the timer's handler finish before the timer goes
  return result.value_or(asio::error::operation_aborted);
}

// Over plain TCP this is an orderly close; over TLS, Asio reports it only once the peer has sent
// close_notify.
bool closed_by_peer(const error_code& ec) { return ec == asio::error::eof; }

// A TLS peer that drops the connection without close_notify may have been
// cut off: whatever came so far is not known to be the whole reply.
bool cut_off(const error_code& ec) { return ec == ssl::error::stream_truncated; }

// Once tls is set, reads must go through it: the socket itself carries ciphertext, and taking
// bytes from it directly would break the stream's record sequence.
template <typename Handler>
void read_some(Connection& c, asio::mutable_buffer into, Handler&& handler) {
  if (c.tls) {
    c.tls->async_read_some(into, std::forward<Handler>(handler));
  } else {
    c.socket.async_read_some(into, std::forward<Handler>(handler));
  }
}

// One read bounded by `until`. A time-out at the deadline is the
// not-reached text, one before it the system's time-out text.
Result<std::size_t> read_until(Connection& c, std::string& buffer, std::size_t size, Deadline deadline,
                               Deadline until) {
  if (Clock::now() >= deadline) return Result<std::size_t>(std::unexpect, not_reached());
  // The buffer is grown for the read and then cut to what arrived. With 100 bytes held and a size
  // of 4096, it grows to 4196, and a read of 300 leaves 400. After a failed read it is back at its
  // old length.
  const std::size_t old = buffer.size();
  buffer.resize(old + size);
  bool timed_out = false;
  std::size_t n = 0;
  const error_code ec = run_step(c, until, timed_out, n, [&](auto handler) {
    read_some(c, asio::buffer(buffer.data() + old, size), std::move(handler));
  });
  buffer.resize(old + n);
  // Bytes that arrived count as success even if the timer fired as well; a lasting error shows up
  // at the next read.
  if (n > 0) return Result<std::size_t>(n);
  if (timed_out) {
    return Result<std::size_t>(std::unexpect, Clock::now() >= deadline ? not_reached() : timed_out_text());
  }
  if (!ec || closed_by_peer(ec)) return Result<std::size_t>(0);
  if (cut_off(ec)) return Result<std::size_t>(std::unexpect, failure_text(Failure::short_reply));
  return Result<std::size_t>(std::unexpect, ec.message());
}

// make_address parses numeric text and does no lookup, so a DNS name simply yields an error.
bool is_address_literal(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// The system resolver: the first address getaddrinfo gives.
std::optional<ResolvedAddress> system_resolve(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  std::optional<ResolvedAddress> out;
  char text[INET6_ADDRSTRLEN] = {};
  if (found->ai_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    if (::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text))
      out = ResolvedAddress{text, ntohs(a->sin_port)};
  } else if (found->ai_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
    if (::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text))
      out = ResolvedAddress{text, ntohs(a->sin6_port)};
  }
  ::freeaddrinfo(found);
  return out;
}

// Owned jointly by the waiting request and the resolver thread, so a late answer still has valid
// memory to land in. The mutex guards both answered and address; answered is separate because a
// finished lookup may have no address.
struct ResolveSlot {
  std::mutex mutex;
  std::condition_variable answered_cv;
  bool answered = false;
  std::optional<ResolvedAddress> address;
};

}  // namespace

Result<tcp::endpoint> resolve_with_deadline(const std::string& host, std::uint16_t port, Deadline deadline,
                                            const ExchangeOptions& options) {
  using R = Result<tcp::endpoint>;
  if (!enough_left(deadline, options)) return R(std::unexpect, not_reached());
  auto slot = std::make_shared<ResolveSlot>();
  // Copied, like host and port, because the caller's options may be gone before a slow lookup
  // ends.
  Resolver resolve = options.resolve ? options.resolve : Resolver(system_resolve);
  try {
    // Detached: a resolver that hangs must not hold the request past its
    // deadline; its late answer lands in the slot it shares and is dropped.
    std::thread([slot, resolve = std::move(resolve), host, port] {
      std::optional<ResolvedAddress> address;
      // An exception leaving a thread's function would end the process, so a resolver that throws
      // counts as one that found no address.
      try {
        address = resolve(host, port);
      } catch (...) {
        address.reset();
      }
      {
        std::lock_guard lock(slot->mutex);
        slot->address = std::move(address);
        slot->answered = true;
      }
      slot->answered_cv.notify_one();
    }).detach();
  } catch (const std::system_error&) {
    return R(std::unexpect, not_reached());
  }
  std::unique_lock lock(slot->mutex);
  // The predicate covers spurious wake-ups and an answer that came before the wait began. The
  // address is tested while the lock is held.
  if (!slot->answered_cv.wait_until(lock, deadline, [&] { return slot->answered; }) || !slot->address) {
    return R(std::unexpect, not_reached());
  }
  error_code ec;
  const auto ip = asio::ip::make_address(slot->address->ip, ec);
  if (ec) return R(std::unexpect, not_reached());
  // The port is taken from the answer, not the argument, so a resolver given in the options can
  // redirect the port too.
  return R(tcp::endpoint(ip, slot->address->port));
}

Status connect_with_deadline(Connection& c, const tcp::endpoint& address, Deadline deadline) {
  if (!enough_left(deadline, c.options)) return not_reached();
  bool timed_out = false;
  std::size_t n = 0;
  const error_code ec = run_step(c, deadline, timed_out, n,
                                 [&](auto handler) { c.socket.async_connect(address, std::move(handler)); });
  if (ec || timed_out) return not_reached();
  return std::nullopt;
}

// tls_handshake takes no deadline; it relies on the wait_limit stored here and counts it from its
// own start. With 4321.4 ms left, the limit becomes 4322 ms.
Status set_handshake_limits(Connection& c, Deadline deadline) {
  error_code ec;
  c.socket.set_option(tcp::no_delay(true), ec);
  if (ec) return ec.message();
  if (!enough_left(deadline, c.options)) return not_reached();
  // Whole milliseconds, rounded up.
  c.wait_limit = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return std::nullopt;
}

Result<std::shared_ptr<ssl::context>> make_credentials(const ExchangeOptions& options) {
  using R = Result<std::shared_ptr<ssl::context>>;
  std::shared_ptr<ssl::context> ctx;
  try {
    ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
  } catch (const std::exception&) {
    return R(std::unexpect, not_reached());
  }
  SSL_CTX* native = ctx->native_handle();
  if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(native, TLS1_3_VERSION) != 1) {
    return R(std::unexpect, not_reached());
  }
  error_code ec;
  // Every Asio call here overwrites ec, so each step runs only if the one before succeeded.
  // Otherwise a later success would hide an earlier error, such as peer verification not being
  // turned on.
  ctx->set_options(ssl::context::no_compression, ec);
  if (!ec) ctx->set_verify_mode(ssl::verify_peer, ec);
  if (!ec) {
    // A trust file replaces the system's roots; it does not add to them.
    if (options.trust_file.empty()) {
      ctx->set_default_verify_paths(ec);
    } else {
      ctx->load_verify_file(options.trust_file, ec);
    }
  }
  if (ec) return R(std::unexpect, not_reached());
  return R(std::move(ctx));
}

Status tls_handshake(Connection& c, std::shared_ptr<ssl::context> credentials, const std::string& host) {
  c.credentials = std::move(credentials);
  // The stream refers to c.socket without owning it, so run_step's cancel on the socket also ends
  // TLS operations.
  c.tls.emplace(c.socket, *c.credentials);
  SSL* native = c.tls->native_handle();
  // The certificate must name the host: a DNS name, or the IP address
  // itself for a literal (which is never sent as the server name).
  if (is_address_literal(host)) {
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(native), host.c_str()) != 1) return not_reached();
  } else {
    // A wildcard must fill a whole label: *.example.com can match, w*.example.com cannot.
    SSL_set_hostflags(native, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // The first call tells the server which certificate to present, the second makes verification
    // compare the name. Without the second, a trusted certificate for another host would be
    // accepted.
    if (SSL_set_tlsext_host_name(native, host.c_str()) != 1 || SSL_set1_host(native, host.c_str()) != 1) {
      return not_reached();
    }
  }
  bool timed_out = false;
  std::size_t n = 0;
  // One timer spans the whole handshake, including its several round trips.
  const error_code ec = run_step(c, Clock::now() + c.wait_limit, timed_out, n, [&](auto handler) {
    c.tls->async_handshake(ssl::stream_base::client, std::move(handler));
  });
  if (ec || timed_out) return not_reached();
  return std::nullopt;
}

Status tune_socket(Connection& c) {
  error_code ec;
  c.socket.set_option(tcp::no_delay(true), ec);
  if (ec) return ec.message();
  // Replaces the handshake's limit, 200 ms by default. Without this, writes would keep the time
  // left when the handshake was prepared.
  c.wait_limit = c.options.socket_limit;
  return std::nullopt;
}

// On failure, part of the bytes may already have been sent, and the Status does not say how many.
Status write_bytes(Connection& c, std::string_view bytes, Deadline deadline) {
  while (!bytes.empty()) {
    if (Clock::now() >= deadline) return not_reached();
    bool timed_out = false;
    std::size_t n = 0;
    // Each pass gets a fresh limit, capped by the deadline: with a 200 ms limit and 120 ms left,
    // it waits 120 ms.
    const auto until = std::min(Clock::now() + c.wait_limit, deadline);
    const error_code ec = run_step(c, until, timed_out, n, [&](auto handler) {
      const auto from = asio::buffer(bytes.data(), bytes.size());
      if (c.tls) {
        c.tls->async_write_some(from, std::move(handler));
      } else {
        c.socket.async_write_some(from, std::move(handler));
      }
    });
    // A write may take only part of the data. If 400 of 1000 bytes go out, the next pass starts at
    // byte 400, and that progress outweighs a time-out in the same pass.
    bytes.remove_prefix(std::min(n, bytes.size()));
    if (n > 0) continue;
    if (timed_out) return Clock::now() >= deadline ? not_reached() : timed_out_text();
    if (ec) return ec.message();
  }
  return std::nullopt;
}

Result<std::size_t> read_with_deadline(Connection& c, std::string& buffer, std::size_t size,
                                       Deadline deadline) {
  // Timed-out attempts would only be tried again until the deadline, so
  // the one wait runs to the deadline.
  return read_until(c, buffer, size, deadline, deadline);
}

Result<std::size_t> read_within_limit(Connection& c, std::string& buffer, std::size_t size,
                                      Deadline deadline) {
  // The limit is counted anew at each call, so a slow but steady reply can go on until the
  // deadline, while one silent pause ends it.
  return read_until(c, buffer, size, deadline, std::min(Clock::now() + c.wait_limit, deadline));
}

}  // namespace tamboa::account::http
