// An attempt at a network printer, from the queue's call to the job's last
// byte at the printer: the status asked and the job sent over one connection,
// the same over two (a probe's, then a send's), and two floors: a bare
// connect and write of the same bytes, and the same write after the status
// queries an attempt must make first (DLE EOT 1, 2 and 4, each answer read
// before the next query is sent). The printer is a loopback listener of the
// benchmark's own that answers every status query at once and notes when the
// job's last byte came. Prints medians of 2,000 rounds and the ratios to the
// floors, and whether one connection is within its target of 1.5x the floor
// that asks the same status.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "percentile.h"
#include "platform/native_env.h"
#include "printer/real_printers.h"
#include "printer/transports.h"
#include "testing/fake_platform.h"
#include "testing/fake_spooler.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 2000;
constexpr std::size_t kJob = 2048;  // a short receipt

// Accepts one connection at a time; answers DLE EOT n with a ready printer's
// byte; stamps the moment the job's last byte came.
class Printer {
 public:
  Printer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 16);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Printer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  int port() const { return port_; }
  // Waits for the job's last byte; when it came.
  Clock::time_point Arrival() {
    while (!arrived_.load()) std::this_thread::yield();
    arrived_ = false;
    return at_;
  }

 private:
  void Serve() {
    for (;;) {
      const int c = ::accept(listener_, nullptr, nullptr);
      if (c < 0) return;
      const int one = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::size_t job = 0;
      int query = 0;  // bytes of DLE EOT n seen
      char buf[8192];
      for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) {
        for (ssize_t i = 0; i < n; ++i) {
          const unsigned char b = static_cast<unsigned char>(buf[i]);
          if (query == 0 && b == 0x10) {
            query = 1;
            continue;
          }
          if (query == 1 && b == 0x04) {
            query = 2;
            continue;
          }
          if (query == 2) {
            const char answer = b == 1 ? 0x16 : 0x12;
            (void)!::write(c, &answer, 1);
            query = 0;
            continue;
          }
          job += query + 1;
          query = 0;
        }
        if (job >= kJob) {
          at_ = Clock::now();
          arrived_ = true;
          job = 0;
        }
      }
      ::close(c);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> arrived_{false};
  Clock::time_point at_;
};

// Connects to the printer, asks the status first when ask_status is set
// (three queries, each answer read before the next), then writes job.
void BareWrite(int port, const std::string& job, bool ask_status) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (ask_status) {
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (const char n : {1, 2, 4}) {
      const char query[] = {0x10, 0x04, n};
      char answer = 0;
      if (::write(s, query, sizeof query) != sizeof query || ::read(s, &answer, 1) != 1) std::abort();
    }
  }
  (void)!::write(s, job.data(), job.size());
  ::shutdown(s, SHUT_WR);
  ::close(s);
}

double MedianMicros(Printer& printer, const std::function<void()>& attempt) {
  std::vector<double> us;
  for (int i = 0; i < kRounds; ++i) {
    const Clock::time_point start = Clock::now();
    attempt();
    us.push_back(std::chrono::duration<double, std::micro>(printer.Arrival() - start).count());
  }
  return corvane::bench::Percentile(us, 0.5);
}

}  // namespace

int main() {
  using namespace corvane;
  platform::NativeEnv env;
  testing::FakeSpooler spooler;
  printer::RealPrinters printers(env, spooler, testing::NoDevices());
  Printer p;
  const std::string job(kJob, 'x');
  const target::PrintTarget target = target::NetworkPrinter{"127.0.0.1", p.port()};
  const auto source = [&job] {
    return Result<std::shared_ptr<const std::string>>(std::make_shared<const std::string>(job));
  };

  const double bare = MedianMicros(p, [&] { BareWrite(p.port(), job, false); });
  const double asked = MedianMicros(p, [&] { BareWrite(p.port(), job, true); });
  const double one = MedianMicros(p, [&] {
    if (!printers.ProbeAndSend(target, "", source).outcome.ok()) std::abort();
  });
  const double two = MedianMicros(p, [&] {
    if (printer::Blocking(printers.Probe(target)) || !printers.Send(target, "", job).ok()) std::abort();
  });
  std::printf("network print of %zu bytes, request to last byte at the printer (median of %d):\n", kJob,
              kRounds);
  std::printf("  bare connect and write             %7.1f us\n", bare);
  std::printf("  bare connect, status and write     %7.1f us  %.2fx the bare write\n", asked, asked / bare);
  std::printf(
      "  status and job, one connection     %7.1f us  %.2fx the bare write, %.2fx the one asking the status "
      "(target at most 1.50x: %s)\n",
      one, one / bare, one / asked, one / asked <= 1.5 ? "met" : "not met");
  std::printf(
      "  status, then job apart             %7.1f us  %.2fx the bare write, %.2fx the one asking the "
      "status\n",
      two, two / bare, two / asked);
  // A missed target is printed, not an exit status: the benchmarks after
  // this one still run.
  return 0;
}
