// What it costs to find whose process holds the other end of a connection,
// which the agent asks for every connection it accepts: the kernel's socket
// diagnostics, and the /proc tables it falls back on, on a machine with few
// connections and with a thousand more open (a busy terminal server).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <vector>

#include "platform/native_env.h"
#include "platform/posix/proc_net_tcp.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A listener, one accepted connection to look up, and `others` more.
struct Connections {
  explicit Connections(int others) : acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    // Two descriptors a connection: more than the usual soft limit.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur != RLIM_INFINITY && static_cast<rlim_t>(2 * others + 64) > files.rlim_cur)
      others = static_cast<int>((files.rlim_cur - 64) / 2);  // as many as the system lets this process have
    for (int i = 0; i <= others; ++i) {
      peers.push_back(std::make_unique<tcp::socket>(io));
      peers.back()->connect(acceptor.local_endpoint());
      accepted.push_back(std::make_unique<tcp::socket>(acceptor.accept()));
    }
  }
  asio::io_context io;
  tcp::acceptor acceptor;
  std::vector<std::unique_ptr<tcp::socket>> peers, accepted;
};

void BM_SocketDiagnostics(benchmark::State& state) {
  Connections c(static_cast<int>(state.range(0)));
  corvane::platform::NativeEnv env;
  for (auto _ : state) {
    const corvane::platform::Peer p = env.PeerOf(c.accepted.front()->native_handle());
    if (p.owner != corvane::platform::PeerOwner::kSameUser) state.SkipWithError("not found");
  }
}
BENCHMARK(BM_SocketDiagnostics)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ProcTables(benchmark::State& state) {
  Connections c(static_cast<int>(state.range(0)));
  const tcp::socket& ours = *c.accepted.front();
  const corvane::platform::TcpEnd our_end{0x7F000001, ours.local_endpoint().port()};
  const corvane::platform::TcpEnd peer_end{0x7F000001, ours.remote_endpoint().port()};
  for (auto _ : state) {
    const corvane::platform::Peer p =
        corvane::platform::FindPeerOwner(corvane::platform::ProcNetTcpRows(), our_end, peer_end, ::geteuid());
    if (p.owner != corvane::platform::PeerOwner::kSameUser) state.SkipWithError("not found");
  }
}
BENCHMARK(BM_ProcTables)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
