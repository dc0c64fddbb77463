// The running system's Env. Declared once here; its members are defined by the
// system's own library (posix/ or win32/, a file each as named below), which
// only the executable and the tests link.
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"

namespace corvane::platform {

class NativeEnv final : public Env {
 public:
  // args: the process's arguments after the program name. Windows reads them
  // from the UTF-16 command line instead, not from argv, which holds them in
  // the ANSI code page.
  explicit NativeEnv(std::vector<std::string> args = {}) : args_(std::move(args)) {}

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
  // arguments.cpp
  std::vector<std::string> Arguments() override;
  bool ErrorStreamIsTerminal() override;
  // memory.cpp
  void ReturnFreeMemory() override;
  void MapLargeBlocksApart() override;
  // tcp_socket.cpp
  std::optional<std::size_t> UnacknowledgedBytes(NativeSocket socket) override;
  // peer_owner.cpp
  Peer PeerOf(NativeSocket socket) override;

 private:
  const std::vector<std::string> args_;
};

}  // namespace corvane::platform
