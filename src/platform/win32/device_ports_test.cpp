#include "platform/win32/device_ports.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/win32/device_names.h"
#include "testing/fake_platform.h"

namespace corvane::platform {
namespace {

using Flow = SerialSettings::Flow;

TEST(WindowsSerialPort, WhatIsNotAComPortIsNeverOpened) {
  testing::TempDir dir;
  const std::string file = dir.Write("notes.txt", "keep me");
  auto ports = MakeWindowsDevicePorts();
  const struct {
    std::string port;
    std::int64_t baud;
    std::string error;
    ErrorCause cause;
  } cases[] = {
      // A file or a folder opened would say "no es un puerto serie".
      {file, 9600, "puerto serie no encontrado: " + file, ErrorCause::kNotFound},
      {dir.path(), 9600, "puerto serie no encontrado: " + dir.path(), ErrorCause::kNotFound},
      {"\\\\.\\PhysicalDrive0", 9600, "puerto serie no encontrado: \\\\.\\PhysicalDrive0",
       ErrorCause::kNotFound},
      {"C:\\x.txt", 9600, "puerto serie no encontrado: C:\\x.txt", ErrorCause::kNotFound},
      {"NUL", 9600, "puerto serie no encontrado: NUL", ErrorCause::kNotFound},
      {"COM0", 9600, "puerto serie no encontrado: COM0", ErrorCause::kNotFound},
      {"COM257", 9600, "puerto serie no encontrado: COM257", ErrorCause::kNotFound},
      // A port this machine does not have, however it is written.
      {"COM250", 9600, "puerto serie no encontrado: COM250", ErrorCause::kNotFound},
      {"\\\\.\\com250", 9600, "puerto serie no encontrado: COM250", ErrorCause::kNotFound},
      // No port runs at these, whichever it is.
      {"COM250", 0, "velocidad no admitida por COM250: 0", ErrorCause::kNone},
      {"COM250", -9600, "velocidad no admitida por COM250: -9600", ErrorCause::kNone},
      {"COM250", 1LL << 32, "velocidad no admitida por COM250: 4294967296", ErrorCause::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    Result<std::unique_ptr<ByteLink>> link = ports->OpenSerial(c.port, {c.baud, Flow::kNone});
    ASSERT_FALSE(link.ok());
    EXPECT_EQ(link.error().message, c.error);
    EXPECT_EQ(link.error().cause, c.cause);
  }
  EXPECT_EQ(dir.Read("notes.txt"), "keep me");
}

TEST(WindowsUsbPrinter, OneNotThereIsNotFound) {
  Result<std::unique_ptr<ByteLink>> link = MakeWindowsDevicePorts()->OpenUsb("04b8:0e15:X5A1");
  ASSERT_FALSE(link.ok());
  EXPECT_EQ(link.error().message, "impresora USB no encontrada: 04b8:0e15:X5A1");
  EXPECT_EQ(link.error().cause, ErrorCause::kNotFound);
}

// Whatever this machine has: serial ports first, by number, each as
// OpenSerial takes it; then USB printers by id.
TEST(WindowsDevices, TheListHoldsWhatCanBeOpened) {
  const std::vector<FoundDevice> found = MakeWindowsDevicePorts()->List();
  const auto usb = std::find_if(found.begin(), found.end(),
                                [](const FoundDevice& d) { return d.kind == FoundDevice::Kind::kUsb; });
  int last = 0;
  for (auto d = found.begin(); d != usb; ++d) {
    SCOPED_TRACE(d->id);
    ASSERT_EQ(d->kind, FoundDevice::Kind::kSerial);
    const std::optional<int> number = ComPortNumber(d->id);
    ASSERT_TRUE(number.has_value());
    EXPECT_EQ(d->id, "COM" + std::to_string(*number));
    EXPECT_GT(*number, last);
    last = *number;
    EXPECT_NE(d->description.find(d->id), std::string::npos) << d->description;
  }
  for (auto d = usb; d != found.end(); ++d) {
    SCOPED_TRACE(d->id);
    EXPECT_EQ(d->kind, FoundDevice::Kind::kUsb);
    EXPECT_EQ(d->id.size() >= 9 && d->id[4] == ':', true);
    EXPECT_FALSE(d->description.empty());
  }
}

}  // namespace
}  // namespace corvane::platform
