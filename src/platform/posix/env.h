// The basics as Linux offers them.
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"

namespace corvane::platform {

class PosixEnv final : public Env {
 public:
  // args: the process's arguments after the program name.
  explicit PosixEnv(std::vector<std::string> args = {}) : args_(std::move(args)) {}

  // files.cpp
  Result<std::string> ReadFile(const std::string& path) override;
  Status WriteFile(const std::string& path, std::string_view data, int mode) override;
  // Goes through a temporary file beside path and a rename, so a failure before the rename leaves
  // the old contents, where WriteFile has already truncated them.
  Status ReplaceFile(const std::string& path, std::string_view data, int mode) override;
  // A path that does not exist counts as removed.
  Status RemoveFile(const std::string& path) override;
  void RemoveTree(const std::string& path) override;
  // Bare names, sorted; a folder that cannot be read gives an empty list.
  std::vector<std::string> ListFolder(const std::string& path) override;
  void MakeFolders(const std::string& path) override;
  bool Exists(const std::string& path) override;
  // Null when the file cannot be opened.
  std::unique_ptr<AppendFile> OpenAppend(const std::string& path) override;
  // random.cpp
  Status SecureRandom(std::uint8_t* buf, std::size_t size) override;
  std::vector<std::string> Arguments() override { return args_; }
  // memory.cpp
  void ReturnFreeMemory() override;
  void MapLargeBlocksApart() override;
  // tcp_socket.cpp
  std::optional<std::size_t> UnacknowledgedBytes(NativeSocket socket) override;

 private:
  // Fixed at construction; Arguments() hands out a copy, so callers may change theirs.
  const std::vector<std::string> args_;
};

}  // namespace corvane::platform
