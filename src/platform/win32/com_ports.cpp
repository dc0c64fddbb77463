#include "platform/win32/com_ports.h"

#include <algorithm>
#include <cwchar>
#include <optional>

#include "platform/win32/com_link.h"
#include "platform/win32/device_names.h"
#include "platform/win32/registry_key.h"
#include "platform/win32/text.h"
#include "platform/win32/windows_api.h"

namespace corvane::platform {
namespace {

Error Missing(const std::string& port) {
  return Error{"puerto serie no encontrado: " + port, ErrorCause::kNotFound};
}

Error Unsupported(const std::string& port, std::int64_t baud) {
  return MakeError("velocidad no admitida por " + port + ": " + std::to_string(baud));
}

Error OpenError(const std::string& port, DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Missing(port);
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
    return Error{"puerto serie ocupado o sin permiso: " + port, ErrorCause::kDenied};
  return MakeError("puerto serie " + port + ": " + SystemErrorText(error));
}

// 8 data bits, no parity, one stop bit, DTR on, and the flow control asked.
Status SetLine(HANDLE h, const std::string& port, const SerialSettings& settings) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(h, &dcb)) return MakeError("no es un puerto serie: " + port);
  const bool rts_cts = settings.flow == SerialSettings::Flow::kRtsCts;
  const bool xon_xoff = settings.flow == SerialSettings::Flow::kXonXoff;
  dcb.BaudRate = static_cast<DWORD>(settings.baud);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = rts_cts;
  dcb.fRtsControl = rts_cts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  // The printer's XOFF stops our output; we never hold the printer's, whose
  // status bytes never read as XON or XOFF (their lowest bit is always 0).
  dcb.fOutX = xon_xoff;
  dcb.fInX = FALSE;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  // A framing error must not stop every later read and write.
  dcb.fAbortOnError = FALSE;
  if (!::SetCommState(h, &dcb)) return Unsupported(port, settings.baud);
  return Status::Ok();
}

LinkTexts SerialTexts(const std::string& port) {
  return {"puerto serie " + port, "el puerto serie " + port + " se desconectó",
          "la impresora en " + port + " no acepta datos (apagada, sin papel o con la tapa abierta)"};
}

struct Registered {
  int number;
  FoundDevice device;
};

// The index-th value of key: its name and its text, when it is a string.
std::optional<std::pair<std::wstring, std::wstring>> StringValue(HKEY key, DWORD index, DWORD name_max,
                                                                 DWORD data_max) {
  std::wstring name(name_max + 1, L'\0');
  DWORD name_size = name_max + 1;
  std::wstring data(data_max / sizeof(wchar_t) + 1, L'\0');
  DWORD data_size = data_max;
  DWORD type = 0;
  if (::RegEnumValueW(key, index, name.data(), &name_size, nullptr, &type,
                      reinterpret_cast<BYTE*>(data.data()), &data_size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  name.resize(name_size);
  // The stored text need not end in a NUL, or may hold one before its end.
  data.resize(::wcsnlen(data.c_str(), data_size / sizeof(wchar_t)));
  return std::pair(std::move(name), std::move(data));
}

}  // namespace

Result<std::unique_ptr<ByteLink>> OpenComPort(const std::string& port, const SerialSettings& settings) {
  // The name is a page's: only a COM port is opened, never a disk, a file or
  // another device, whose opening alone may do something.
  const std::optional<int> number = ComPortNumber(port);
  if (!number) return Missing(port);
  const std::string name = "COM" + std::to_string(*number);
  if (settings.baud <= 0 || settings.baud > MAXDWORD) return Unsupported(name, settings.baud);
  const std::wstring path = L"\\\\.\\COM" + std::to_wstring(*number);
  // Nobody else opens it while we have it (share 0).
  Handle h(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return OpenError(name, ::GetLastError());
  if (Status s = SetLine(h.get(), name, settings); !s.ok()) return s.error();
  // What a printer sent before is not an answer to us.
  ::PurgeComm(h.get(), PURGE_RXABORT | PURGE_RXCLEAR);
  return std::unique_ptr<ByteLink>(std::make_unique<ComLink>(std::move(h), SerialTexts(name)));
}

std::vector<FoundDevice> ListComPorts() {
  const RegistryKey key(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", KEY_QUERY_VALUE);
  if (key.get() == nullptr) return {};
  DWORD values = 0, name_max = 0, data_max = 0;
  if (::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &name_max,
                         &data_max, nullptr, nullptr) != ERROR_SUCCESS)
    return {};
  std::vector<Registered> ports;
  for (DWORD i = 0; i < values; ++i) {
    const auto value = StringValue(key.get(), i, name_max, data_max);
    if (!value) continue;
    const std::string port = Narrow(value->second);
    // Only what OpenSerial opens: not the "CNCA0" of some virtual ports.
    const std::optional<int> number = ComPortNumber(port);
    if (!number) continue;
    const std::string name = "COM" + std::to_string(*number);
    ports.push_back(
        {*number, {FoundDevice::Kind::kSerial, name, ComPortDescription(Narrow(value->first), name)}});
  }
  std::stable_sort(ports.begin(), ports.end(),
                   [](const Registered& a, const Registered& b) { return a.number < b.number; });
  std::vector<FoundDevice> found;
  for (Registered& p : ports) found.push_back(std::move(p.device));
  return found;
}

}  // namespace corvane::platform
