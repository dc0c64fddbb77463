// The queue path in process: Submit -> dispatch -> attempt (status probe and
// send over TCP to a local printer emulator, or to a memory sink) -> printed.
// Prints jobs per second and the median and 99th percentile Submit time.
//
//   queue_bench [--jobs N] [--sink tcp|memory] [--files disk|none] [--submitters 1,8,32]
//   queue_bench --stored N [--job-mib M] [--benchmark_* flags]
//
// Without --sink or --files it runs three configurations: TCP with job files
// (the agent's path), TCP without files, and the queue alone; then the stored
// jobs' figures (Google Benchmark): N jobs of M MiB (60 of 32 by default, the
// largest a page can make with copies) queued for an offline printer, the
// memory they hold, the time to load them at start-up, and the bytes one
// failed attempt of such a job writes.
#include <benchmark/benchmark.h>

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
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "percentile.h"
#include "platform/nonce.h"
#include "queue/queue.h"
#include "testing/system_env.h"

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
    const target::NetworkPrinter& n = *target.network();
    printer::PrinterStatus st{target::NetworkAddress(n.host, n.port), "ok", true, "", "", 0};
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
class NoFiles final : public platform::EnvWrapper {
 public:
  NoFiles() : EnvWrapper(testing::SystemEnv()) {}
  void MakeFolders(const std::string&) override {}
  std::vector<std::string> ListFolder(const std::string&) override { return {}; }
  Result<std::string> ReadFile(const std::string&) override { return MakeError("none"); }
  Status ReplaceFile(const std::string&, std::string_view, int) override { return Status::Ok(); }
  Status RemoveFile(const std::string&) override { return Status::Ok(); }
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
        const Result<Json> s = queue.Submit(target, "bench", data);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (s.ok() && s.value()["state"] == "printed") ++printed;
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
      std::filesystem::temp_directory_path() /
      ("corvane-bench-" + platform::NewNonce(testing::SystemEnv()).substr(0, 8));
  std::unique_ptr<PrinterEmulator> emulator;
  std::unique_ptr<printer::Printers> printers;
  if (sink == "tcp") {
    emulator = std::make_unique<PrinterEmulator>();
    printers = std::make_unique<TcpPrinters>(emulator->port());
  } else {
    printers = std::make_unique<MemoryPrinters>();
  }
  NoFiles no_files;
  platform::Env& env = files == "none" ? no_files : testing::SystemEnv();
  config::Config cfg;
  // A receipt of about 1 KB: initialise, text lines, cut.
  std::string data = "\x1b\x40";
  for (int i = 0; i < 24; ++i) data += "Articulo de prueba ........ 1,00 EUR\n";
  data += "\x1d\x56\x41\x10";
  const target::PrintTarget target = target::NetworkPrinter{"127.0.0.1", emulator ? emulator->port() : 9100};

