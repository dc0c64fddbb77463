// Reads a JSON array of printer targets on standard input and prints the
// agent's key for each (null for one it refuses), as one JSON array, for
// limits.test.js to compare with the client's targetKey.
#include <iostream>
#include <iterator>
#include <string>

#include "target/print_target.h"
#include "util/json.h"

int main() {
  using namespace corvane;
  const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  Result<Json> targets = ParseJson(text);
  if (!targets.ok() || !targets.value().is_array()) {
    std::cerr << "agent_keys: expected a JSON array of targets\n";
    return 2;
  }
  Json keys = Json::array();
  for (const Json& v : targets.value()) {
    target::PrintTarget t;
    if (target::ReadTarget(v, t).ok()) {
      keys.push_back(target::TargetKey(t));
    } else {
      keys.push_back(nullptr);
    }
  }
  std::cout << DumpCompact(keys) << "\n";
  return 0;
}
