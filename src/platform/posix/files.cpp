#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/nonce.h"
#include "platform/posix/errno_error.h"

namespace corvane::platform {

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
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

std::FILE* OpenAppend(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "a");
  if (f == nullptr) ::close(fd);
  return f;
}

Status WriteFile(const std::string& path, std::string_view data, int mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return PosixError("open " + path, errno);
  Status st = WriteAll(fd, data, path);
  if (::close(fd) != 0 && st.ok()) st = PosixError("close " + path, errno);
  return st;
}

Status ReplaceFile(const std::string& path, std::string_view data, int mode) {
  std::string tmp = path;
  tmp.append(kReplaceTempMarker).append(platform::NewNonce().substr(0, 8));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return PosixError("open " + tmp, errno);
  Status st = WriteAll(fd, data, tmp);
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

Status RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return Status::Ok();
    return PosixError("unlink " + path, errno);
  }
  SyncFolderOf(path);
  return Status::Ok();
}

void MakeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
}

}  // namespace corvane::platform
