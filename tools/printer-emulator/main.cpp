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

// ParseArgs fills this in one pass. main then moves emulator into the PrinterEmulator and keeps
// the other fields to choose between Start and StartSerial and to open the preview.
struct Options {
  EmulatorOptions emulator;
  bool serial = false;  // a pseudo-terminal instead of a TCP port
  std::string preview;  // folder of drawn receipts; empty: none
  int width = 576;      // paper width in dots
};

// Goes to standard error after each mistake that Fail reports, and to standard output ahead of
// kHelp when help is asked for.
constexpr const char* kUsage =
    "uso: corvane-printer-emulator [--bind DIRECCIÓN] [--port N] [--status N=HEX]...\n"
    "         [--answers ARCHIVO] [--record ARCHIVO] [--queries ARCHIVO]\n"
    "         [--mode normal|refuse|silent|stall] [--stall-after BYTES]\n"
    "         [--preview CARPETA] [--width PUNTOS]\n"
    "         [--serial [--baud N] [--hold-file ARCHIVO]]\n";

// One line an option; README.md beside this file says more.
constexpr const char* kHelp =
    "Una impresora de tickets de red para probar Corvane sin impresora: escucha en un\n"
    "puerto TCP (o, con --serial, en un puerto serie), contesta a las consultas de\n"
    "estado ESC/POS, guarda lo que recibe y puede dibujarlo. La primera línea de la\n"
    "salida estándar es el puerto en que escucha; sigue hasta SIGINT o SIGTERM (Ctrl-C).\n"
    "\n"
    "  --bind DIRECCIÓN     dirección en que escucha (127.0.0.1 si no se indica; ::1 para IPv6)\n"
    "  --port N             puerto en que escucha (0 si no se indica: uno libre cualquiera)\n"
    "  --status N=HEX       contesta a la consulta de estado DLE EOT N con esos bytes (1=16); repetible\n"
    "  --answers ARCHIVO    lee las respuestas N=HEX de ARCHIVO en cada consulta, en lugar de --status\n"
    "  --record ARCHIVO     añade a ARCHIVO cada byte recibido que no sea una consulta de estado\n"
    "  --queries ARCHIVO    añade a ARCHIVO una línea N por cada consulta de estado recibida\n"
    "  --mode MODO          normal (si no se indica), o refuse, silent o stall: una impresora que falla\n"
    "  --stall-after BYTES  con --mode stall: cuántos bytes lee de cada conexión antes de dejar de leer\n"
    "  --preview CARPETA    dibuja cada trabajo en CARPETA: un PNG por ticket y un index.html para verlos\n"
    "  --width PUNTOS       ancho imprimible del papel en --preview (576 si no se indica: 80 mm; 8 a 4096)\n"
    "  --serial             en un puerto serie: un pseudoterminal, cuya ruta es la primera línea\n"
    "  --baud N             con --serial: no lee más deprisa que una línea de N baudios\n"
    "  --hold-file ARCHIVO  con --serial: envía XOFF si ARCHIVO dice xoff, y XON si deja de decirlo\n"
    "  -h, --help           muestra esta ayuda y termina\n"
    "\n"
    "MODO: refuse cierra cada conexión en cuanto llega, silent la acepta y nunca lee\n"
    "ni contesta, stall deja de leer una conexión tras --stall-after bytes.\n";

// Exit status 2 marks a wrong command line, while main returns 1 when the preview or the port
// cannot be opened. Both callers, ParseArgs and main, reach it before the emulator exists, so
// std::exit cuts off no serving thread.
[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "corvane-printer-emulator: " << message << "\n"
            << kUsage << "corvane-printer-emulator --help explica cada opción.\n";
  std::exit(2);
}

// Reads a whole decimal number of zero or more, or ends the program through Fail; what names the
// value in the message.
long Number(const std::string& text, const char* what) {
  std::size_t used = 0;
  // The start values make a throw from stol fail the test below. Empty text needs the -1, because
  // there used and text.size() are both 0.
  long v = -1;
  try {
    v = std::stol(text, &used);
  } catch (const std::exception&) {
  }
  // stol stops at the first character it cannot use: "12x" gives v = 12 but used = 2 against a
  // size of 3, so it is refused. "-5" is read whole and refused for its sign.
  if (used != text.size() || v < 0) Fail(std::string(what) + " no válido: " + text);
  return v;
}

