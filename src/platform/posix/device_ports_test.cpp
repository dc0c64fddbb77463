/*
 * Exercises the ports against pseudo-terminals, where the test plays the printer on the far end.
 * The SerialPort tests use the machine's real /sys and /dev and check bytes, flow control,
 * unplugging, refusals and exclusive use. The Machine tests build a sysfs and a /dev in a
 * temporary folder, so that listing and USB lookup give the same result on any computer. Error
 * texts are compared in full or by their start, along with the cause in several cases.
 */
#include "platform/posix/device_ports.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "testing/fake_platform.h"
#include "testing/posix/pseudo_terminal.h"

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;
using Clock = ByteLink::Clock;
using Flow = SerialSettings::Flow;

// The job's first part is given its length, 11, because it ends in a zero byte that a plain C
// string would lose. It also holds 0x11 and 0x13, which must pass as data when flow control is
// off.
TEST(SerialPort, BytesGoBothWaysOverThePort) {
  testing::PseudoTerminal printer;
  auto ports = MakePosixDevicePorts();
  Result<std::unique_ptr<ByteLink>> link = ports->OpenSerial(printer.path(), {115200, Flow::kNone});
  ASSERT_TRUE(link.ok()) << link.error().message;
  // Every byte as it is: no line discipline between (no CR for LF, no echo).
  const std::string job = std::string("\x1b@Caf\xe9\n\r\x11\x13\x00", 11) + std::string(5000, 'x');
  ASSERT_TRUE(link.value()->Write(job, Clock::now() + 5s).ok());
  EXPECT_EQ(printer.Read(job.size(), 5s), job);
  // One byte the other way, with no line end after it: the raw line must hand it over without
  // waiting for a full line.
  printer.Write("\x16");
  Result<unsigned char> answer = link.value()->ReadByte(Clock::now() + 1s);
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(answer.value(), 0x16);
  EXPECT_FALSE(link.value()->ReadByte(Clock::now() + 50ms).ok());  // nothing more came
  EXPECT_TRUE(link.value()->EndSending(1s, 0s).ok());
}

// 0x13 is XOFF and 0x11 is XON. The link has to run out its deadline while held, and go on by
// itself once released.
TEST(SerialPort, XoffHoldsTheSenderAndXonReleasesIt) {
  testing::PseudoTerminal printer;
  auto ports = MakePosixDevicePorts();
  Result<std::unique_ptr<ByteLink>> link = ports->OpenSerial(printer.path(), {9600, Flow::kXonXoff});
  ASSERT_TRUE(link.ok()) << link.error().message;
  printer.Write("\x13");
  // Gives the line time to act on the XOFF before the write begins.
  std::this_thread::sleep_for(20ms);
  const Status held = link.value()->Write("ticket", Clock::now() + 200ms);
  EXPECT_EQ(held.message(), "la impresora en " + printer.path() +
                                " no acepta datos (apagada, sin papel o con la tapa abierta)");
  // The failed write must leave nothing behind, or the printer would get the start of a ticket
  // that was reported as not sent.
  EXPECT_EQ(printer.Read(1, 100ms), "");

  // This write blocks, so it runs on its own thread while the test sends the XON. Still waiting
  // after 150 ms shows that it is held; its 5 s deadline leaves ample room for the release.
  auto sent =
      std::async(std::launch::async, [&] { return link.value()->Write("ticket", Clock::now() + 5s); });
  EXPECT_EQ(sent.wait_for(150ms), std::future_status::timeout);
  printer.Write("\x11");
  EXPECT_TRUE(sent.get().ok());
  EXPECT_EQ(printer.Read(6, 2s), "ticket");
}

