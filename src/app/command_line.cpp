/*
 * Turns the arguments into a command and builds the usage and version texts, leaving the printing
 * to the caller.
 */
#include "app/command_line.h"

#include "util/version.h"

namespace corvane::app {

// args leaves out the program name, so args[0] is the first option. An unknown one still serves:
// {"--verbose"} gives kServe.
Command CommandOf(const std::vector<std::string>& args) {
  if (args.empty()) return Command::kServe;
  const std::string& first = args[0];
  if (first == "--genkey") return Command::kGenKey;
  if (first == "-h" || first == "--help") return Command::kHelp;
  if (first == "-v" || first == "--version") return Command::kVersion;
  return Command::kServe;
}

// The text ends with data_dir and no newline.
std::string UsageText(const std::string& data_dir) {
  return "Uso: corvane [opción]\n"
         "\n"
         "Sin opciones, inicia el agente de impresión.\n"
         "\n"
         "  --genkey [carpeta]  genera un par de claves para autorizar conexiones firmadas\n"
         "                      (en la carpeta actual si no se indica otra)\n"
         "  -h, --help          muestra esta ayuda\n"
         "  -v, --version       muestra la versión\n"
         "\n"
         "Carpeta de datos: " +
         data_dir;
}

std::string VersionText() { return std::string(kAppName) + " " + kAppVersion; }

}  // namespace corvane::app
