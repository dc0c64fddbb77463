/*
 * Answers spooler calls from values the test sets and records what was asked. The mutex guards the
 * records, not the lists of printers and states, which must be set before other threads call in.
 */
#include "testing/fake_spooler.h"

namespace corvane::testing {

Result<std::vector<std::string>> FakeSpooler::ListPrinters() { return printers; }

Result<std::string> FakeSpooler::DefaultPrinter() {
  std::lock_guard<std::mutex> lock(mu_);
  ++default_lookups_;
  return default_printer;
}

Status FakeSpooler::PrintRaw(const std::string& printer, const std::string& doc_name,
                             const std::string& data) {
  std::lock_guard<std::mutex> lock(mu_);
  // Recorded even when print_status is an error, so documents() counts attempts, not successes.
  documents_.push_back({printer, doc_name, data});
  return print_status;
}

platform::SpoolerState FakeSpooler::ReadState(const std::string& printer) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    probed_.push_back(printer);
  }
  // An unlisted printer is reported through found and error in the state, not as a failed call.
  auto it = states.find(printer);
  if (it != states.end()) return it->second;
  platform::SpoolerState st;
  st.found = false;
  st.error = "impresora no encontrada: no existe";
  return st;
}

std::vector<FakeSpooler::Document> FakeSpooler::documents() const {
  std::lock_guard<std::mutex> lock(mu_);
  return documents_;
}

std::vector<std::string> FakeSpooler::probed() const {
  std::lock_guard<std::mutex> lock(mu_);
  return probed_;
}

int FakeSpooler::default_lookups() const {
  std::lock_guard<std::mutex> lock(mu_);
  return default_lookups_;
}

}  // namespace corvane::testing