TEST(SerialPort, APrinterHoldingItsLineBeforeWeOpenItHoldsUs) {
  testing::PseudoTerminal printer;
  // Someone else keeps the port open, with output flow control on, as the
  // printer's XOFF comes.
  const int keeper = ::open(printer.path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(keeper, 0);
  termios t{};
  ::tcgetattr(keeper, &t);
  ::cfmakeraw(&t);
  // With IXON set the line takes the XOFF as a stop. Without it, the byte would merely be queued
  // as input.
  t.c_iflag |= IXON;
  ::tcsetattr(keeper, TCSANOW, &t);
  printer.Write("\x13");
  std::this_thread::sleep_for(20ms);
  auto ports = MakePosixDevicePorts();
  Result<std::unique_ptr<ByteLink>> link = ports->OpenSerial(printer.path(), {9600, Flow::kXonXoff});
  ASSERT_TRUE(link.ok()) << link.error().message;
  // The stop outlasts the settings and the flush that OpenSerial applies, so not even one byte
  // gets out within 200 ms.
  EXPECT_FALSE(link.value()->Write("x", Clock::now() + 200ms).ok());
  ::close(keeper);
}

// The first write succeeds, so the failure comes from losing the port during the job and not from
// opening it.
TEST(SerialPort, APortThatGoesAwayMidJobSaysSo) {
  testing::PseudoTerminal printer;
  auto ports = MakePosixDevicePorts();
  Result<std::unique_ptr<ByteLink>> link = ports->OpenSerial(printer.path(), {9600, Flow::kNone});
  ASSERT_TRUE(link.ok()) << link.error().message;
  ASSERT_TRUE(link.value()->Write("first half", Clock::now() + 1s).ok());
  // Copied before the unplugging, since the messages checked afterwards name this path.
  const std::string path = printer.path();
  printer.Unplug();
  const Status s = link.value()->Write(std::string(10000, 'x'), Clock::now() + 2s);
  EXPECT_EQ(s.message(), "el puerto serie " + path + " se desconectó");
  EXPECT_EQ(s.error().cause, ErrorCause::kNotFound);
  link.value().reset();
  // Gone for good: the next attempt finds no port.
  EXPECT_EQ(ports->OpenSerial(path, {}).error().message, "puerto serie no encontrado: " + path);
}

// Each row stops at a different check: a name without a leading slash, a path that does not exist,
// a file and a folder that are not character devices, /dev/null by its subsystem, /dev/tty by its
// major number. The last row fails on its rate, which is checked first, so /dev/ttyS0 need not
// exist.
TEST(SerialPort, WhatIsNotASerialPortIsNeverWrittenTo) {
  testing::TempDir dir;
  const std::string file = dir.Write("notes.txt", "keep me");
  auto ports = MakePosixDevicePorts();
  const struct {
    std::string port;
    std::int64_t baud;
    const char* error;
    ErrorCause cause;
  } cases[] = {
      {"COM3", 9600, "puerto serie no encontrado: COM3", ErrorCause::kNotFound},
      {"/dev/ttyNOPE7", 9600, "puerto serie no encontrado: /dev/ttyNOPE7", ErrorCause::kNotFound},
      {file, 9600, "no es un puerto serie: ", ErrorCause::kNone},
      {dir.path(), 9600, "no es un puerto serie: ", ErrorCause::kNone},
      {"/dev/null", 9600, "no es un puerto serie: ", ErrorCause::kNone},
      {"/dev/tty", 9600, "no es un puerto serie: ", ErrorCause::kNone},
      {"/dev/ttyS0", 12345, "velocidad no admitida por /dev/ttyS0: 12345", ErrorCause::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    Result<std::unique_ptr<ByteLink>> link = ports->OpenSerial(c.port, {c.baud, Flow::kNone});
    ASSERT_FALSE(link.ok());
    // Only the start is compared, as the rows for the file and the folder leave out the path,
    // which changes from run to run.
    EXPECT_TRUE(link.error().message.starts_with(c.error)) << link.error().message;
    EXPECT_EQ(link.error().cause, c.cause);
  }
  EXPECT_EQ(dir.Read("notes.txt"), "keep me");
}

// Opens the port as a user with no rights over it (as root opens anything),
// answering the error's text through a pipe.
std::string OpenAsNobody(const std::string& path) {
  int out[2];
  if (::pipe(out) != 0) return "pipe";
  // The rights are dropped in a child because a process that gives up root this way cannot take it
  // back, and the test still needs it.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    // Stays as the answer if the rights cannot be dropped, and then matches none of the texts the
    // test expects.
    std::string said = "setuid";
    // The group goes first: after setuid the process would no longer have the right to change it.
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
      Result<std::unique_ptr<ByteLink>> link = MakePosixDevicePorts()->OpenSerial(path, {});
      said = link.ok() ? "opened" : link.error().message;
    }
    (void)!::write(out[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(out[1]);
  // Reads until end of file, which comes only once both write ends are closed: ours just above and
  // the child's when it exits.
  std::string said;
  char buf[256];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  return said;
}

// Three steps: mode 0600 refuses the other user by permission, 0666 lets the same user in, and
// then our own open link shuts them out although the mode still allows it. The child must be
// unprivileged in the last step too, since root may open a port marked exclusive.
TEST(SerialPort, ABusyOrForbiddenPortSaysSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  testing::PseudoTerminal printer;
  const std::string busy_or_denied = "puerto serie ocupado o sin permiso: " + printer.path();
  ::chmod(printer.path().c_str(), 0600);
  EXPECT_EQ(OpenAsNobody(printer.path()), busy_or_denied);
  // Open to all, but ours while we have it.
  ::chmod(printer.path().c_str(), 0666);
  EXPECT_EQ(OpenAsNobody(printer.path()), "opened");
  Result<std::unique_ptr<ByteLink>> ours = MakePosixDevicePorts()->OpenSerial(printer.path(), {});
  ASSERT_TRUE(ours.ok()) << ours.error().message;
  EXPECT_EQ(OpenAsNobody(printer.path()), busy_or_denied);
}

// A sysfs and a /dev of the test's own: a USB serial adapter, two UARTs of
// which one is there, and a USB printer whose node leads to a pseudo-terminal.
struct Machine : ::testing::Test {
  Machine() {
    const std::string usb = "sys/devices/pci0/usb1/";
    Device(usb + "1-1", "04b8", "0e15", "X5A1", "EPSON", "TM-T20II");
    // Leads to the interface folder, which has no idVendor; the lookup must climb one step to 1-1
    // to find the ids.
    Link("sys/class/usbmisc/lp0/device", usb + "1-1/1-1:1.0");
    Link("dev/usb/lp0", printer.path());
    // The empty serial means no such file is written, as with adapters that report none.
    Device(usb + "1-2", "0403", "6001", "", "FTDI", "FT232R USB UART");
    Link("sys/class/tty/ttyUSB0/device", usb + "1-2/1-2:1.0/ttyUSB0");
    // An empty file will do, because List asks only whether the node exists.
    dir.Write("dev/ttyUSB0", "");
    // tty0 and console get nodes too, so that their absence from the list is due to their names
    // and not to a missing node.
    for (const char* tty : {"ttyS0", "ttyS1", "ttyS10", "ttyS2", "tty0", "console"})
      dir.Write("dev/" + std::string(tty), "");
    dir.Write("sys/class/tty/ttyS0/type", "4\n");
    dir.Write("sys/class/tty/ttyS1/type", "0\n");
    dir.Write("sys/class/tty/ttyS2/type", "4\n");
    dir.Write("sys/class/tty/ttyS10/type", "4\n");
    dir.Write("sys/class/tty/tty0/dev", "4:0\n");
    dir.Write("sys/class/tty/console/dev", "5:1\n");
    ports = MakePosixDevicePorts(dir.path() + "/sys", dir.path() + "/dev");
  }
  void Device(const std::string& at, const char* vendor, const char* product, const char* serial,
              const char* maker, const char* model) {
    dir.Write(at + "/idVendor", std::string(vendor) + "\n");
    dir.Write(at + "/idProduct", std::string(product) + "\n");
    if (*serial != '\0') dir.Write(at + "/serial", std::string(serial) + "\n");
    dir.Write(at + "/manufacturer", std::string(maker) + "\n");
    dir.Write(at + "/product", std::string(model) + "\n");
    // For ".../usb1/1-2" this makes "1-2/1-2:1.0/ttyUSB0", the depth at which a USB serial port
    // sits below its device.
    std::filesystem::create_directories(dir.path() + "/" + at + "/" + at.substr(at.rfind('/') + 1) +
                                        ":1.0/ttyUSB0");
  }
  void Link(const std::string& from, const std::string& to) {
    const std::filesystem::path link = dir.path() + "/" + from;
    std::filesystem::create_directories(link.parent_path());
    // An absolute target, such as the pseudo-terminal's path, is linked as it is; others are taken
    // from the temporary folder.
    std::filesystem::create_symlink(to.starts_with('/') ? to : dir.path() + "/" + to, link);
  }

  testing::TempDir dir;
  testing::PseudoTerminal printer;
  std::unique_ptr<DevicePorts> ports;
};

// ttyS1 is left out for its type 0, and ttyS2 comes before ttyS10 because numbers are compared as
// numbers. Serial ports come before USB printers.
TEST_F(Machine, ListsThePortsThereAndTheUsbPrinters) {
  const std::vector<FoundDevice> found = ports->List();
  std::vector<std::string> seen;
  for (const FoundDevice& d : found)
    seen.push_back((d.kind == FoundDevice::Kind::kUsb ? "usb " : "serial ") + d.id + " = " + d.description);
  const std::string dev = dir.path() + "/dev/";
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "serial " + dev + "ttyS0 = " + dev + "ttyS0",
                      "serial " + dev + "ttyS2 = " + dev + "ttyS2",
                      "serial " + dev + "ttyS10 = " + dev + "ttyS10",
                      "serial " + dev + "ttyUSB0 = FTDI FT232R USB UART (" + dev + "ttyUSB0)",
                      "usb 04b8:0e15:X5A1 = EPSON TM-T20II",
                  }));
}

