// What the command line asks the program to do.
#pragma once

#include <string>
#include <vector>

namespace corvane::app {

enum class Command {
  kServe,    // no option, or one the agent does not know: the agent runs
  kGenKey,   // --genkey [folder]: a key pair, then the end
  kHelp,     // -h, --help: the usage, then the end
  kVersion,  // -v, --version: the version, then the end
};

// The command the first argument names, exactly as written (letter case
// counts); the arguments after it are the command's own.
Command CommandOf(const std::vector<std::string>& args);

// The usage: the options, and the data folder the agent keeps its files in.
std::string UsageText(const std::string& data_dir);

// "Corvane 2.0.0".
std::string VersionText();

}  // namespace corvane::app
