// The basics as Windows offers them.
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"

namespace corvane::platform {

class WindowsEnv final : public Env {
 public:
  // files.cpp
  Result<std::string> ReadFile(const std::string& path) override;
  Status WriteFile(const std::string& path, std::string_view data, int mode) override;
  Status ReplaceFile(const std::string& path, std::string_view data, int mode) override;
  Status RemoveFile(const std::string& path) override;
  void RemoveTree(const std::string& path) override;
  std::vector<std::string> ListFolder(const std::string& path) override;
  void MakeFolders(const std::string& path) override;
  bool Exists(const std::string& path) override;
  std::unique_ptr<AppendFile> OpenAppend(const std::string& path) override;
  // random.cpp
  Status SecureRandom(std::uint8_t* buf, std::size_t size) override;
  // arguments.cpp: from the UTF-16 command line, not from argv, which holds
  // them in the ANSI code page.
  std::vector<std::string> Arguments() override;
  // memory.cpp
  void ReturnFreeMemory() override;
  void MapLargeBlocksApart() override;
  // tcp_socket.cpp
  std::optional<std::size_t> UnacknowledgedBytes(NativeSocket socket) override;
};

}  // namespace corvane::platform