TEST_F(Machine, AUsbPrinterIsOpenedByItsIdsAndSpokenToAsAnyLink) {
  for (const char* id : {"04b8:0e15", "04b8:0e15:X5A1"}) {
    SCOPED_TRACE(id);
    Result<std::unique_ptr<ByteLink>> link = ports->OpenUsb(id);
    ASSERT_TRUE(link.ok()) << link.error().message;
    ASSERT_TRUE(link.value()->Write("\x1b@hola", Clock::now() + 1s).ok());
    EXPECT_TRUE(link.value()->EndSending(1s, 0s).ok());
    EXPECT_EQ(printer.Read(6, 2s), "\x1b@hola");
  }
  // Another product, another serial number, and the serial adapter, whose ids exist on this
  // machine but not under usbmisc.
  for (const char* id : {"04b8:0e16", "04b8:0e15:X5A2", "0403:6001"}) {
    Result<std::unique_ptr<ByteLink>> link = ports->OpenUsb(id);
    ASSERT_FALSE(link.ok());
    EXPECT_EQ(link.error().message, "impresora USB no encontrada: " + std::string(id));
    EXPECT_EQ(link.error().cause, ErrorCause::kNotFound);
  }
}

// The printer is asked for without its serial number, and the message repeats the id as asked, not
// the full one that List gives.
TEST_F(Machine, AUsbPrinterUnpluggedMidJobSaysSo) {
  Result<std::unique_ptr<ByteLink>> link = ports->OpenUsb("04b8:0e15");
  ASSERT_TRUE(link.ok()) << link.error().message;
  printer.Unplug();
  const Status s = link.value()->Write(std::string(10000, 'x'), Clock::now() + 2s);
  EXPECT_EQ(s.message(), "la impresora USB 04b8:0e15 se desconectó");
}

}  // namespace
}  // namespace corvane::platform
