#include "platform/files.h"

#include <filesystem>

#include "platform/nonce.h"
#include "platform/win32/text.h"
#include "platform/win32/win_error.h"
#include "platform/win32/windows_api.h"

namespace corvane::platform {

Error WinError(const std::string& context, unsigned long code) {
  ErrorCause cause = ErrorCause::kNone;
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      cause = ErrorCause::kDiskFull;
      break;
    case ERROR_WRITE_PROTECT:
      cause = ErrorCause::kReadOnly;
      break;
    case ERROR_ACCESS_DENIED:
      cause = ErrorCause::kDenied;
      break;
    default:
      break;
  }
  return MakeSystemError(context, cause, SystemErrorText(code));
}

namespace {

Status WriteAll(HANDLE h, std::string_view data, const std::string& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(h, data.data() + done, chunk, &n, nullptr)) {
      return WinError("WriteFile " + path, ::GetLastError());
    }
    done += n;
  }
  return Status::Ok();
}

Status WriteWith(const std::filesystem::path& p, std::string_view data, DWORD disposition, bool flush,
                 const std::string& shown) {
  HANDLE h = ::CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return WinError("CreateFile " + shown, ::GetLastError());
  Status st = WriteAll(h, data, shown);
  if (st.ok() && flush && !::FlushFileBuffers(h))
    st = WinError("FlushFileBuffers " + shown, ::GetLastError());
  ::CloseHandle(h);
  return st;
}

}  // namespace

std::FILE* OpenAppend(const std::string& path) {
  return ::_wfopen(std::filesystem::u8path(path).c_str(), L"ab");
}

// Windows has no file modes beyond read-only; the mode arguments are kept for
// the callers' sake and otherwise ignored.
Status WriteFile(const std::string& path, std::string_view data, int /*mode*/) {
  return WriteWith(std::filesystem::u8path(path), data, CREATE_ALWAYS, false, path);
}

Status ReplaceFile(const std::string& path, std::string_view data, int /*mode*/) {
  std::string tmp = path;
  tmp.append(kReplaceTempMarker).append(platform::NewNonce().substr(0, 8));
  const auto wtmp = std::filesystem::u8path(tmp);
  Status st = WriteWith(wtmp, data, CREATE_NEW, true, tmp);
  if (st.ok() && !::MoveFileExW(wtmp.c_str(), std::filesystem::u8path(path).c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    st = WinError("MoveFileEx " + tmp, ::GetLastError());
  }
  if (!st.ok()) ::DeleteFileW(wtmp.c_str());
  return st;
}

Status RemoveFile(const std::string& path) {
  // NTFS journals the change of the folder; there is no folder to flush.
  if (::DeleteFileW(std::filesystem::u8path(path).c_str())) return Status::Ok();
  const DWORD code = ::GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Status::Ok();
  return WinError("DeleteFile " + path, code);
}

void MakeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::u8path(path), ec);
}

}  // namespace corvane::platform
