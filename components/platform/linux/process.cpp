/*
 * Answers questions about processes and loopback TCP sockets, mostly by parsing text from /proc: a
 * process's parent, program and command line, this process's start time, and which user holds a
 * local port or connection. read_proc fetches the text, stat_fields, tcp_rows and address_port
 * split it, and number() turns single fields into values. Text that cannot be read or parsed
 * becomes nullopt or a skipped row, and the public functions pass that on as an empty or false
 * answer.
 */
#include "platform/process.hpp"

#include "platform/posix_io.hpp"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

namespace tamboa::platform {
namespace {

// Reads a small /proc file whole; /proc reports size 0, so no stat.
std::optional<std::string> read_proc(const std::string& path, std::size_t limit) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  // A file longer than limit is cut there without an error, so each caller picks a limit that
  // suits its file.
  ReadBytes read = read_up_to(fd.get(), limit);
  if (read.error != 0) return std::nullopt;
  return std::move(read.bytes);
}

std::string proc_path(ProcessId pid, const char* leaf) {
  return "/proc/" + std::to_string(pid) + "/" + leaf;
}

// The fields of /proc/<pid>/stat after the command name, which may itself
// hold blanks and parentheses.
std::optional<std::vector<std::string_view>> stat_fields(const std::string& stat) {
  // The search runs from the back because the fields after the name hold no parenthesis. In "7 (a)
  // b) S 1" it finds the second one, and the 2 added below skips it and the blank, leaving "S 1".
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 > stat.size()) return std::nullopt;
  // The views point into stat, so that string must outlive them.
  std::vector<std::string_view> fields;
  std::string_view rest(stat);
  rest.remove_prefix(close + 2);
  while (!rest.empty()) {
    const auto blank = rest.find(' ');
    fields.push_back(rest.substr(0, blank));
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  return fields;
}

template <typename T>
std::optional<T> number(std::string_view s, int base = 10) {
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  // from_chars stops at the first character it cannot use, so the end check is what turns down
  // text such as "12x".
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

// Addresses as the /proc TCP tables write them: 127.0.0.1 and the wildcard,
// on IPv4 and as IPv4-mapped IPv6.
constexpr std::string_view loopback_v4 = "0100007F";
constexpr std::string_view any_v4 = "00000000";
constexpr std::string_view loopback_v6 = "0000000000000000FFFF00000100007F";
constexpr std::string_view any_v6 = "00000000000000000000000000000000";
constexpr std::string_view listening = "0A";  // TCP_LISTEN

// One socket of a /proc TCP table, cut down to what the two loopback checks compare.
struct TcpRow {
  std::string address;  // hex as /proc writes it
  std::uint16_t port;
  std::string remote_address;
  std::uint16_t remote_port;
  std::string state;
  unsigned uid;
};

std::optional<std::pair<std::string, std::uint16_t>> address_port(const std::string& field) {
  const auto colon = field.find(':');
  if (colon == std::string::npos) return std::nullopt;
  // The tables write ports in hexadecimal, so 1F90 is port 8080.
  const auto port = number<unsigned>(std::string_view(field).substr(colon + 1), 16);
  if (!port || *port > 0xFFFF) return std::nullopt;
  return std::pair{field.substr(0, colon), static_cast<std::uint16_t>(*port)};
}

std::vector<TcpRow> tcp_rows(const char* table) {
  std::vector<TcpRow> out;
  const auto text = read_proc(table, 4 << 20);
  if (!text) return out;
  std::istringstream lines(*text);
  std::string line;
  std::getline(lines, line);  // header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    // The two queue sizes share one word, as do the timer and its expiry, so uid is the eighth
    // word of a row.
    std::string slot, local, remote, state, queues, timer, retr, uid;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid)) continue;
    const auto l = address_port(local);
    const auto r = address_port(remote);
    const auto owner = number<unsigned>(uid);
    if (!l || !r || !owner) continue;
    out.push_back({l->first, l->second, r->first, r->second, state, *owner});
  }
  return out;
}

}  // namespace

ProcessId current_process() { return ::getpid(); }

std::optional<ProcessId> parent_process(ProcessId pid) {
  const auto stat = read_proc(proc_path(pid, "stat"), 4096);
  if (!stat) return std::nullopt;
  const auto fields = stat_fields(*stat);
  if (!fields || fields->size() < 2) return std::nullopt;
  // The fields start with the state, which puts the parent's id at index 1.
  return number<ProcessId>((*fields)[1]);
}

