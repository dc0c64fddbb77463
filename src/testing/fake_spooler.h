// A spooler for unit tests: scripted answers, recorded documents.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/spooler.h"

namespace corvane::testing {

class FakeSpooler final : public platform::Spooler {
 public:
  struct Document {
    std::string printer, doc_name, data;
  };

  // The answers; set them before use.
  Result<std::vector<std::string>> printers = std::vector<std::string>{};
  Result<std::string> default_printer = MakeError("no hay impresora predeterminada");
  Status print_status;                                   // what PrintRaw answers
  std::map<std::string, platform::SpoolerState> states;  // by name; absent: not found

  Result<std::vector<std::string>> ListPrinters() override;
  Result<std::string> DefaultPrinter() override;
  Status PrintRaw(const std::string& printer, const std::string& doc_name, const std::string& data) override;
  platform::SpoolerState ReadState(const std::string& printer) override;

  // Every PrintRaw call, in order.
  std::vector<Document> documents() const;
  // The printers ReadState was asked about, in order.
  std::vector<std::string> probed() const;
  // How many times DefaultPrinter was called.
  int default_lookups() const;

 private:
  mutable std::mutex mu_;
  std::vector<Document> documents_;
  std::vector<std::string> probed_;
  int default_lookups_ = 0;
};

}  // namespace corvane::testing
