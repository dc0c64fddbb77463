#include "app/first_start.h"

#include "util/version.h"

namespace corvane::app {

bool FirstStartOfThisVersion(platform::Env& env, const std::string& data_dir) {
  const std::string path = platform::JoinPath(data_dir, kStartedVersionFile);
  Result<std::string> last = env.ReadFile(path);
  if (last.ok() && last.value() == std::string(kAppVersion) + "\n") return false;
  // Written even when it cannot be: then each start says it once more.
  (void)env.ReplaceFile(path, std::string(kAppVersion) + "\n", 0644);
  return true;
}

}  // namespace corvane::app
