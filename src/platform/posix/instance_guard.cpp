#include "platform/posix/instance_guard.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <thread>

namespace corvane::platform {
namespace {

// A socket in the abstract namespace: machine-wide (per network namespace),
// and freed by the kernel when the process that bound it ends. The holder
// listens on it; another start's knock is a connection.
class AbstractSocketGuard final : public InstanceGuard {
 public:
  explicit AbstractSocketGuard(std::string name) : name_(std::move(name)) {}
  ~AbstractSocketGuard() override {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);  // wakes the listener's accept
    if (listener_.joinable()) listener_.join();
    if (fd_ >= 0) ::close(fd_);
  }

  bool AlreadyRunning() override {
    int fd = Socket();
    if (fd < 0) return false;
    const Address addr = AddressOf(name_);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr.addr), addr.len) != 0) {
      const int err = errno;
      ::close(fd);
      return err == EADDRINUSE;
    }
    ::listen(fd, 8);
    fd_ = fd;  // held for the life of the guard
    return false;
  }

  void Knock() override {
    const int fd = Socket();
    if (fd < 0) return;
    const Address addr = AddressOf(name_);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&addr.addr), addr.len);
    ::close(fd);
  }

  void ListenForKnocks(std::function<void()> on_knock) override {
    if (fd_ < 0 || listener_.joinable()) return;
    listener_ = std::thread([this, on_knock = std::move(on_knock)] {
      for (;;) {
        const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          return;  // shut down
        }
        ::close(peer);
        on_knock();
      }
    });
  }

 private:
  struct Address {
    sockaddr_un addr{};
    socklen_t len = 0;
  };
  static Address AddressOf(const std::string& name) {
    Address a;
    a.addr.sun_family = AF_UNIX;
    // sun_path[0] stays NUL: the abstract namespace.
    const std::size_t n = std::min(name.size(), sizeof(a.addr.sun_path) - 1);
    std::memcpy(a.addr.sun_path + 1, name.data(), n);
    a.len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return a;
  }
  static int Socket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

  std::string name_;
  int fd_ = -1;
  std::thread listener_;
};

}  // namespace

std::unique_ptr<InstanceGuard> MakeInstanceGuard(const std::string& name) {
  return std::make_unique<AbstractSocketGuard>(name);
}

}  // namespace corvane::platform