std::optional<std::string> image_path(ProcessId pid) {
  std::array<char, 4096> buf{};
  const auto link = proc_path(pid, "exe");
  const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
  // readlink cuts a long target silently, so a full buffer is taken as a cut path and refused.
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::nullopt;
  std::string path(buf.data(), static_cast<std::size_t>(n));
  constexpr std::string_view deleted = " (deleted)";
  // The kernel adds this mark to the link once the program's file has been removed or replaced;
  // without it the path is the one the program had.
  if (path.size() > deleted.size() && path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  return path;
}

// Returns only when execv fails, since on success the new program takes over this process.
int replace_process(const std::string& path, char** argv) {
  ::execv(path.c_str(), argv);
  return errno;
}

std::optional<std::string> command_line(ProcessId pid) {
  auto raw = read_proc(proc_path(pid, "cmdline"), 1'000'000);
  // Kernel threads and zombies have an empty command line, which is reported as none.
  if (!raw || raw->empty()) return std::nullopt;
  while (!raw->empty() && raw->back() == '\0') raw->pop_back();
  for (auto& c : *raw) {
    // NUL separates the arguments. Once joined by blanks, an argument that holds a blank looks
    // like two.
    if (c == '\0') c = ' ';
  }
  return raw;
}

// Turns ticks since boot into wall-clock time by way of the process's age. For example, 500 ticks
// at 100 per second is 5000 ms after boot; with boot_ms at 65000 the age is 60000 ms, and the
// start is real_ms minus 60000.
std::optional<std::int64_t> start_unix_ms_from_stat(const std::string& stat, const ClockReadings& now) {
  const auto fields = stat_fields(stat);
  // starttime is field 22 of stat; fields here start at field 3.
  if (!fields || fields->size() < 20 || now.ticks_per_second <= 0) return std::nullopt;
  const auto ticks = number<std::int64_t>((*fields)[19]);
  // A hostile or broken stat line can hold any number: no overflow.
  std::int64_t ticks_ms = 0;
  if (!ticks || *ticks < 0 || __builtin_mul_overflow(*ticks, std::int64_t{1000}, &ticks_ms)) return std::nullopt;
  ticks_ms /= now.ticks_per_second;
  std::int64_t since_start = 0, start = 0;
  if (__builtin_sub_overflow(now.boot_ms, ticks_ms, &since_start) ||
      __builtin_sub_overflow(now.real_ms, since_start, &start)) {
    return std::nullopt;
  }
  return start;
}

std::optional<std::int64_t> own_start_unix_ms() {
  const auto stat = read_proc("/proc/self/stat", 4096);
  if (!stat) return std::nullopt;
  // starttime counts from boot on the boot-time clock. The btime line of
  // /proc/stat has whole seconds only, which would shift the start by up to
  // a second, so place it against both clocks read now instead.
  timespec real{}, boot{};
  if (::clock_gettime(CLOCK_REALTIME, &real) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) {
    return std::nullopt;
  }
  const auto ms = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000; };
  return start_unix_ms_from_stat(*stat, {ms(real), ms(boot), ::sysconf(_SC_CLK_TCK)});
}

// True when at least one matching listener exists and each match in the rows read belongs to the
// effective user.
bool loopback_listener_is_own(std::uint16_t port) {
  // Every listener that would take a connection to 127.0.0.1: the address
  // itself and the wildcards, on IPv4 and dual-stack IPv6 sockets.
  constexpr std::array<std::string_view, 2> v4 = {loopback_v4, any_v4};
  constexpr std::array<std::string_view, 2> v6 = {loopback_v6, any_v6};
  const unsigned me = ::geteuid();
  bool found = false;
  auto walk = [&](const char* table, const auto& addresses) {
    for (const auto& row : tcp_rows(table)) {
      if (row.state != listening || row.port != port) continue;
      for (auto a : addresses) {
        if (row.address != a) continue;
        // One foreign listener settles the answer, even if an own one was found before it.
        if (row.uid != me) return false;
        found = true;
      }
    }
    return true;
  };
  // The walks set found, so it has to be tested last.
  return walk("/proc/net/tcp", v4) && walk("/proc/net/tcp6", v6) && found;
}

std::optional<unsigned> loopback_connection_uid(std::uint16_t local_port, std::uint16_t remote_port) {
  for (const auto& [table, address] :
       {std::pair{"/proc/net/tcp", loopback_v4}, std::pair{"/proc/net/tcp6", loopback_v6}}) {
    for (const auto& row : tcp_rows(table)) {
      // A connection between two local processes shows up as two rows with the ports swapped.
      // Matching local_port against the row's own port picks the side whose user is wanted.
      if (row.port == local_port && row.remote_port == remote_port && row.address == address &&
          row.remote_address == address && row.state != listening) {
        return row.uid;
      }
    }
  }
  return std::nullopt;
}

std::string temp_dir() {
  const char* t = std::getenv("TMPDIR");
  // A relative TMPDIR would depend on the working directory, so it is passed over.
  if (t != nullptr && t[0] == '/') return t;
  return "/tmp";
}

}  // namespace tamboa::platform