  std::printf("sink=%s files=%s (%s) job=%zu bytes\n", sink.c_str(), files.c_str(),
              files == "disk" ? dir.string().c_str() : "not written", data.size());
  std::fflush(stdout);
  for (int k : submitters) {
    queue::Queue queue(env, dir.string(), cfg, *printers);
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

// Printers that are all offline: every attempt fails at its probe.
class OfflinePrinters final : public printer::Printers {
 public:
  printer::PrinterStatus Probe(const target::PrintTarget&) override {
    return printer::PrinterStatus{"", "offline", false, "", "impresora desconectada o apagada", 0};
  }
  Status Send(const target::PrintTarget&, const std::string&, const std::string&) override {
    return MakeError("offline");
  }
};

// The disk, counting the bytes written and read through the seam.
class CountingFiles final : public platform::EnvWrapper {
 public:
  CountingFiles() : EnvWrapper(testing::SystemEnv()) {}
  Result<std::string> ReadFile(const std::string& path) override {
    Result<std::string> r = target().ReadFile(path);
    if (r.ok()) read += static_cast<long long>(r.value().size());
    return r;
  }
  Status ReplaceFile(const std::string& path, std::string_view data, int mode) override {
    written += static_cast<long long>(data.size());
    return target().ReplaceFile(path, data, mode);
  }

  std::atomic<long long> written{0};
  std::atomic<long long> read{0};
};

// The process's resident memory, from /proc/self/status.
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

constexpr double kMiB = 1024.0 * 1024.0;

struct StoredSetup {
  int jobs = 60;
  int job_mib = 32;
  std::filesystem::path dir;
};

StoredSetup& Stored() {
  static StoredSetup setup;
  return setup;
}

queue::QueueOptions StoredOptions() {
  queue::QueueOptions o;
  o.tick = std::chrono::hours(1);
  o.submit_wait = std::chrono::milliseconds(0);
  o.max_bytes = std::size_t{1} << 40;  // the figures are for more than the agent's bound takes
  return o;
}

// A job of the given size whose bytes are not all alike, as a picture's are not.
std::string StoredJobData(int mib) {
  std::string data(static_cast<std::size_t>(mib) << 20, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return data;
}

// Submits the jobs to an offline printer (each is stored at once) and reports
// the memory they hold while queued and the disk they take; the folder is
// kept for the benchmarks after it.
void BM_QueueStoredJobs(benchmark::State& state) {
  StoredSetup& setup = Stored();
  const std::string data = StoredJobData(setup.job_mib);
  const target::PrintTarget target = target::NetworkPrinter{"127.0.0.1", 9};
  config::Config cfg;
  OfflinePrinters printers;
  for (auto _ : state) {
    std::filesystem::remove_all(setup.dir);
    const double before = ResidentMiB();
    queue::Queue queue(testing::SystemEnv(), setup.dir.string(), cfg, printers, StoredOptions());
    for (int i = 0; i < setup.jobs; ++i) (void)queue.Submit(target, "bench", data);
    state.counters["held_MiB"] = ResidentMiB() - before;
    state.counters["queued"] = static_cast<double>(queue.Pending());
  }
  double disk = 0;
  for (const auto& e : std::filesystem::directory_iterator(setup.dir))
    disk += static_cast<double>(e.file_size());
  state.counters["disk_MiB"] = disk / kMiB;
}

// Start-up with the stored jobs: the time to load them and the memory they
// hold once loaded.
void BM_LoadStoredJobs(benchmark::State& state) {
  config::Config cfg;
  OfflinePrinters printers;
  for (auto _ : state) {
    const double before = ResidentMiB();
    queue::Queue queue(testing::SystemEnv(), Stored().dir.string(), cfg, printers, StoredOptions());
    queue.Load();
    state.PauseTiming();
    state.counters["held_MiB"] = ResidentMiB() - before;
    state.counters["loaded"] = static_cast<double>(queue.Pending());
    state.ResumeTiming();
  }
}

// One failed attempt of one stored job: what it writes and reads.
void BM_FailedAttemptOfAStoredJob(benchmark::State& state) {
  config::Config cfg;
  OfflinePrinters printers;
  for (auto _ : state) {
    CountingFiles files;
    queue::Queue queue(files, Stored().dir.string(), cfg, printers, StoredOptions());
    queue.Load();
    const std::string id = queue.List()[0]["id"];
    const long long read_at_load = files.read;
    // The job event goes out once the attempt's outcome is on disk.
    std::atomic<bool> done{false};
    queue.SetEmit([&](const Json& e) {
      if (e["id"] == id) done = true;
    });
    queue.RetryNow(id);
    const auto start = Clock::now();
    queue.Schedule();  // one printer: only its oldest job is attempted
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    state.counters["written_bytes"] = static_cast<double>(files.written);
    state.counters["read_bytes"] = static_cast<double>(files.read - read_at_load);
  }
}

void RunStored(int jobs, int job_mib, int argc, char** argv) {
  StoredSetup& setup = Stored();
  setup.jobs = jobs;
  setup.job_mib = job_mib;
  setup.dir = std::filesystem::temp_directory_path() /
              ("corvane-bench-" + platform::NewNonce(testing::SystemEnv()).substr(0, 8));
  const std::string shape = std::to_string(jobs) + "x" + std::to_string(job_mib) + "MiB";
  benchmark::RegisterBenchmark(("queue_stored/" + shape).c_str(), BM_QueueStoredJobs)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("load_stored/" + shape).c_str(), BM_LoadStoredJobs)
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("failed_attempt/" + std::to_string(job_mib) + "MiB").c_str(),
                               BM_FailedAttemptOfAStoredJob)
      ->Iterations(3)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(setup.dir, ec);
}

int Main(int argc, char** argv) {
  int jobs = 2000;
  int stored = 0;
  int job_mib = 32;
  std::string sink, files;
  std::vector<int> submitters = {1, 8, 32};
  // Google Benchmark's own flags (--benchmark_*) are left for it.
  std::vector<char*> benchmark_args{argv[0]};
  std::vector<std::string> ours;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark_", 12) == 0) {
      benchmark_args.push_back(argv[i]);
    } else {
      ours.push_back(argv[i]);
    }
  }
  for (std::size_t i = 0; i + 1 < ours.size(); i += 2) {
    const std::string& flag = ours[i];
    const std::string& value = ours[i + 1];
    if (flag == "--stored") {
      stored = std::stoi(value);
    } else if (flag == "--job-mib") {
      job_mib = std::stoi(value);
    } else if (flag == "--jobs") {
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
  int bench_argc = static_cast<int>(benchmark_args.size());
  if (stored > 0) {
    RunStored(stored, job_mib, bench_argc, benchmark_args.data());
    return 0;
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
  RunStored(60, job_mib, bench_argc, benchmark_args.data());
  return 0;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) { return corvane::Main(argc, argv); }
