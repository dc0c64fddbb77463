// The queue path in process: Submit -> dispatch -> attempt (status probe and
// send over TCP to a local printer emulator, or to a memory sink) -> printed.
// Prints jobs per second and the median and 99th percentile Submit time.
//
//   queue_bench [--jobs N] [--sink tcp|memory] [--files disk|none] [--submitters 1,8,32]
//
// Without --sink or --files it runs three configurations: TCP with job files
// (the agent's path), TCP without files, and the queue alone.
#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "percentile.h"
#include "platform/nonce.h"
#include "queue/job_files.h"
#include "queue/queue.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using corvane::bench::Percentile;

// A receipt printer on 127.0.0.1: answers each DLE EOT n with 0x12 (all well)
// and swallows everything else. One connection at a time, as the queue sends
// one job at a time to a printer.
class PrinterEmulator {
 public:
  PrinterEmulator() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~PrinterEmulator() {
    stop_ = true;
    {
      // Wake the accept with one last connection, closed at once.
      boost::system::error_code ec;
      tcp::socket s(io_);
      s.connect(acceptor_.local_endpoint(), ec);
    }
    thread_.join();
  }
  int port() const { return acceptor_.local_endpoint().port(); }
  long long bytes() const { return bytes_; }

 private:
  void Serve() {
    while (!stop_) {
      boost::system::error_code ec;
      tcp::socket s(io_);
      acceptor_.accept(s, ec);
      if (ec) continue;
      s.set_option(tcp::no_delay(true), ec);
      unsigned char buf[65536];
      int dle = 0;  // bytes of a DLE EOT n query seen so far
      for (;;) {
        std::size_t n = s.read_some(asio::buffer(buf), ec);
        if (ec) break;
        for (std::size_t i = 0; i < n; ++i) {
          const unsigned char c = buf[i];
          if ((dle == 0 && c == 0x10) || (dle == 1 && c == 0x04)) {
            ++dle;
          } else if (dle == 2) {
            dle = 0;
            const unsigned char ok = 0x12;
            asio::write(s, asio::buffer(&ok, 1), ec);
          } else {
            dle = 0;
            ++bytes_;
          }
        }
      }
    }
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> bytes_{0};
  std::thread thread_;
};

// The network printer path the agent takes: a status probe of three
// real-time queries on one connection, then the job on a fresh connection.
class TcpPrinters final : public printer::Printers {
 public:
  explicit TcpPrinters(int port) : endpoint_(asio::ip::make_address("127.0.0.1"), port) {}

  printer::PrinterStatus Probe(const target::PrintTarget& target) override {
    printer::PrinterStatus st{target::NetworkAddress(target.Host, target.Port), "ok", true, "", "", 0};
    asio::io_context io;
    tcp::socket s(io);
    boost::system::error_code ec;
    s.connect(endpoint_, ec);
    if (ec) return printer::PrinterStatus{st.Printer, "unreachable", false, "", "no responde en la red", 0};
    s.set_option(tcp::no_delay(true), ec);
    for (unsigned char n : {1, 2, 4}) {
      const unsigned char q[3] = {0x10, 0x04, n};
      unsigned char answer = 0;
      asio::write(s, asio::buffer(q), ec);
      if (!ec) asio::read(s, asio::buffer(&answer, 1), ec);
      if (ec) {
        st.Detail = "conectada (sin información de estado)";
        break;
      }
    }
    return st;
  }

  Status Send(const target::PrintTarget&, const std::string&, const std::string& data) override {
    asio::io_context io;
    tcp::socket s(io);
    boost::system::error_code ec;
    s.connect(endpoint_, ec);
    if (ec) return MakeError("no se puede conectar: " + ec.message());
    asio::write(s, asio::buffer(data), ec);
    if (ec) return MakeError(ec.message());
    s.shutdown(tcp::socket::shutdown_send, ec);
    return Status::Ok();
  }

 private:
  tcp::endpoint endpoint_;
};

// Printers that accept every job at once: the queue's own cost.
class MemoryPrinters final : public printer::Printers {
 public:
  printer::PrinterStatus Probe(const target::PrintTarget&) override {
    return printer::PrinterStatus{"", "ok", true, "", "", 0};
  }
  Status Send(const target::PrintTarget&, const std::string&, const std::string& data) override {
    bytes_ += static_cast<long long>(data.size());
    return Status::Ok();
  }

