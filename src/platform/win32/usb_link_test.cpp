#include "platform/win32/usb_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;
using Clock = ByteLink::Clock;

// A printer's stand-in where no USB printer is: the far end of a named pipe,
// whose near end is opened overlapped as usbprint.sys's interface is, with a
// small buffer that stops taking bytes while nobody reads.
class PipePrinter {
 public:
  PipePrinter() {
    const std::wstring name = L"\\\\.\\pipe\\corvane-usb-link-" + std::to_wstring(::GetCurrentProcessId()) +
                              L"-" + std::to_wstring(++count_);
    far_ = Handle(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, kBuffer,
                                     kBuffer, 0, nullptr));
    near_ =
        Handle(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  }

  // The link, which owns the near end from then on.
  UsbLink Link() {
    return UsbLink(std::move(near_), {"impresora USB 04b8:0e15", "la impresora USB 04b8:0e15 se desconectó",
                                      "la impresora USB 04b8:0e15 no acepta datos"});
  }
  bool ok() const { return far_ && near_; }

  std::string Read(std::size_t n) {
    std::string got(n, '\0');
    std::size_t at = 0;
    for (DWORD k = 0;
         at < n && ::ReadFile(far_.get(), got.data() + at, static_cast<DWORD>(n - at), &k, nullptr);)
      at += k;
    got.resize(at);
    return got;
  }
  void Write(const std::string& bytes) {
    DWORD k = 0;
    ::WriteFile(far_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &k, nullptr);
  }
  // Reads what has arrived, waiting for nothing.
  std::string ReadArrived() {
    DWORD there = 0;
    if (!::PeekNamedPipe(far_.get(), nullptr, 0, nullptr, &there, nullptr)) return "";
    return Read(there);
  }
  void Unplug() { far_.reset(); }

 private:
  static constexpr DWORD kBuffer = 4096;
  static inline int count_ = 0;
  Handle far_;
  Handle near_;
};

TEST(UsbLink, BytesGoBothWays) {
  PipePrinter printer;
  ASSERT_TRUE(printer.ok());
  UsbLink link = printer.Link();
  const std::string job = std::string("\x1b@Caf\xe9\n\x00", 8) + std::string(3000, 'x');
  ASSERT_TRUE(link.Write(job, Clock::now() + 5s).ok());
  EXPECT_TRUE(link.Drain(Clock::now() + 1s).ok());
  EXPECT_EQ(printer.Read(job.size()), job);
  printer.Write("\x16\x12");
  for (unsigned char expected : {0x16, 0x12}) {
    Result<unsigned char> b = link.ReadByte(Clock::now() + 1s);
    ASSERT_TRUE(b.ok()) << b.error().message;
    EXPECT_EQ(b.value(), expected);
  }
  const auto asked = Clock::now();
  Result<unsigned char> none = link.ReadByte(Clock::now() + 100ms);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "impresora USB 04b8:0e15: sin respuesta");
  EXPECT_GE(Clock::now() - asked, 100ms);
  EXPECT_TRUE(link.EndSending(1s, 0s).ok());
}

// A printer that takes nothing holds the write until its deadline. The write
// is cancelled then: once the printer takes bytes again, the next write's are
// the first it sees. A printer gone fails the write at once.
TEST(UsbLink, AHeldPrinterFailsTheWriteAtItsDeadline) {
  PipePrinter printer;
  ASSERT_TRUE(printer.ok());
  UsbLink link = printer.Link();
  const auto started = Clock::now();
  const Status held = link.Write(std::string(1 << 20, 'x'), Clock::now() + 300ms);
  EXPECT_EQ(held.message(), "la impresora USB 04b8:0e15 no acepta datos");
  EXPECT_GE(Clock::now() - started, 300ms);
  EXPECT_LT(Clock::now() - started, 5s);
  EXPECT_LT(printer.ReadArrived().size(), std::size_t{1} << 20);
  ASSERT_TRUE(link.Write("ticket", Clock::now() + 1s).ok());
  EXPECT_EQ(printer.Read(6), "ticket");

  printer.Unplug();
  const Status gone = link.Write("ticket", Clock::now() + 1s);
  EXPECT_EQ(gone.message(), "la impresora USB 04b8:0e15 se desconectó");
  EXPECT_EQ(gone.error().cause, ErrorCause::kNotFound);
}

}  // namespace
}  // namespace corvane::platform
