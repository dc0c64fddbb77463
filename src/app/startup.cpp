#include "app/startup.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <string>
#include <thread>

#include "app/agent.h"
#include "app/command_line.h"
#include "app/first_start.h"
#include "app/tray_menu.h"
#include "security/keygen.h"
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

// --genkey [folder]: makes a key pair, reports it in a box, and that is all.
int RunKeyGenerator(platform::Platform& platform, const std::vector<std::string>& args) {
  const std::string folder = args.size() > 1 ? args[1] : ".";
  platform.dialogs.Info(kAppName, security::GenKeysReport(folder, security::GenKeys(platform.env, folder)));
  return 0;
}

// Serves until the user quits from the tray or, without one, until a stop
// signal comes.
void RunUntilQuit(Agent& agent, StopSignals& stop_signals, int port) {
  platform::Platform& platform = agent.platform;
  if (!platform.tray.Available()) {
    stop_signals.Wait();
    return;
  }
  // SIGINT and SIGTERM end the tray's loop as "Salir" does.
  platform::Tray& tray = platform.tray;
  std::thread([&stop_signals, &tray] {
    stop_signals.Wait();
    tray.Quit();
  }).detach();
  TrayServices services{platform, agent.cfg, *agent.queue, *agent.queue, agent.origins};
  TrayOptions tray_options;
  tray_options.port = port;
  // Only a start with a tray counts: without one there is nobody to tell.
  tray_options.announce = FirstStartOfThisVersion(platform.env, platform.paths.DataDir());
  auto* menu = new TrayMenu(services, tray_options);  // never destroyed, like the agent
  menu->Run();
}

}  // namespace

int RunAgent(platform::Platform& platform) {
  const std::vector<std::string> args = platform.env.Arguments();
  switch (CommandOf(args)) {
    case Command::kGenKey:
      return RunKeyGenerator(platform, args);
    case Command::kHelp:
      platform.dialogs.Print(kAppName, UsageText(platform.paths.DataDir()));
      return 0;
    case Command::kVersion:
      platform.dialogs.Print(kAppName, VersionText());
      return 0;
    case Command::kServe:
      break;
  }
  platform.env.MapLargeBlocksApart();

  Agent& agent = *new Agent(platform);
  OpenLog(agent);
  if (platform.guard.AlreadyRunning()) {
    platform.guard.Knock();  // the running agent says it is there
    return 0;
  }
  LoadAgent(agent);
  AddMethods(agent);

  // Never destroyed either: with a tray, its thread may still be waiting when
  // the agent returns from the tray's loop.
  StopSignals& stop_signals = *new StopSignals;
  Result<int> port = agent.server->Start(config::Ports(agent.cfg));
  if (!port.ok()) {
    platform.dialogs.Info(kAppName, "No se pudo iniciar: " + port.error().message);
    return 0;
  }
  agent.status = std::make_unique<server::StatusBroadcaster>(agent.clients, agent.printers);
  agent.status->Start();
  const std::string start_line = VersionText() + " escuchando en 127.0.0.1:" + std::to_string(port.value());
  agent.log.Line(start_line);
  // Started from a terminal (make run): the port shows there too.
  if (platform.env.ErrorStreamIsTerminal()) agent.log.ToErrorStream(start_line);
  RunUntilQuit(agent, stop_signals, port.value());
  return 0;
}

}  // namespace corvane::app
