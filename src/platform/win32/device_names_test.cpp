#include "platform/win32/device_names.h"

#include <gtest/gtest.h>

namespace corvane::platform {
namespace {

TEST(ComPortNumber, OnlyComPortsAreNamed) {
  const struct {
    std::string name;
    std::optional<int> number;
  } cases[] = {
      {"COM1", 1},
      {"COM3", 3},
      {"com12", 12},
      {"Com256", 256},
      {"\\\\.\\COM5", 5},
      {"\\\\.\\com9", 9},
      // Beyond the ports Windows numbers, or not how it writes them.
      {"COM0", std::nullopt},
      {"COM257", std::nullopt},
      {"COM1000", std::nullopt},
      {"COM03", std::nullopt},
      {"COM", std::nullopt},
      {"COM-1", std::nullopt},
      {"COM+1", std::nullopt},
      {"COM3 ", std::nullopt},
      {" COM3", std::nullopt},
      {"COM3:", std::nullopt},
      {std::string("COM3\0", 5), std::nullopt},
      {"COM\xef\xbc\x93", std::nullopt},  // a full-width 3
      // Other devices, and files.
      {"", std::nullopt},
      {"LPT1", std::nullopt},
      {"\\\\.\\PhysicalDrive0", std::nullopt},
      {"\\\\.\\C:", std::nullopt},
      {"\\\\?\\COM3", std::nullopt},
      {"\\\\.\\\\COM3", std::nullopt},
      {"//./COM3", std::nullopt},
      {"C:\\x.txt", std::nullopt},
      {"COM1\\..\\x.txt", std::nullopt},
      {"\\\\server\\share\\COM3", std::nullopt},
      {"/dev/ttyS0", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComPortNumber(c.name), c.number);
  }
}

TEST(UsbIdOfPath, VendorProductAndTheSerialNumberWhenThereIsOne) {
  const std::string guid = "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
  const struct {
    std::string path;
    std::optional<std::string> id;
  } cases[] = {
      {"\\\\?\\usb#vid_04b8&pid_0202#j6yf012345" + guid, "04b8:0202:j6yf012345"},
      {"\\\\?\\USB#VID_04B8&PID_0E15#X5A1" + guid, "04b8:0e15:X5A1"},
      // Windows made the instance up: the device has no serial number.
      {"\\\\?\\usb#vid_0416&pid_5011#6&2a6f2e1b&0&1" + guid, "0416:5011"},
      // The printer function of a composite device.
      {"\\\\?\\usb#vid_0fe6&pid_811e&mi_01#7&1b2c3d4e&0&0001" + guid, "0fe6:811e"},
      {"\\\\?\\usb#vid_0fe6&pid_811e&mi_01#X5A1" + guid, "0fe6:811e"},
      // Not a USB device's path, or not whole.
      {"\\\\?\\root#printer#0000" + guid, std::nullopt},
      {"\\\\?\\usbprint#vid_04b8&pid_0202#x" + guid, std::nullopt},
      {"\\\\?\\usb#vid_04g8&pid_0202#x" + guid, std::nullopt},
      {"\\\\?\\usb#vid_4b8&pid_0202#x" + guid, std::nullopt},
      {"\\\\?\\usb#vid_04b8&pid_02021#x" + guid, std::nullopt},
      {"\\\\?\\usb#vid_04b8#x" + guid, std::nullopt},
      {"\\\\?\\usb#vid_0fe6&pid_811e&mi_#x" + guid, std::nullopt},
      {"\\\\?\\usb#vid_0fe6&pid_811e&rev_0100#x" + guid, std::nullopt},
      {"\\\\?\\usb#vid_04b8&pid_0202##" + guid, std::nullopt},
      {"\\\\?\\usb#vid_04b8&pid_0202#x5a1", std::nullopt},
      {"\\\\?\\usb#vid_04b8&pid_0202", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(UsbIdOfPath(c.path), c.id);
  }
}

TEST(ComPortDescription, TheMachinesOwnPortsAndOthersByTheirDevice) {
  const struct {
    const char* device;
    const char* description;
  } cases[] = {
      {"\\Device\\Serial0", "Puerto serie COM3"},
      {"\\Device\\Serial12", "Puerto serie COM3"},
      {"\\Device\\USBSER000", "Puerto serie COM3 (USBSER000)"},
      {"\\Device\\VCP0", "Puerto serie COM3 (VCP0)"},
      {"\\Device\\SerialX", "Puerto serie COM3 (SerialX)"},
      {"", "COM3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    EXPECT_EQ(ComPortDescription(c.device, "COM3"), c.description);
  }
}

}  // namespace
}  // namespace corvane::platform
