/*
 * Lists printers, names the default one, sends raw bytes as a print job and reads a printer's
 * state, all through the Windows spooler. No state is kept between calls: PrintRaw and ReadState
 * open the printer anew and close it on return. The queries first ask how much room the answer
 * takes, then fill a buffer of that size. Failures come back as errors, except in ReadState, which
 * puts them in the state it returns.
 */
#include "platform/win32/spooler.h"

// These need <windows.h> before them.
// clang-format off
#include "platform/win32/windows_api.h"
#include <winspool.h>
// clang-format on

#include <vector>

#include "platform/win32/text.h"
#include "util/quote.h"

namespace corvane::platform {
namespace {

// An open printer, closed when it goes.
class Printer {
 public:
  Printer() = default;
  ~Printer() {
    if (h_ != nullptr) ::ClosePrinter(h_);
  }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  // Call it once per object: a second call would overwrite h_ without closing the first handle.
  bool Open(const std::wstring& name) {
    return ::OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &h_, nullptr);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

// Ends what a RAW document started, in reverse order, whatever the outcome.
struct DocumentScope {
  HANDLE printer;
  // Each flag is set only once its start call has succeeded. If the page cannot start, the
  // document alone is ended.
  bool doc = false;
  bool page = false;
  ~DocumentScope() {
    if (page) ::EndPagePrinter(printer);
    if (doc) ::EndDocPrinter(printer);
  }
};

class WindowsSpooler final : public Spooler {
 public:
  Result<std::vector<std::string>> ListPrinters() override {
    constexpr DWORD kFlags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD count = 0;
    ::EnumPrintersW(kFlags, nullptr, 4, nullptr, 0, &needed, &count);
    // No room needed is taken as no printers, which is an empty list and not an error.
    if (needed == 0) return std::vector<std::string>();
    // The buffer holds the records and also the strings they point to, so it must live until the
    // names are copied.
    std::vector<BYTE> buf(needed);
    if (!::EnumPrintersW(kFlags, nullptr, 4, buf.data(), needed, &needed, &count)) {
      return LastWindowsError("EnumPrinters");
    }
    std::vector<std::string> names;
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buf.data());
    for (DWORD i = 0; i < count; ++i) names.push_back(Narrow(info[i].pPrinterName));
    return names;
  }

  Result<std::string> DefaultPrinter() override {
    DWORD length = 0;
    ::GetDefaultPrinterW(nullptr, &length);
    if (length == 0) return MakeError("no hay impresora predeterminada");
    std::wstring buf(length, L'\0');
    if (!::GetDefaultPrinterW(buf.data(), &length)) return LastWindowsError("GetDefaultPrinter");
    // The length counts the terminator, which is therefore inside buf; stopping at it keeps it out
    // of the name.
    return Narrow(buf.c_str());
  }

  Status PrintRaw(const std::string& printer, const std::string& doc_name, const std::string& data) override {
    Result<std::wstring> name = Widen(printer);
    if (!name.ok()) return name.error();
    Result<std::wstring> doc = Widen(doc_name);
    if (!doc.ok()) return doc.error();
    Printer p;
    if (!p.Open(name.value())) return LastWindowsError("no se puede abrir la impresora " + Quote(printer));
    // Declared after p and so destroyed before it: the page and document end while the printer is
    // still open.
    DocumentScope scope{p.get()};
    wchar_t raw[] = L"RAW";
    DOC_INFO_1W info{doc.value().data(), nullptr, raw};
    // The call returns the job's number, and 0 when it fails.
    scope.doc = ::StartDocPrinterW(p.get(), 1, reinterpret_cast<BYTE*>(&info)) != 0;
    if (!scope.doc) return LastWindowsError("StartDocPrinter");
    scope.page = ::StartPagePrinter(p.get());
    if (!scope.page) return LastWindowsError("StartPagePrinter");
    // The document and page have started by now, so empty data still goes through as a job without
    // bytes.
    if (data.empty()) return Status::Ok();
    // One call takes at most 4 GiB; jobs are far smaller than that.
    const DWORD length = static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WritePrinter(p.get(), const_cast<char*>(data.data()), length, &written)) {
      return LastWindowsError("WritePrinter");
    }
    // A call that succeeds may still have taken fewer bytes, so a short write is reported as an
    // error with both counts.
    if (written != length) {
      return MakeError("escritos " + std::to_string(written) + " de " + std::to_string(length) + " bytes");
    }
    return Status::Ok();
  }

  SpoolerState ReadState(const std::string& printer) override {
    SpoolerState st;
    Result<std::wstring> name = Widen(printer);
    if (!name.ok()) {
      st.found = false;
      st.error = name.error().message;
      return st;
    }
    Printer p;
    if (!p.Open(name.value())) {
      st.found = false;
      st.error = LastWindowsError("impresora no encontrada").message;
      return st;
    }
    DWORD needed = 0;
    ::GetPrinterW(p.get(), 2, nullptr, 0, &needed);
    // The printer did open, so it is not marked as missing here or when the second call fails.
    if (needed == 0) return st;
    std::vector<BYTE> buf(needed);
    if (!::GetPrinterW(p.get(), 2, buf.data(), needed, &needed)) {
      st.error = LastWindowsError("GetPrinter").message;
      return st;
    }
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
    st.status = info->Status;
    st.attributes = info->Attributes;
    return st;
  }
};

}  // namespace

std::unique_ptr<Spooler> MakeWindowsSpooler() { return std::make_unique<WindowsSpooler>(); }

}  // namespace corvane::platform
