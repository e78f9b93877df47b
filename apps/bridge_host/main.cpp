// The bridge on its own, for tests and benchmarks: no window, no settings.
// It prints {"port","token","config"} as one line on standard output,
// keeps the page alive, and runs until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdio>
#include <filesystem>

#include "platform/json_text.hpp"
#include "bridge/config/stored_bridge.hpp"
#include "bridge/server/bridge_start.hpp"
#include "bridge/server/page_liveness.hpp"
#include "bridge_host/host_options.hpp"
#include "bridge_host/host_tasks.hpp"
#include "platform/open_file_limit.hpp"
#include "platform/process.hpp"

namespace {

using namespace tamboa;

// A fresh private folder under the temporary folder; empty when none can be made.
std::string temporary_folder() {
  std::string pattern = platform::temp_dir() + "/tam-boa-bridge-host-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

int run(const bridge_host::HostOptions& options) {
  // The stop signals are taken by sigwait only; every thread starts with them blocked.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // Each waiting hook holds a socket; when the limit cannot move, the bridge
  // runs within the one it has.
  (void)platform::raise_open_file_limit();

  const bool own_folder = !options.config;
  const std::string folder = own_folder ? temporary_folder() : *options.config;
  if (folder.empty()) {
    std::fprintf(stderr, "bridge host: no temporary folder\n");
    return 1;
  }

  int status = 0;
  {
    runtime::Runtime rt(runtime::RuntimeOptions{.workers = options.workers});
    rt.start();
    server::BridgeConfig config;
    config.token = options.token ? *options.token : config::new_token();
    config.config_dir = folder;
    config.port = options.port;
    server::ServeOptions serve;
    if (options.head_limit) serve.limits.head_limit = *options.head_limit;
    if (options.unadmitted_cap) serve.limits.unadmitted_cap = *options.unadmitted_cap;
    if (options.bench_routes) {
      serve.routes = [](const std::shared_ptr<server::BridgeState>& bridge) {
        auto routes = server::bridge_routes(bridge);
        for (auto& route : bridge_host::bench_routes(bridge)) routes.push_back(std::move(route));
        return routes;
      };
    }
    auto started = server::start(rt, config, std::move(serve));
    if (const auto* error = std::get_if<server::BindError>(&started)) {
      std::fprintf(stderr, "bridge host: %s\n", error->message.c_str());
      status = 1;
    } else {
      auto& handle = std::get<server::BridgeHandle>(started);
      if (options.resolve) {
        runtime::spawn(rt.executor(), bridge_host::resolve_every_card(
                                          handle.bridge, handle.bridge->card_channel.subscribe(), *options.resolve,
                                          options.resolve_after));
      }
      boost::asio::co_spawn(rt.executor(), server::set_page_alive(*handle.bridge, true), boost::asio::use_future).get();
      runtime::spawn(rt.executor(), bridge_host::keep_page_alive(handle.bridge));

      json_text::ObjectWriter line;
      line.number("port", handle.bridge->port).str("token", handle.bridge->token).str("config", folder);
      std::printf("%s\n", line.finish().c_str());
      std::fflush(stdout);

      int signal_number = 0;
      sigwait(&stop_signals, &signal_number);
      handle.shutdown.fire();
      rt.stop();
      rt.join();
    }
  }
  if (own_folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = tamboa::bridge_host::parse_options(argc, argv);
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "%s\n%s", problem->c_str(), tamboa::bridge_host::usage);
    return 2;
  }
  return run(std::get<tamboa::bridge_host::HostOptions>(parsed));
}
