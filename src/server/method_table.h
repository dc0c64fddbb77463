// The methods a WebSocket request can call, by name.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "util/json.h"

namespace corvane::server {

class Connection;

// A method receives its connection and the raw JSON text of `params` (empty
// when the request had none), and returns its result or an error.
using MethodFn = std::function<Result<Json>(Connection& conn, std::string_view params)>;

class MethodTable {
 public:
  // Adds or replaces the method called name (matched exactly, case counting).
  void Add(std::string name, MethodFn fn) { methods_[std::move(name)] = std::move(fn); }
  // Returns the method called name, or nullptr.
  const MethodFn* Find(std::string_view name) const {
    auto it = methods_.find(name);
    return it == methods_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, MethodFn, std::less<>> methods_;
};

// Parses a method's raw params for a decoder. Absent params are empty input,
// which is the JSON reader's error, as for any unreadable text.
inline Result<Json> ParseParams(std::string_view raw) { return ParseJson(raw); }

}  // namespace corvane::server
