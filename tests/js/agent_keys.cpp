// Reads a JSON array of printer targets on standard input and prints the
// agent's key for each (null for one it refuses), as one JSON array, for
// limits.test.js to compare with the client's targetKey. With --bauds it
// prints the baud rates a serial target may have instead.
#include <cstdint>
#include <iostream>
#include <iterator>
#include <string>

#include "target/print_target.h"
#include "util/json.h"

int main(int argc, char** argv) {
  using namespace corvane;
  if (argc == 2 && std::string(argv[1]) == "--bauds") {
    Json bauds = Json::array();
    for (std::int64_t b : target::kSerialBauds) bauds.push_back(b);
    std::cout << DumpCompact(bauds) << "\n";
    return 0;
  }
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
