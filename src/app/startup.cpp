#include "app/startup.h"

#include <filesystem>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "app/version.h"
#include "config/config.h"
#include "queue/job_files.h"
#include "queue/queue.h"
#include "server/http_server.h"
#include "util/log.h"

namespace corvane {
namespace {

// Stands in for the printer layer until it is connected: every printer reads
// as unavailable, so jobs wait in their files instead of being lost.
class UnavailablePrinters final : public Printers {
 public:
  PrinterStatus Probe(const PrintTarget&) override {
    return PrinterStatus{"", "not_found", false, "", "impresoras no disponibles", 0};
  }
  Status Send(const PrintTarget&, const std::string&, const std::string&) override {
    return MakeError("impresoras no disponibles");
  }
};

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

}  // namespace

int RunAgent(platform::Platform& platform, const std::vector<std::string>& args,
             const StartupOptions& options) {
  (void)args;  // the key generator's command line is read here once it exists

  // Data folder and log. A second instance opens the log too, but writes nothing.
  const std::string data_dir = platform.paths->DataDir();
  Logger log;
  log.OpenFile((std::filesystem::u8path(data_dir) / "agent.log").string());

  if (platform.guard->AlreadyRunning()) return 0;

  Config cfg;
  LoadConfig(cfg, platform.paths->ExeDir(), data_dir,
             options.windows_paths ? IsAbsolutePath(IsWindowsAbsolutePath)
                                   : IsAbsolutePath(IsPosixAbsolutePath));

  // Stored jobs come back and the dispatcher starts before the listener opens.
  // The queue is never destroyed: at exit a job being sent is abandoned and
  // its file stays for the next start.
  static UnavailablePrinters unavailable_printers;
  Printers& printers = unavailable_printers;  // the printer layer connects here
  auto* queue = new Queue(JoinPath(data_dir, "queue"), cfg, printers);
  queue->Load();
  queue->Start();

  StopSignals stop_signals;
  server::HttpServer http(log, nullptr);
  http.set_reuse_address(options.reuse_address);
  Result<int> port = http.Start(options.ports);
  if (!port.ok()) {
    platform.dialogs->Info(kAppName, "No se pudo iniciar: " + port.error().message);
    return 0;
  }
  log.Line(std::string(kAppName) + " " + kAppVersion + " escuchando en 127.0.0.1:" +
           std::to_string(port.value()));

  if (platform.tray && platform.tray->Available()) {
    platform.tray->Run([] {});
  } else {
    stop_signals.Wait();
  }
  return 0;
}

}  // namespace corvane
