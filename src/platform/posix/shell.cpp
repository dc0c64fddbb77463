#include "platform/posix/shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

extern char** environ;

namespace corvane::platform {
namespace {

class XdgShell final : public Shell {
 public:
  void OpenFolder(const std::string& path) override {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The file manager must not hold the agent's sockets or files.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A session of its own: it outlives the agent and its signals.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);

    const std::string program = "xdg-open";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int err = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) return;  // no xdg-open: nothing to do
    // Reaped in the background so that it leaves no zombie.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
};

}  // namespace

std::unique_ptr<Shell> MakeXdgShell() { return std::make_unique<XdgShell>(); }

}  // namespace corvane::platform
