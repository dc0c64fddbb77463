/*
 * Carries out file operations with POSIX calls and std::filesystem, turning errno into errors that
 * name the failed step and the path. Whole files are written through one loop, either in place or
 * by way of a temporary file that a rename puts at the final path. The second way syncs the data
 * before the rename and the folder after it. Making folders, removing trees, listing and testing
 * for existence drop their error codes instead of reporting them.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/native_env.h"
#include "platform/nonce.h"
#include "platform/posix/errno_error.h"
#include "platform/posix/fd.h"
#include "platform/stdio_append_file.h"

namespace corvane::platform {

// ENOSPC gives kDiskFull, for example, while ENOENT stays kNone and is told only by its text.
Error PosixError(const std::string& context, int err) {
  ErrorCause cause = ErrorCause::kNone;
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      cause = ErrorCause::kDiskFull;
      break;
    case EROFS:
      cause = ErrorCause::kReadOnly;
      break;
    case EACCES:
    case EPERM:
      cause = ErrorCause::kDenied;
      break;
    default:
      break;
  }
  return MakeSystemError(context, cause, std::strerror(err));
}

namespace {

// write may take fewer bytes than asked: if it takes 6 of 10, the next call offers 4 from offset
// 6. Empty data succeeds without a call.
Status WriteAll(int fd, std::string_view data, const std::string& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return PosixError("write " + path, errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

// Makes a change of the entries of path's folder (a rename, a removal) durable.
void SyncFolderOf(const std::string& path) {
  const std::string dir = std::filesystem::path(path).parent_path().string();
  // A bare name such as "a.txt" has an empty parent path; its folder is the current one.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

Status NativeEnv::WriteFile(const std::string& path, std::string_view data, int mode) {
  // mode counts only when the file is created, less the umask; an existing file keeps its
  // permissions.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return PosixError("open " + path, errno);
  Status st = WriteAll(fd, data, path);
  // close can report a write error that was held back; an earlier error is kept, as the first
  // cause.
  if (::close(fd) != 0 && st.ok()) st = PosixError("close " + path, errno);
  return st;
}

Status NativeEnv::ReplaceFile(const std::string& path, std::string_view data, int mode) {
  std::string tmp = path;
  // Built from path itself, so the file lies in the same folder: rename cannot cross filesystems.
  tmp.append(kReplaceTempMarker).append(NewNonce(*this).substr(0, 8));
  // O_EXCL fails on a name already taken rather than write over another writer's file.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return PosixError("open " + tmp, errno);
  Status st = WriteAll(fd, data, tmp);
  // The data must be on disk before path names it; otherwise a crash after the rename could leave
  // path empty or cut short.
  if (st.ok() && ::fsync(fd) != 0) st = PosixError("fsync " + tmp, errno);
  if (::close(fd) != 0 && st.ok()) st = PosixError("close " + tmp, errno);
  if (st.ok() && ::rename(tmp.c_str(), path.c_str()) != 0) st = PosixError("rename " + tmp, errno);
  if (!st.ok()) {
    ::unlink(tmp.c_str());
    return st;
  }
  SyncFolderOf(path);  // the rename itself
  return Status::Ok();
}

Status NativeEnv::RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return Status::Ok();
    return PosixError("unlink " + path, errno);
  }
  SyncFolderOf(path);
  return Status::Ok();
}

void NativeEnv::MakeFolders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
}

void NativeEnv::RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

bool NativeEnv::Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

std::vector<std::string> NativeEnv::ListFolder(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  // increment(ec) reports errors without throwing; one midway ends the walk, and the names
  // gathered so far are returned.
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<AppendFile> NativeEnv::OpenAppend(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "a");
  // On success the stream owns fd; only after a failed fdopen must it be closed here.
  if (f == nullptr) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<StdioAppendFile>(f);
}

Result<std::string> NativeEnv::ReadFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return PosixError("open " + path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return PosixError("fstat " + path, errno);
  // open with O_RDONLY also succeeds on a folder, and st_size gives a length to read only for
  // regular files.
  if (!S_ISREG(st.st_mode)) return MakeError("no es un archivo: " + path);
  // Read at once into a string of the file's size (stored jobs run to tens of
  // MB), which is not grown, and so not copied, unless the file grew meanwhile
  // or its size says nothing (as /proc's files do): then it is read on to its end.
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  const auto read_into = [&](char* buf, std::size_t size) -> Result<std::size_t> {
    for (;;) {
      const ssize_t n = ::read(fd.get(), buf, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return PosixError("read " + path, errno);
    }
  };
  while (done < text.size()) {
    Result<std::size_t> n = read_into(text.data() + done, text.size() - done);
    if (!n.ok()) return n.error();
    if (n.value() == 0) break;
    done += n.value();
  }
  // A file that shrank since fstat ends the loop early: of 100 bytes expected and 60 read, the 40
  // zeros left are cut off.
  text.resize(done);
  char chunk[65536];
  // Even a file of the expected size takes one read here, the one whose 0 confirms the end.
  for (;;) {
    Result<std::size_t> n = read_into(chunk, sizeof chunk);
    if (!n.ok()) return n.error();
    if (n.value() == 0) break;
    text.append(chunk, n.value());
  }
  return text;
}

}  // namespace corvane::platform
