// The operating system's basics as the core reaches them: files, random bytes,
// the command line, the heap and what a TCP socket holds. The agent has one
// per process, made by the system's platform; tests wrap it (EnvWrapper) to
// slow down, fail or record what passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/peer_owner.h"
#include "util/result.h"

namespace corvane::platform {

// A socket as the system names it: Asio's native_handle().
using NativeSocket = std::uintptr_t;

// A file open for appending; each Append reaches the file before it returns.
class AppendFile {
 public:
  virtual ~AppendFile() = default;
  virtual void Append(std::string_view data) = 0;
};

// Paths are UTF-8. File errors carry the system's cause and text (see Error),
// so callers can say why a write failed.
class Env {
 public:
  virtual ~Env() = default;

  // Reads a whole regular file; a folder, a missing or an unreadable file is
  // an error naming the path.
  virtual Result<std::string> ReadFile(const std::string& path) = 0;
  // Creates or truncates path (new files get mode) and writes data to it.
  virtual Status WriteFile(const std::string& path, std::string_view data, int mode) = 0;
  // Writes path durably and atomically: data goes to a temporary file beside
  // it, is flushed to disk, and is renamed over path. A crash leaves the old or
  // the new content, and possibly the temporary file (IsReplaceLeftover).
  virtual Status ReplaceFile(const std::string& path, std::string_view data, int mode) = 0;
  // Removes path and makes the removal durable, so that a power cut cannot
  // bring the file back. A missing file is no error.
  virtual Status RemoveFile(const std::string& path) = 0;
  // Removes a folder and all it holds, as far as it can; errors are ignored.
  virtual void RemoveTree(const std::string& path) = 0;
  // The names of the folder's entries, sorted. A failure to list leaves the
  // names read so far.
  virtual std::vector<std::string> ListFolder(const std::string& path) = 0;
  // Creates the folder and its parents (mode 0755); errors are ignored.
  virtual void MakeFolders(const std::string& path) = 0;
  // Whether anything exists at path.
  virtual bool Exists(const std::string& path) = 0;
  // Opens path for appending, creating it with mode 0644; null on failure.
  virtual std::unique_ptr<AppendFile> OpenAppend(const std::string& path) = 0;

  // Fills buf with size bytes from the system's cryptographic random source.
  virtual Status SecureRandom(std::uint8_t* buf, std::size_t size) = 0;

  // The process's arguments after the program name, in UTF-8.
  virtual std::vector<std::string> Arguments() = 0;
  // Whether standard error is a terminal a person reads.
  virtual bool ErrorStreamIsTerminal() = 0;

  // Returns the heap's free memory to the system, as far as the C library can.
  // Freeing a large block (a print job of many MiB) leaves it to the
  // allocator, which may keep it for good; call this after letting go of one.
  virtual void ReturnFreeMemory() = 0;
  // Has every large block (1 MiB or more: a message, a job, a picture) mapped
  // on its own and given back to the system as soon as it is freed. Call once,
  // first thing.
  virtual void MapLargeBlocksApart() = 0;

  // The bytes written to a connected TCP socket that the peer has not
  // acknowledged yet, the end of stream counting as one once the sending side
  // is shut. Nothing when the system does not tell.
  virtual std::optional<std::size_t> UnacknowledgedBytes(NativeSocket socket) = 0;
  // Whose process holds the other end of a connected loopback TCP socket:
  // this user's (Windows: this session's), someone else's, or not known.
  virtual Peer PeerOf(NativeSocket socket) = 0;
};

// An Env that hands everything to another; tests override what they watch.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}
  Env& target() const { return target_; }

  Result<std::string> ReadFile(const std::string& path) override { return target_.ReadFile(path); }
  Status WriteFile(const std::string& path, std::string_view data, int mode) override {
    return target_.WriteFile(path, data, mode);
  }
  Status ReplaceFile(const std::string& path, std::string_view data, int mode) override {
    return target_.ReplaceFile(path, data, mode);
  }
  Status RemoveFile(const std::string& path) override { return target_.RemoveFile(path); }
  void RemoveTree(const std::string& path) override { target_.RemoveTree(path); }
  std::vector<std::string> ListFolder(const std::string& path) override { return target_.ListFolder(path); }
  void MakeFolders(const std::string& path) override { target_.MakeFolders(path); }
  bool Exists(const std::string& path) override { return target_.Exists(path); }
  std::unique_ptr<AppendFile> OpenAppend(const std::string& path) override {
    return target_.OpenAppend(path);
  }
  Status SecureRandom(std::uint8_t* buf, std::size_t size) override {
    return target_.SecureRandom(buf, size);
  }
  std::vector<std::string> Arguments() override { return target_.Arguments(); }
  bool ErrorStreamIsTerminal() override { return target_.ErrorStreamIsTerminal(); }
  void ReturnFreeMemory() override { target_.ReturnFreeMemory(); }
  void MapLargeBlocksApart() override { target_.MapLargeBlocksApart(); }
  std::optional<std::size_t> UnacknowledgedBytes(NativeSocket socket) override {
    return target_.UnacknowledgedBytes(socket);
  }
  Peer PeerOf(NativeSocket socket) override { return target_.PeerOf(socket); }

 private:
  Env& target_;
};

inline constexpr std::string_view kReplaceTempMarker = ".tmp-";

// Whether a file name is that of a temporary file left by an interrupted
// ReplaceFile: a name, the marker, and 8 lower-case hex digits.
bool IsReplaceLeftover(std::string_view name);

// folder joined with name by "/", which both systems read.
std::string JoinPath(const std::string& folder, std::string_view name);

}  // namespace corvane::platform
