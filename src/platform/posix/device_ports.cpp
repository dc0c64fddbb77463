/*
 * Finds serial ports and USB printers on Linux through sysfs and opens either kind as a byte link.
 * List walks class/tty and class/usbmisc and gives what it finds an id. A serial id is the full
 * path OpenSerial takes; a USB id is built from vendor, product and serial, and OpenUsb searches
 * usbmisc for it afresh, so it does not hang on the lp number. OpenSerial checks what a path leads
 * to before opening it, and sets the line before handing the link out. The two root folders, fixed
 * at construction, are the only state.
 */
#include "platform/posix/device_ports.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "platform/posix/fd_link.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

// termios takes these constants, not plain numbers. A rate missing here is refused by OpenSerial
// before it looks at the port.
constexpr std::pair<std::int64_t, speed_t> kSpeeds[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

std::optional<speed_t> SpeedOf(std::int64_t baud) {
  for (const auto& [b, speed] : kSpeeds)
    if (b == baud) return speed;
  return std::nullopt;
}

// A sysfs attribute's first line, or "".
std::string Attribute(const fs::path& file) {
  // A file that is absent or unreadable leaves the line empty, so callers cannot tell it from an
  // empty attribute.
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Who made a device, from the first USB device above it in sysfs.
struct UsbFacts {
  std::string vendor, product, serial, maker, model;
};

// Links are resolved first because "device" in a class folder is a symlink: the parents wanted are
// those of its target, not of the class folder.
std::optional<UsbFacts> UsbAbove(const fs::path& device) {
  std::error_code ec;
  fs::path at = fs::canonical(device, ec);
  if (ec) return std::nullopt;
  // Looks at the folder itself and then its parents, five in all. From 1-2/1-2:1.0/ttyUSB0 the
  // third one, 1-2, has idVendor and ends the walk.
  for (int up = 0; up < 5 && !at.empty() && at != at.root_path(); ++up, at = at.parent_path()) {
    if (!fs::exists(at / "idVendor", ec)) continue;
    return UsbFacts{Attribute(at / "idVendor"), Attribute(at / "idProduct"), Attribute(at / "serial"),
                    Attribute(at / "manufacturer"), Attribute(at / "product")};
  }
  return std::nullopt;
}

// With one side empty the other comes back without a stray space; with both empty the result is
// empty, which List tests for.
std::string Joined(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return a + b;
  return a + " " + b;
}

// Names in the order people count them: ttyS2 before ttyS10.
bool CountedBefore(const std::string& a, const std::string& b) {
  // "ttyS10" splits into ("ttyS", 10) and "ttyS2" into ("ttyS", 2), so the pairs compare by
  // number. A name without final digits gets -1 and comes before its numbered siblings.
  auto split = [](const std::string& s) {
    std::size_t i = s.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
    return std::pair(s.substr(0, i), i < s.size() ? std::stoll(s.substr(i)) : -1LL);
  };
  return split(a) < split(b);
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that is missing or cannot be read ends the loop at once and gives an empty list: a
  // machine without usbmisc simply has no USB printers.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end(), CountedBefore);
  return names;
}

// At least one digit must follow the prefix and nothing else may: "lp0" passes for "lp", while
// "lp" and "lpx0" do not.
bool StartsWithCounted(const std::string& name, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  return name.size() > n && name.starts_with(prefix) &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(n), name.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

class PosixDevicePorts final : public DevicePorts {
 public:
  PosixDevicePorts(std::string sys_root, std::string dev_root)
      : sys_(std::move(sys_root)), dev_(std::move(dev_root)) {}

  Result<std::unique_ptr<ByteLink>> OpenSerial(const std::string& port,
                                               const SerialSettings& settings) override {
    // Checked ahead of the path, so a bad rate is reported even for a port that does not exist.
    const std::optional<speed_t> speed = SpeedOf(settings.baud);
    if (!speed) return Unsupported(port, settings.baud);
    if (!port.starts_with('/')) return Missing(port);
    // The path is a page's: only a terminal is opened, never a file nor
    // another device, whose opening alone may do something.
    struct stat st {};
    if (::stat(port.c_str(), &st) != 0) return OpenError(port, errno);
    if (!S_ISCHR(st.st_mode) || !IsTerminal(st.st_rdev)) return MakeError("no es un puerto serie: " + port);
    // O_NONBLOCK keeps the open from waiting for a carrier signal, O_NOCTTY keeps the port from
    // becoming our controlling terminal, and O_CLOEXEC keeps it out of programs we start.
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return OpenError(port, errno);
    // From here on the link holds the descriptor, which is why the error returns below make no
    // close call of their own.
    auto link = std::make_unique<FdLink>(fd, true, SerialTexts(port));
    struct stat opened {};
    // The name may lead elsewhere by the time it is opened, so the descriptor's device number is
    // compared with the one stat saw.
    if (::fstat(fd, &opened) != 0 || opened.st_rdev != st.st_rdev || ::isatty(fd) != 1)
      return MakeError("no es un puerto serie: " + port);
    // Nobody else opens it while we have it (the agent of another user, a
    // terminal program); what a printer sent before is not an answer to us.
    ::ioctl(fd, TIOCEXCL);
    if (Status s = SetLine(fd, port, *speed, settings); !s.ok()) return s.error();
    ::tcflush(fd, TCIOFLUSH);
    return std::unique_ptr<ByteLink>(std::move(link));
  }

  Result<std::unique_ptr<ByteLink>> OpenUsb(const std::string& id) override {
    const fs::path usbmisc = fs::path(sys_) / "class" / "usbmisc";
    for (const std::string& name : Entries(usbmisc)) {
      if (!StartsWithCounted(name, "lp")) continue;
      const std::optional<UsbFacts> usb = UsbAbove(usbmisc / name / "device");
      // The first match in counted order wins: of two printers that fit the id, lp0 is tried
      // before lp1.
      if (!usb || !UsbIdMatches(id, UsbId(usb->vendor, usb->product, usb->serial))) continue;
      const std::string path = dev_ + "/usb/" + name;
      const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        // The node is not there or its device has gone, so the search goes on to another entry
        // with the same ids. A refusal or any other error ends it.
        if (errno == ENOENT || errno == ENODEV || errno == ENXIO) continue;
        if (errno == EACCES || errno == EPERM || errno == EBUSY)
          return Error{"impresora USB ocupada o sin permiso: " + id, ErrorCause::kDenied};
        return MakeError("impresora USB " + id + ": " + std::strerror(errno));
      }
      return std::unique_ptr<ByteLink>(std::make_unique<FdLink>(
          fd, false,
          FdLink::Texts{
              "impresora USB " + id, "la impresora USB " + id + " se desconectó",
              "la impresora USB " + id + " no acepta datos (apagada, sin papel o con la tapa abierta)"}));
    }
    return Error{"impresora USB no encontrada: " + id, ErrorCause::kNotFound};
  }

  std::vector<FoundDevice> List() override {
    std::vector<FoundDevice> found;
    const fs::path ttys = fs::path(sys_) / "class" / "tty";
    for (const std::string& name : Entries(ttys)) {
      const bool usb_serial = StartsWithCounted(name, "ttyUSB") || StartsWithCounted(name, "ttyACM");
      // The kernel makes ttyS0 to ttyS31 whether or not a UART is there; a
      // type of 0 says none is.
      const bool uart = StartsWithCounted(name, "ttyS") && Attribute(ttys / name / "type") != "0" &&
                        !Attribute(ttys / name / "type").empty();
      if (!usb_serial && !uart) continue;
      const std::string path = dev_ + "/" + name;
      std::error_code ec;
      // sysfs may know a port that has no node under dev_, and that one could not be opened.
      if (!fs::exists(path, ec)) continue;
      std::string what = path;
      // A UART with no USB device above it keeps its bare path as the description.
      if (const std::optional<UsbFacts> usb = UsbAbove(ttys / name / "device")) {
        what = Joined(usb->maker, usb->model) + " (" + path + ")";
      }
      found.push_back({FoundDevice::Kind::kSerial, path, what});
    }
    const fs::path usbmisc = fs::path(sys_) / "class" / "usbmisc";
    for (const std::string& name : Entries(usbmisc)) {
      if (!StartsWithCounted(name, "lp")) continue;
      const std::optional<UsbFacts> usb = UsbAbove(usbmisc / name / "device");
      if (!usb) continue;
      const std::string id = UsbId(usb->vendor, usb->product, usb->serial);
      std::string what = Joined(usb->maker, usb->model);
      if (what.empty()) what = "Impresora USB " + id;
      found.push_back({FoundDevice::Kind::kUsb, id, what});
    }
    return found;
  }

 private:
  // Serial lines, USB serial adapters and pseudo-terminals; not the virtual
  // consoles nor /dev/tty, /dev/console and /dev/ptmx.
  bool IsTerminal(dev_t rdev) const {
    const unsigned major = ::major(rdev), minor = ::minor(rdev);
    if (major >= 136 && major <= 143) return true;  // pseudo-terminal slaves
    // Major 5 holds /dev/tty, /dev/console and /dev/ptmx. Major 4 is shared: minors below 64 are
    // virtual consoles, and ttyS0 starts at 64.
    if (major == 5 || (major == 4 && minor < 64)) return false;
    std::error_code ec;
    // The link is read, not followed, as its last name is enough. For /dev/null (1:3) that name is
    // not "tty", so it is refused.
    const fs::path subsystem = fs::read_symlink(
        fs::path(sys_) / "dev" / "char" / (std::to_string(major) + ":" + std::to_string(minor)) / "subsystem",
        ec);
    return !ec && subsystem.filename() == "tty";
  }

  static FdLink::Texts SerialTexts(const std::string& port) {
    return {"puerto serie " + port, "el puerto serie " + port + " se desconectó",
            "la impresora en " + port + " no acepta datos (apagada, sin papel o con la tapa abierta)"};
  }

  static Error Missing(const std::string& port) {
    return Error{"puerto serie no encontrado: " + port, ErrorCause::kNotFound};
  }

  static Error Unsupported(const std::string& port, std::int64_t baud) {
    return MakeError("velocidad no admitida por " + port + ": " + std::to_string(baud));
  }

  static Error OpenError(const std::string& port, int err) {
    // The causes let a caller tell a port that is absent from one that is held or forbidden; other
    // errors carry just the system's text.
    if (err == ENOENT || err == ENODEV || err == ENXIO || err == ENOTDIR) return Missing(port);
    if (err == EACCES || err == EPERM || err == EBUSY)
      return Error{"puerto serie ocupado o sin permiso: " + port, ErrorCause::kDenied};
    return MakeError("puerto serie " + port + ": " + std::strerror(err));
  }

  // Starts from the port's present settings and changes what matters here, so flags not named
  // below keep their values.
  static Status SetLine(int fd, const std::string& port, speed_t speed, const SerialSettings& settings) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return MakeError("no es un puerto serie: " + port);
    ::cfmakeraw(&t);
    // HUPCL off: a probe's close must not drop the lines under a printer
    // that the job's open raises again a moment later.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    // CLOCAL ignores the modem control lines, so a cable without carrier detect still works; CREAD
    // turns the receiver on, without which no answer arrives.
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    // cfmakeraw leaves IXOFF and IXANY alone. With IXANY, any byte from the printer would restart
    // output that its XOFF had stopped.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (settings.flow == SerialSettings::Flow::kRtsCts) t.c_cflag |= CRTSCTS;
    // The printer's XOFF stops our output. A status byte never reads as XON
    // or XOFF: its lowest bit is always 0.
    if (settings.flow == SerialSettings::Flow::kXonXoff) t.c_iflag |= IXON;
    // A read with nothing to read says EAGAIN, not 0 (which VMIN 0 gives).
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 || ::tcsetattr(fd, TCSANOW, &t) != 0)
      return Unsupported(port, settings.baud);
    termios set{};
    // tcsetattr succeeds when any of the changes took; the speed must have.
    if (::tcgetattr(fd, &set) != 0 || ::cfgetospeed(&set) != speed) return Unsupported(port, settings.baud);
    return Status::Ok();
  }

  // Used for class folders and for the subsystem lookup in IsTerminal. OpenSerial takes its path
  // as given and does not put dev_ before it.
  const std::string sys_;
  const std::string dev_;
};

}  // namespace

std::unique_ptr<DevicePorts> MakePosixDevicePorts(std::string sys_root, std::string dev_root) {
  return std::make_unique<PosixDevicePorts>(std::move(sys_root), std::move(dev_root));
}

}  // namespace corvane::platform
