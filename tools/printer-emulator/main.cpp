// corvane-printer-emulator: a network receipt printer on a TCP port, for
// tests and for developers without a printer. See README.md beside this file.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "printer-emulator/printer_emulator.h"
#include "printer-emulator/receipt_preview.h"

namespace {

using corvane::emulator::EmulatorOptions;

// What the command line decides: the emulator's own settings, plus the preview settings that main
// uses to build the drawing side.
struct Options {
  EmulatorOptions emulator;
  std::string preview;  // folder of drawn receipts; empty: none
  int width = 576;      // paper width in dots
};

constexpr const char* kUsage =
    "usage: corvane-printer-emulator [--bind ADDR] [--port N] [--status N=HEX]...\n"
    "         [--answers FILE] [--record FILE] [--queries FILE]\n"
    "         [--mode normal|refuse|silent|stall] [--stall-after BYTES]\n"
    "         [--preview DIR] [--width DOTS]\n";

// Exit status 2 means a bad command line; failures to open the preview or the port return 1 from
// main.
[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "corvane-printer-emulator: " << message << "\n" << kUsage;
  std::exit(2);
}

// Accepts whole, non-negative decimal numbers. When stol throws, on empty text or overflow, v
// stays -1 and is refused; "12x" is refused because only 2 of its 3 characters were used.
long Number(const std::string& text, const char* what) {
  std::size_t used = 0;
  long v = -1;
  try {
    v = std::stol(text, &used);
  } catch (const std::exception&) {
  }
  if (used != text.size() || v < 0) Fail(std::string(what) + " no válido: " + text);
  return v;
}

Options ParseArgs(int argc, char** argv) {
  Options options;
  EmulatorOptions& o = options.emulator;
  o.remember = false;  // a long-running emulator keeps nothing in memory
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    // Every option past this point takes a value, so a missing one is caught here once, before the
    // option's name is even looked at.
    if (i + 1 >= argc) Fail("falta el valor de " + std::string(arg));
    const std::string value = argv[++i];
    if (arg == "--bind") {
      o.bind = value;
    } else if (arg == "--port") {
      o.port = static_cast<int>(Number(value, "puerto"));
      if (o.port > 65535) Fail("puerto no válido: " + value);
    } else if (arg == "--status") {
      auto parsed = corvane::emulator::ParseAnswers(value);
      if (!parsed.ok()) Fail(parsed.error().message);
      // merge keeps entries already present, so when --status is repeated for the same number the
      // first answer stands.
      o.answers.merge(parsed.value());
    } else if (arg == "--answers") {
      o.answers_file = value;
    } else if (arg == "--record") {
      o.record_file = value;
    } else if (arg == "--queries") {
      o.queries_file = value;
    } else if (arg == "--mode") {
      if (value == "normal") {
        o.mode = EmulatorOptions::Mode::kNormal;
      } else if (value == "refuse") {
        o.mode = EmulatorOptions::Mode::kRefuse;
      } else if (value == "silent") {
        o.mode = EmulatorOptions::Mode::kSilent;
      } else if (value == "stall") {
        o.mode = EmulatorOptions::Mode::kStall;
      } else {
        Fail("modo desconocido: " + value);
      }
    } else if (arg == "--stall-after") {
      o.stall_after = static_cast<std::size_t>(Number(value, "número de bytes"));
    } else if (arg == "--preview") {
      options.preview = value;
    } else if (arg == "--width") {
      options.width = static_cast<int>(Number(value, "ancho"));
      // The bounds are checked after the conversion to int, on the value that is passed on to the
      // preview.
      if (options.width < 8 || options.width > 4096) Fail("ancho no válido (8 a 4096 puntos): " + value);
    } else {
      Fail("opción desconocida: " + std::string(arg));
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseArgs(argc, argv);
  // Made before the emulator and gone after it, so no job is handed to it
  // once it is gone.
  std::unique_ptr<corvane::emulator::ReceiptPreview> preview;
  // Opened before the port, so a bad folder ends the program before any client can connect.
  if (!options.preview.empty()) {
    auto opened = corvane::emulator::OpenReceiptPreview(options.preview, options.width);
    if (!opened.ok()) {
      std::cerr << "corvane-printer-emulator: " << opened.error().message << "\n";
      return 1;
    }
    preview = std::move(opened).value();
    // Has to be set before options.emulator is moved into the emulator below. The lambda holds a
    // plain pointer and preview keeps the ownership; the call arrives on the emulator's thread,
    // not this one.
    options.emulator.on_job = [p = preview.get()](std::string job) { p->Add(std::move(job)); };
  }
  corvane::emulator::PrinterEmulator emulator(std::move(options.emulator));
  corvane::Result<int> port = emulator.Start();
  if (!port.ok()) {
    std::cerr << "corvane-printer-emulator: " << port.error().message << "\n";
    return 1;
  }
  // The bound port comes first, alone on its line, for whoever started us.
  std::printf("%d\n", port.value());
  // Stdout is fully buffered when it goes to a pipe, so without the flush a parent process waiting
  // for the port would wait until exit.
  std::fflush(stdout);

  boost::asio::io_context io(1);
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  // The handler does nothing: the wait is this context's only work, so run() blocks until the
  // first signal and then returns.
  signals.async_wait([](const boost::system::error_code&, int) {});
  io.run();
  // Stop joins the emulator's thread, so no further job can reach the preview after it. Flushing
  // first could miss a job handed over in between.
  emulator.Stop();
  if (preview) preview->Flush();
  return 0;
}
