/*
 * Finds the USB printers present and opens one by id. UsbInterfaces walks a SetupDi set and gives
 * each interface an id taken from its path, plus a description; listing and opening both start
 * from it. Nothing is kept between calls, so a printer can vanish between being listed and being
 * opened, and OpenUsbPrinter allows for that. An opened handle passes to a UsbLink along with its
 * error texts.
 */
#include "platform/win32/usb_printers.h"

#include <optional>

#include "platform/win32/device_names.h"
#include "platform/win32/handle.h"
#include "platform/win32/text.h"
#include "platform/win32/usb_link.h"
#include "platform/win32/windows_api.h"
// After <windows.h>.
#include <setupapi.h>
// Defines the GUIDs usbprint.h declares, here.
#include <initguid.h>
#include <usbprint.h>

namespace corvane::platform {
namespace {

// A printer's interface as SetupDi lists it.
struct UsbInterface {
  std::string id;
  std::wstring path;
  std::string description;
};

// A SetupDi device information set, destroyed when it goes.
class DeviceSet {
 public:
  // DIGCF_PRESENT leaves out printers that were installed once but are not connected now.
  DeviceSet()
      : set_(::SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr,
                                    DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {}
  ~DeviceSet() {
    if (set_ != INVALID_HANDLE_VALUE) ::SetupDiDestroyDeviceInfoList(set_);
  }
  // A copy would destroy the same set a second time.
  DeviceSet(const DeviceSet&) = delete;
  DeviceSet& operator=(const DeviceSet&) = delete;
  HDEVINFO get() const { return set_; }

 private:
  HDEVINFO set_;
};

// The interface's path, filling device with the device it belongs to.
std::optional<std::wstring> InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& iface,
                                          SP_DEVINFO_DATA& device) {
  // The first call has no buffer and serves only to learn the size in bytes. If size stays 0, the
  // check below gives up. The buffer is rounded up to whole DWORDs: 10 bytes take three.
  DWORD size = 0;
  ::SetupDiGetDeviceInterfaceDetailW(set, &iface, nullptr, 0, &size, nullptr);
  if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return std::nullopt;
  // DWORD-aligned, as the structure is.
  std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD));
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
  // The size of the fixed structure, not of the buffer: SetupDi refuses the call otherwise.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  if (!::SetupDiGetDeviceInterfaceDetailW(set, &iface, detail, size, nullptr, &device)) return std::nullopt;
  return std::wstring(detail->DevicePath);
}

// A text property of the device (SPDRP_FRIENDLYNAME...), or "".
std::string TextProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  DWORD type = 0;
  DWORD size = 0;
  ::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, nullptr, 0, &size);
  if (size == 0) return "";
  // size is in bytes. The extra character stays NUL even if the stored text has no terminator, so
  // the find below always succeeds: 10 bytes give 5 characters plus one.
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                           reinterpret_cast<BYTE*>(text.data()), size, nullptr) ||
      type != REG_SZ)
    return "";
  text.resize(text.find(L'\0'));
  return Narrow(text);
}

std::vector<UsbInterface> UsbInterfaces() {
  const DeviceSet set;
  if (set.get() == INVALID_HANDLE_VALUE) return {};
  std::vector<UsbInterface> found;
  for (DWORD i = 0;; ++i) {
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof iface;
    // Enumeration ends at the first index that fails, normally the one past the last interface.
    if (!::SetupDiEnumDeviceInterfaces(set.get(), nullptr, &GUID_DEVINTERFACE_USBPRINT, i, &iface)) break;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    const std::optional<std::wstring> path = InterfacePath(set.get(), iface, device);
    // An interface without a readable path or a USB id is skipped, and the rest are still listed.
    if (!path) continue;
    const std::optional<std::string> id = UsbIdOfPath(Narrow(*path));
    if (!id) continue;
    // The friendly name is preferred, then the device description, then a text made from the id,
    // so the description is never empty.
    std::string what = TextProperty(set.get(), device, SPDRP_FRIENDLYNAME);
    if (what.empty()) what = TextProperty(set.get(), device, SPDRP_DEVICEDESC);
    if (what.empty()) what = "Impresora USB " + *id;
    found.push_back({*id, *path, what});
  }
  return found;
}

LinkTexts UsbTexts(const std::string& id) {
  return {"impresora USB " + id, "la impresora USB " + id + " se desconectó",
          "la impresora USB " + id + " no acepta datos (apagada, sin papel o con la tapa abierta)"};
}

}  // namespace

Result<std::unique_ptr<ByteLink>> OpenUsbPrinter(const std::string& id) {
  for (const UsbInterface& printer : UsbInterfaces()) {
    if (!UsbIdMatches(id, printer.id)) continue;
    // UsbLink passes an OVERLAPPED to its reads and writes, so the handle has to be opened for
    // overlapped I/O.
    Handle h(::CreateFileW(printer.path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                           nullptr));
    if (!h) {
      const DWORD error = ::GetLastError();
      // Unplugged since it was listed: another may answer to the id.
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
          error == ERROR_DEVICE_NOT_CONNECTED)
        continue;
      // This ends the search, even if a later printer would match the id too.
      if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
        return Error{"impresora USB ocupada o sin permiso: " + id, ErrorCause::kDenied};
      return MakeError("impresora USB " + id + ": " + SystemErrorText(error));
    }
    return std::unique_ptr<ByteLink>(std::make_unique<UsbLink>(std::move(h), UsbTexts(id)));
  }
  // Reached when no id matched, when the matching printers had all gone, or when the list was
  // empty.
  return Error{"impresora USB no encontrada: " + id, ErrorCause::kNotFound};
}

std::vector<FoundDevice> ListUsbPrinters() {
  std::vector<FoundDevice> found;
  // Taken by non-const reference so that the strings can be moved out. The path is dropped:
  // opening a printer lists the interfaces again.
  for (UsbInterface& printer : UsbInterfaces())
    found.push_back({FoundDevice::Kind::kUsb, std::move(printer.id), std::move(printer.description)});
  return found;
}

}  // namespace corvane::platform
