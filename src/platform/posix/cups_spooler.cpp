#include "platform/posix/cups_spooler.h"

#include <cups/cups.h>

#include <cstdlib>

#include "platform/posix/cups_state.h"
#include "util/quote.h"

namespace corvane::platform {
namespace {

// libcups keeps the last error of the calling thread.
std::string LastError() { return cupsLastErrorString() != nullptr ? cupsLastErrorString() : ""; }

bool LastCallFailed() { return cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE; }

// Owns what cupsGetNamedDest returns.
struct NamedDest {
  explicit NamedDest(const char* name) : dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name, nullptr)) {}
  ~NamedDest() {
    if (dest != nullptr) cupsFreeDests(1, dest);
  }
  NamedDest(const NamedDest&) = delete;
  NamedDest& operator=(const NamedDest&) = delete;
  const char* Option(const char* name) const { return cupsGetOption(name, dest->num_options, dest->options); }
  cups_dest_t* dest;
};

class CupsSpooler final : public Spooler {
 public:
  Result<std::vector<std::string>> ListPrinters() override {
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
      // Instances are the user's option sets for a queue, not printers.
      if (dests[i].instance == nullptr) names.emplace_back(dests[i].name);
    }
    cupsFreeDests(n, dests);
    // A server without queues answers "not found", and a machine where no
    // scheduler runs has no printers of the system's: both are an empty list.
    if (n == 0 && LastCallFailed() && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND &&
        cupsLastError() != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
      return MakeError("CUPS: " + LastError());
    }
    return names;
  }

  Result<std::string> DefaultPrinter() override {
    NamedDest d(nullptr);
    if (d.dest == nullptr) {
      if (!LastCallFailed() || cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND ||
          cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
        return MakeError("no hay impresora predeterminada");
      }
      return MakeError("CUPS: " + LastError());
    }
    return std::string(d.dest->name);
  }

  Status PrintRaw(const std::string& printer, const std::string& doc_name, const std::string& data) override {
    std::string queue;
    {
      NamedDest d(printer.c_str());
      if (d.dest == nullptr)
        return MakeError("no se puede abrir la impresora " + Quote(printer) + ": " + LastError());
      queue = d.dest->name;
    }
    // CUPS refuses a document without bytes and aborts a job without
    // documents; the printer would receive nothing either way, so an empty
    // job ends at the check that the printer exists.
    if (data.empty()) return Status::Ok();
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), doc_name.c_str(), 0, nullptr);
    if (job == 0) return MakeError("StartDocPrinter: " + LastError());
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, doc_name.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
      return Abandon(queue, job, "StartPagePrinter: " + LastError());
    }
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.data(), data.size()) != HTTP_STATUS_CONTINUE) {
      const std::string error = LastError();
      (void)cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str());  // ends the request
      return Abandon(queue, job, "WritePrinter: " + error);
    }
    // The server takes the document only here; a refusal is a failed write,
    // not a success.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
      return Abandon(queue, job, "WritePrinter: " + LastError());
    }
    return Status::Ok();
  }

  SpoolerState ReadState(const std::string& printer) override {
    NamedDest d(printer.c_str());
    if (d.dest == nullptr) {
      SpoolerState st;
      st.found = false;
      st.error = "impresora no encontrada: " + LastError();
      return st;
    }
    const char* state = d.Option("printer-state");
    const char* reasons = d.Option("printer-state-reasons");
    return StateFromIpp(state != nullptr ? std::atoi(state) : 0, reasons != nullptr ? reasons : "");
  }

 private:
  // Cancels a job that will not get its document, so it does not wait in the
  // queue, and returns the error that stopped it.
  static Error Abandon(const std::string& queue, int job, std::string error) {
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
    return MakeError(std::move(error));
  }
};

}  // namespace

std::unique_ptr<Spooler> MakeCupsSpooler() { return std::make_unique<CupsSpooler>(); }

}  // namespace corvane::platform
