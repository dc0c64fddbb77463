// Fuzzes the job files read at start-up: one file's content, decoded alone
// and loaded into a queue as the only file of its folder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/native_env.h"
#include "queue/job_file.h"
#include "queue/queue.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// A queue folder holding one file; random bytes come from the system.
class OneFile final : public corvane::platform::EnvWrapper {
 public:
  explicit OneFile(std::string_view content) : EnvWrapper(system_), content_(content) {}
  void MakeFolders(const std::string&) override {}
  std::vector<std::string> ListFolder(const std::string&) override { return {"job.json"}; }
  corvane::Result<std::string> ReadFile(const std::string&) override { return content_; }
  corvane::Status ReplaceFile(const std::string&, std::string_view, int) override {
    return corvane::Status::Ok();
  }
  corvane::Status RemoveFile(const std::string&) override { return corvane::Status::Ok(); }

 private:
  static inline corvane::platform::NativeEnv system_;
  std::string content_;
};

class NoPrinters final : public corvane::printer::Printers {
 public:
  corvane::printer::PrinterStatus Probe(const corvane::target::PrintTarget&) override { return {}; }
  corvane::Status Send(const corvane::target::PrintTarget&, const std::string&, const std::string&) override {
    return corvane::Status::Ok();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  corvane::queue::Job job;
  corvane::queue::DataCheck check;
  if (corvane::queue::DecodeJobFile(text, job, check).ok()) {
    // The data checked is the data read back, and what the queue writes back
    // must read as the same job.
    corvane::Result<std::string> bytes = corvane::queue::DecodeJobData(text, check);
    Check(bytes.ok() && bytes.value().size() == job.Size);
    corvane::queue::DataCheck written;
    const std::string again_text = corvane::queue::EncodeJobFile(job, bytes.value(), job.Progress(), written);
    corvane::queue::Job again;
    corvane::queue::DataCheck read;
    Check(corvane::queue::DecodeJobFile(again_text, again, read).ok());
    Check(read == written);
    Check(corvane::queue::EncodeJobFile(again, bytes.value(), again.Progress(), written) == again_text);
  }

  static const corvane::config::Config cfg;
  static NoPrinters printers;
  OneFile files(text);
  corvane::queue::Queue queue(files, "queue", cfg, printers);
  queue.Load();
  const corvane::Json list = queue.List();
  Check(list.size() <= 1);
  for (const corvane::Json& s : list) Check(s["state"] == "queued");
  return 0;
}