 private:
  std::atomic<long long> bytes_{0};
};

// Job files that are not written: the queue without the disk.
class NoFiles final : public queue::JobFiles {
 public:
  void MakeDir(const std::string&) override {}
  std::vector<std::string> List(const std::string&) override { return {}; }
  Result<std::string> Read(const std::string&) override { return MakeError("none"); }
  Status Replace(const std::string&, std::string_view) override { return Status::Ok(); }
  void Remove(const std::string&) override {}
};

struct Run {
  int jobs = 0;
  int printed = 0;
  double seconds = 0;
  double cpu_seconds = 0;  // of the whole process, emulator included
  std::vector<double> submit_ms;
};

Run Submitters(queue::Queue& queue, const target::PrintTarget& target, int jobs, int submitters,
               const std::string& data) {
  Run run;
  run.jobs = jobs;
  std::mutex mu;
  std::atomic<int> printed{0};
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  const std::clock_t cpu_start = std::clock();
  for (int t = 0; t < submitters; ++t) {
    const int mine = jobs / submitters + (t < jobs % submitters ? 1 : 0);
    threads.emplace_back([&, mine] {
      std::vector<double> times;
      times.reserve(mine);
      for (int i = 0; i < mine; ++i) {
        const auto t0 = Clock::now();
        const Json s = queue.Submit(target, "bench", data);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (s["state"] == "printed") ++printed;
      }
      std::lock_guard<std::mutex> lock(mu);
      run.submit_ms.insert(run.submit_ms.end(), times.begin(), times.end());
    });
  }
  for (auto& t : threads) t.join();
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  run.printed = printed;
  return run;
}

std::vector<int> ParseList(const std::string& s) {
  std::vector<int> out;
  std::stringstream ss(s);
  for (std::string part; std::getline(ss, part, ',');) out.push_back(std::stoi(part));
  return out;
}

void RunConfiguration(const std::string& sink, const std::string& files, int jobs,
                      const std::vector<int>& submitters) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("corvane-bench-" + platform::NewNonce().substr(0, 8));
  std::unique_ptr<PrinterEmulator> emulator;
  std::unique_ptr<printer::Printers> printers;
  if (sink == "tcp") {
    emulator = std::make_unique<PrinterEmulator>();
    printers = std::make_unique<TcpPrinters>(emulator->port());
  } else {
    printers = std::make_unique<MemoryPrinters>();
  }
  NoFiles no_files;
  config::Config cfg;
  queue::QueueOptions options;
  if (files == "none") options.files = &no_files;
  // A receipt of about 1 KB: initialise, text lines, cut.
  std::string data = "\x1b\x40";
  for (int i = 0; i < 24; ++i) data += "Articulo de prueba ........ 1,00 EUR\n";
  data += "\x1d\x56\x41\x10";
  const target::PrintTarget target{"", "127.0.0.1", emulator ? emulator->port() : 9100};

  std::printf("sink=%s files=%s (%s) job=%zu bytes\n", sink.c_str(), files.c_str(),
              files == "disk" ? dir.string().c_str() : "not written", data.size());
  std::fflush(stdout);
  for (int k : submitters) {
    queue::Queue queue(dir.string(), cfg, *printers, options);
    queue.Start();
    Submitters(queue, target, std::min(jobs, 200), k, data);  // warm-up
    const Run run = Submitters(queue, target, jobs, k, data);
    std::printf(
        "  submitters=%-3d jobs=%d printed=%d  %.0f jobs/s  Submit median %.3f ms  p99 %.3f ms  "
        "max %.3f ms  cpu %.3f ms/job\n",
        k, run.jobs, run.printed, run.jobs / run.seconds, Percentile(run.submit_ms, 0.5),
        Percentile(run.submit_ms, 0.99), Percentile(run.submit_ms, 1.0), 1000 * run.cpu_seconds / run.jobs);
    std::fflush(stdout);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

int Main(int argc, char** argv) {
  int jobs = 2000;
  std::string sink, files;
  std::vector<int> submitters = {1, 8, 32};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--jobs") {
      jobs = std::stoi(value);
    } else if (flag == "--sink") {
      sink = value;
    } else if (flag == "--files") {
      files = value;
    } else if (flag == "--submitters") {
      submitters = ParseList(value);
    } else {
      std::fprintf(stderr, "unknown flag %s\n", flag.c_str());
      return 2;
    }
  }
  std::printf("queue_bench (cpu: the whole process per job, emulator included)\n");
  if (!sink.empty() || !files.empty()) {
    RunConfiguration(sink.empty() ? "tcp" : sink, files.empty() ? "disk" : files, jobs, submitters);
    return 0;
  }
  // The agent's path, then without disk syncs, then the queue alone.
  RunConfiguration("tcp", "disk", jobs, submitters);
  RunConfiguration("tcp", "none", jobs, submitters);
  RunConfiguration("memory", "none", jobs, submitters);
  return 0;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) { return corvane::Main(argc, argv); }
