#include "platform/posix/instance_guard.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace corvane::platform {
namespace {

// A socket in the abstract namespace: machine-wide (per network namespace),
// and freed by the kernel when the process that bound it ends.
class AbstractSocketGuard final : public InstanceGuard {
 public:
  explicit AbstractSocketGuard(std::string name) : name_(std::move(name)) {}
  ~AbstractSocketGuard() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool AlreadyRunning() override {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path[0] stays NUL: the abstract namespace.
    std::memcpy(addr.sun_path + 1, name_.data(), name_.size());
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_.size());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
      const int err = errno;
      ::close(fd);
      return err == EADDRINUSE;
    }
    fd_ = fd;  // held, never closed, for the life of the process
    return false;
  }

 private:
  std::string name_;
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<InstanceGuard> MakeInstanceGuard(const std::string& name) {
  return std::make_unique<AbstractSocketGuard>(name);
}

}  // namespace corvane::platform
