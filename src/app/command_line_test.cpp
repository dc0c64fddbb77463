/*
 * Checks that only an exact first argument selects a command, and that the usage text lists the
 * options and ends with the data folder.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace corvane::app {
namespace {

TEST(CommandOfTest, TheFirstArgumentExactly) {
  using Args = std::vector<std::string>;
  const struct {
    Args args;
    Command want;
  } cases[] = {
      {{}, Command::kServe},
      {{"--genkey"}, Command::kGenKey},
      {{"--genkey", "claves"}, Command::kGenKey},
      {{"-h"}, Command::kHelp},
      {{"--help"}, Command::kHelp},
      {{"-v"}, Command::kVersion},
      {{"--version", "x"}, Command::kVersion},
      // Anything else starts the agent, as it always has.
      {{"--GENKEY"}, Command::kServe},
      {{"--HELP"}, Command::kServe},
      {{"-V"}, Command::kServe},
      {{"other", "--help"}, Command::kServe},
      {{"--verbose"}, Command::kServe},
      {{""}, Command::kServe},
  };
  for (const auto& c : cases) {
    // Brackets make an empty argument visible in a failure: {""} shows as [], no arguments as
    // nothing.
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(CommandOf(c.args), c.want) << shown;
  }
}

TEST(UsageTextTest, NamesEveryOptionAndTheDataFolder) {
  const std::string usage = UsageText("/home/caja/.local/share/Corvane");
  for (const char* option : {"--genkey [carpeta]", "-h, --help", "-v, --version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // rfind from position 0 can only match at the start.
  EXPECT_EQ(usage.rfind("Uso: corvane [opción]\n", 0), 0u);
  // ends_with also fails on a newline added after the folder.
  EXPECT_TRUE(usage.ends_with("\nCarpeta de datos: /home/caja/.local/share/Corvane")) << usage;
}

}  // namespace
}  // namespace corvane::app
