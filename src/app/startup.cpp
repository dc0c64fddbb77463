#include "app/startup.h"

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <filesystem>
#include <thread>

#include "app/tray_menu.h"
#include "config/config.h"
#include "html/render.h"
#include "platform/log.h"
#include "platform/memory.h"
#include "printer/real_printers.h"
#include "queue/job_files.h"
#include "queue/queue.h"
#include "security/keygen.h"
#include "security/origin_policy.h"
#include "security/origin_store.h"
#include "security/trusted_keys.h"
#include "server/access.h"
#include "server/clients.h"
#include "server/dispatcher.h"
#include "server/html_method.h"
#include "server/print_methods.h"
#include "server/printer_methods.h"
#include "server/queue_methods.h"
#include "server/subscriptions.h"
#include "server/websocket_server.h"
#include "util/version.h"

namespace corvane::app {
namespace {

// Without a tray the agent serves until it is asked to stop. The handlers are
// installed before the listener opens, so that a stop request that comes as
// soon as the agent answers still ends it with status 0.
class StopSignals {
 public:
  StopSignals() : signals_(ioc_, SIGINT, SIGTERM) {}
  void Wait() {
    signals_.async_wait([](const boost::system::error_code&, int) {});
    ioc_.run();
  }

 private:
  boost::asio::io_context ioc_;
  boost::asio::signal_set signals_;
};

// The process-wide objects, made in start-up order.
struct Agent {
  explicit Agent(platform::Platform& platform) : origins(*platform.dialogs), printers(*platform.spooler) {}
  platform::Logger log;
  config::Config cfg;
  security::OriginStore origins;
  security::TrustedKeys trusted_keys;
  printer::RealPrinters printers;
  std::unique_ptr<queue::Queue> queue;
  std::unique_ptr<html::WarmBrowser> warm_browser;
  std::unique_ptr<html::HtmlRenderer> html;
  server::Clients clients;
  server::HeavyWork heavy_work;
  server::MethodTable methods;
  std::unique_ptr<security::OriginPolicy> policy;
  std::unique_ptr<server::Dispatcher> dispatcher;
  std::unique_ptr<server::WebSocketServer> server;
  std::unique_ptr<server::StatusBroadcaster> status;
};

// --genkey [folder]: makes a key pair, reports it in a box, and that is all.
int RunKeyGenerator(platform::Platform& platform, const std::vector<std::string>& args) {
  const std::string folder = args.size() > 1 ? args[1] : ".";
  platform.dialogs->Info(kAppName, security::GenKeysReport(folder, security::GenKeys(folder)));
  return 0;
}

}  // namespace

int RunAgent(platform::Platform& platform, const std::vector<std::string>& args,
             const StartupOptions& options) {
  if (!args.empty() && args[0] == "--genkey") return RunKeyGenerator(platform, args);
  platform::MapLargeBlocksApart();

  // Never torn down: when the agent quits, a request may still be inside a
  // question box or a browser run, and a job being sent is abandoned with its
  // file kept for the next start; the process's end takes everything.
  Agent& agent = *new Agent(platform);

  // Data folder and log. A second instance opens the log too, but writes nothing.
  const std::string data_dir = platform.paths->DataDir();
  const std::string exe_dir = platform.paths->ExeDir();
  agent.log.OpenFile((std::filesystem::u8path(data_dir) / "agent.log").string());

  if (platform.guard->AlreadyRunning()) return 0;

  const platform::PathRules& rules = *platform.path_rules;
  config::LoadConfig(agent.cfg, exe_dir, data_dir,
                     [&rules](const std::string& path) { return rules.IsAbsolute(path); });
  agent.origins.Load(data_dir);
  security::LoadKeys(agent.trusted_keys, exe_dir, data_dir);
  agent.policy = std::make_unique<security::OriginPolicy>(agent.cfg, agent.origins);
  // Events go to pages let in without a question being asked now, or let in
  // by the gate or a signature; a page being asked about hears nothing yet.
  // Set before anything can send one.
  agent.clients.SetEventFilter([&agent](const server::Connection& c) {
    return c.authed || agent.policy->AllowedWithoutAsking(c.origin);
  });

  // Stored jobs come back and the scheduler starts before the listener opens.
  queue::QueueOptions queue_options;
  queue_options.log = &agent.log;
  agent.queue = std::make_unique<queue::Queue>(queue::JoinPath(data_dir, "queue"), agent.cfg, agent.printers,
                                               queue_options);
  agent.queue->Load();
  agent.queue->Start();

  // The listener. Job events go to the connections that may hear them from
  // here on, whether or not a port turns out to be free.
  // Never destroyed either: with a tray, its thread may still be waiting when
  // the agent returns from the tray's loop.
  StopSignals& stop_signals = *new StopSignals;
  agent.queue->SetEmit([&agent](const Json& event) { agent.clients.Broadcast(event); });
  server::AddQueueMethods(agent.methods, *agent.queue);
  server::AddPrintMethods(agent.methods, agent.cfg, *agent.queue, platform.images.get(), agent.heavy_work);
  if (platform.processes) {
    agent.html = std::make_unique<html::HtmlRenderer>(*platform.paths, *platform.processes,
                                                      platform.images.get(), agent.cfg, rules);
    agent.html->RemoveLeftovers();
    if (agent.cfg.HtmlBrowserIdleSeconds > 0) {
      agent.warm_browser = std::make_unique<html::WarmBrowser>(
          *platform.processes, rules, queue::JoinPath(data_dir, "tmp"),
          std::chrono::seconds(std::min<std::int64_t>(agent.cfg.HtmlBrowserIdleSeconds, 1LL << 31)),
          platform.images.get());
      agent.html->UseWarmBrowser(agent.warm_browser.get());
    }
    server::AddHtmlMethod(agent.methods, *agent.html, agent.cfg, *agent.queue, agent.heavy_work);
  }
  server::AddPrinterMethods(agent.methods, *platform.spooler, agent.printers);
  agent.methods.Add("printers.subscribe", server::Subscribe);
  agent.dispatcher = std::make_unique<server::Dispatcher>(
      agent.methods, [&agent](server::Connection& c) { return server::Authorize(c, *agent.policy); },
      [&agent](server::Connection& c, std::string_view params) {
        return server::Auth(c, params, agent.trusted_keys);
      },
      agent.log);
  agent.server = std::make_unique<server::WebSocketServer>(agent.log, agent.clients, *agent.dispatcher);
  agent.server->set_reuse_address(options.reuse_address);
  Result<int> port = agent.server->Start(options.ports);
  if (!port.ok()) {
    platform.dialogs->Info(kAppName, "No se pudo iniciar: " + port.error().message);
    return 0;
  }
  agent.status = std::make_unique<server::StatusBroadcaster>(agent.clients, agent.printers);
  agent.status->Start();
  agent.log.Line(std::string(kAppName) + " " + kAppVersion +
                 " escuchando en 127.0.0.1:" + std::to_string(port.value()));

  if (platform.tray && platform.tray->Available()) {
    // SIGINT and SIGTERM end the tray's loop as "Salir" does.
    platform::Tray& tray = *platform.tray;
    std::thread([&stop_signals, &tray] {
      stop_signals.Wait();
      tray.Quit();
    }).detach();
    TrayServices services{tray,
                          *platform.dialogs,
                          *platform.spooler,
                          *platform.paths,
                          platform.autostart.get(),
                          platform.shell.get(),
                          platform.images.get(),
                          agent.cfg,
                          *agent.queue,
                          [&agent] { return agent.queue->Pending(); },
                          agent.origins};
    TrayOptions tray_options;
    tray_options.port = port.value();
    tray_options.autostart_title = options.autostart_title;
    auto* menu = new TrayMenu(services, tray_options);  // never destroyed, like the agent
    menu->Run();
  } else {
    stop_signals.Wait();
  }
  return 0;
}

}  // namespace corvane::app
