/*
 * Carries out NativeEnv's file operations with Win32 calls and std::filesystem, reading each path
 * as UTF-8. WriteFile and ReplaceFile both go through WriteWith, which opens, writes with
 * WriteAll, optionally flushes and closes. Failed Win32 calls are reported through WinError, whose
 * code must be taken from GetLastError before another call can overwrite it. The folder helpers
 * and Exists swallow their errors instead.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/native_env.h"
#include "platform/nonce.h"
#include "platform/stdio_append_file.h"
#include "platform/win32/text.h"
#include "platform/win32/win_error.h"
#include "platform/win32/windows_api.h"

namespace corvane::platform {

// Codes outside the switch, such as ERROR_SHARING_VIOLATION, keep kNone; the system's own text
// goes into the error either way.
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
    // WriteFile counts in a DWORD, so each call is capped at 1 GiB: 2.5 GiB goes out as 1, 1 and
    // 0.5. Empty data skips the loop and succeeds.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(h, data.data() + done, chunk, &n, nullptr)) {
      return WinError("WriteFile " + path, ::GetLastError());
    }
    done += n;
  }
  return Status::Ok();
}

// Share mode 0 keeps others from opening the file until the handle is closed. The disposition
// decides what happens to an existing file; shown is the path as it appears in errors.
Status WriteWith(const std::filesystem::path& p, std::string_view data, DWORD disposition, bool flush,
                 const std::string& shown) {
  HANDLE h = ::CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return WinError("CreateFile " + shown, ::GetLastError());
  Status st = WriteAll(h, data, shown);
  // Flushed only after a complete write, and the error is read before CloseHandle can change it.
  if (st.ok() && flush && !::FlushFileBuffers(h))
    st = WinError("FlushFileBuffers " + shown, ::GetLastError());
  ::CloseHandle(h);
  return st;
}

}  // namespace

// Windows has no file modes beyond read-only; the mode arguments are kept for
// the callers' sake and otherwise ignored.
Status NativeEnv::WriteFile(const std::string& path, std::string_view data, int /*mode*/) {
  // CREATE_ALWAYS empties an existing file before the new bytes arrive, and nothing is flushed;
  // ReplaceFile keeps the old content until the new is written out.
  return WriteWith(std::filesystem::u8path(path), data, CREATE_ALWAYS, false, path);
}

Status NativeEnv::ReplaceFile(const std::string& path, std::string_view data, int /*mode*/) {
  // The temporary name extends the target's own path, so both lie in the same folder and the move
  // is a rename within one volume.
  std::string tmp = path;
  tmp.append(kReplaceTempMarker).append(NewNonce(*this).substr(0, 8));
  const auto wtmp = std::filesystem::u8path(tmp);
  Status st = WriteWith(wtmp, data, CREATE_NEW, true, tmp);
  // The data is flushed and the handle closed by now: the target's name must not reach unwritten
  // data, and an open handle with no sharing would block the move.
  if (st.ok() && !::MoveFileExW(wtmp.c_str(), std::filesystem::u8path(path).c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    st = WinError("MoveFileEx " + tmp, ::GetLastError());
  }
  if (!st.ok()) ::DeleteFileW(wtmp.c_str());
  return st;
}

Status NativeEnv::RemoveFile(const std::string& path) {
  // NTFS journals the change of the folder; there is no folder to flush.
  if (::DeleteFileW(std::filesystem::u8path(path).c_str())) return Status::Ok();
  const DWORD code = ::GetLastError();
  // A file that is already gone counts as removed, so repeating the call succeeds.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Status::Ok();
  return WinError("DeleteFile " + path, code);
}

void NativeEnv::MakeFolders(const std::string& path) {
  std::error_code ec;
  // An existing folder is no error; a real failure is dropped and shows only when something uses
  // the folder.
  std::filesystem::create_directories(std::filesystem::u8path(path), ec);
}

void NativeEnv::RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::u8path(path), ec);
}

bool NativeEnv::Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::u8path(path), ec);
}

std::vector<std::string> NativeEnv::ListFolder(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened sets ec at once and gives an empty list; an error midway ends
  // the list with the names found so far.
  for (std::filesystem::directory_iterator it(std::filesystem::u8path(path), ec), end; !ec && it != end;
       it.increment(ec)) {
    names.push_back(Narrow(it->path().filename().wstring()));
  }
  // Directory order is unspecified; sorting gives callers a stable one.
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<AppendFile> NativeEnv::OpenAppend(const std::string& path) {
  // Binary mode keeps newlines untranslated; a missing file is created.
  std::FILE* f = ::_wfopen(std::filesystem::u8path(path).c_str(), L"ab");
  if (f == nullptr) return nullptr;
  return std::make_unique<StdioAppendFile>(f);
}

Result<std::string> NativeEnv::ReadFile(const std::string& path) {
  const auto wpath = std::filesystem::u8path(path);
  // Full sharing lets others write, rename or delete the file while it is being read.
  HANDLE h =
      ::CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // A folder opens only with backup semantics: this is what it answers.
    if (code == ERROR_ACCESS_DENIED && std::filesystem::is_directory(wpath)) {
      return MakeError("no es un archivo: " + path);
    }
    return WinError("open " + path, code);
  }
  // Read at once into a string of the file's size (stored jobs run to tens of
  // MB), which is not grown, and so not copied, unless the file grew
  // meanwhile: then it is read on to its end.
  LARGE_INTEGER size{};
  std::string text;
  // If the size cannot be had, text stays empty and the second loop reads the whole file.
  if (::GetFileSizeEx(h, &size)) text.resize(static_cast<std::size_t>(size.QuadPart));
  const auto read_into = [&](char* buf, std::size_t want) -> Result<std::size_t> {
    DWORD n = 0;
    if (!::ReadFile(h, buf, static_cast<DWORD>(std::min<std::size_t>(want, 1u << 30)), &n, nullptr)) {
      return WinError("read " + path, ::GetLastError());
    }
    return static_cast<std::size_t>(n);
  };
  std::size_t done = 0;
  Status st = Status::Ok();
  while (st.ok() && done < text.size()) {
    Result<std::size_t> n = read_into(text.data() + done, text.size() - done);
    if (!n.ok())
      st = n.error();
    else if (n.value() == 0)
      break;
    else
      done += n.value();
  }
  // Drops the unread tail if the file shrank: sized at 100 bytes but ending at 60, it leaves 60.
  text.resize(done);
  char chunk[65536];
  // Runs even when the expected size was reached, since only a read of 0 bytes proves the end.
  while (st.ok()) {
    Result<std::size_t> n = read_into(chunk, sizeof chunk);
    if (!n.ok())
      st = n.error();
    else if (n.value() == 0)
      break;
    else
      text.append(chunk, n.value());
  }
  ::CloseHandle(h);
  if (!st.ok()) return st.error();
  return text;
}

}  // namespace corvane::platform