// Arguments are taken from left to right and the first mistake ends the program, so the caller
// gets only options that passed every test here.
Options ParseArgs(int argc, char** argv) {
  Options options;
  EmulatorOptions& o = options.emulator;
  o.remember = false;  // a long-running emulator keeps nothing in memory
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Acts as soon as it is reached: arguments after it are not looked at, but a mistake before it
    // has already ended the program.
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage << "\n" << kHelp;
      std::exit(0);
    }
    // Takes no value, so it has to be handled before the step below that uses up the next
    // argument.
    if (arg == "--serial") {
      options.serial = true;
      continue;
    }
    // Every option from here on takes a value. The next argument is used as that value even if it
    // begins with dashes.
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
      // merge leaves keys that are already there, so the first --status for an n wins: after 1=16,
      // a later 1=12 changes nothing. Each value is parsed by ParseAnswers, the same reader as for
      // the answers file.
      o.answers.merge(parsed.value());
    } else if (arg == "--answers") {
      // Once this is set, AnswerFor looks only in the file and the --status answers go unused.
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
      // Only stall mode looks at this. Left at 0, that mode accepts connections and reads nothing
      // from them.
      o.stall_after = static_cast<std::size_t>(Number(value, "número de bytes"));
    } else if (arg == "--baud") {
      o.baud = Number(value, "velocidad");
      // 0 means no speed limit in EmulatorOptions, and main takes any other value as the sign that
      // --baud was given.
      if (o.baud == 0) Fail("velocidad no válida: " + value);
    } else if (arg == "--hold-file") {
      o.hold_file = value;
    } else if (arg == "--preview") {
      options.preview = value;
    } else if (arg == "--width") {
      options.width = static_cast<int>(Number(value, "ancho"));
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
  // Opened before any port, so a folder that cannot be used ends the program before a client could
  // connect.
  if (!options.preview.empty()) {
    auto opened = corvane::emulator::OpenReceiptPreview(options.preview, options.width);
    if (!opened.ok()) {
      std::cerr << "corvane-printer-emulator: " << opened.error().message << "\n";
      return 1;
    }
    preview = std::move(opened).value();
    // Runs on the emulator's serving thread. Setting on_job is also what makes each TCP session
    // gather its bytes in memory, so it stays unset without a preview.
    options.emulator.on_job = [p = preview.get()](std::string job) { p->Add(std::move(job)); };
  }
  // Tested only after all arguments are read, since --serial may come after --baud or --hold-file.
  if (!options.serial && (options.emulator.baud != 0 || !options.emulator.hold_file.empty()))
    Fail("--baud y --hold-file van con --serial");
  // Only options.emulator is moved from; options.serial is still read below.
  corvane::emulator::PrinterEmulator emulator(std::move(options.emulator));
  // Both ways of starting end in one Result holding text, a path or a port number, so a single
  // test handles failure. The lambda names its return type because its two returns differ, an
  // error and a string.
  corvane::Result<std::string> where =
      options.serial ? emulator.StartSerial() : [&]() -> corvane::Result<std::string> {
    corvane::Result<int> port = emulator.Start();
    if (!port.ok()) return port.error();
    return std::to_string(port.value());
  }();
  if (!where.ok()) {
    std::cerr << "corvane-printer-emulator: " << where.error().message << "\n";
    return 1;
  }
  // The bound port or the serial port's path comes first, alone on its line,
  // for whoever started us.
  std::printf("%s\n", where.value().c_str());
  // Standard output to a pipe is normally buffered in full, so without the flush a waiting parent
  // process would not see the line until exit.
  std::fflush(stdout);

  // This context serves only the signals; the emulator runs its own on another thread. The handler
  // can be empty: once it has run no work is left, and run() returns.
  boost::asio::io_context io(1);
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([](const boost::system::error_code&, int) {});
  io.run();
  // Stop joins the serving thread, so no job can be added behind the Flush that follows. Swapping
  // the two would lose that guarantee.
  emulator.Stop();
  if (preview) preview->Flush();
  return 0;
}
