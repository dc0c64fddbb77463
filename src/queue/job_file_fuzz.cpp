// Fuzzes the job files read at start-up: one file's content, decoded alone
// and loaded into a queue as the only file of its folder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "queue/job.h"
#include "queue/queue.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// A queue folder holding one file.
class OneFile final : public corvane::queue::JobFiles {
 public:
  explicit OneFile(std::string_view content) : content_(content) {}
  void MakeDir(const std::string&) override {}
  std::vector<std::string> List(const std::string&) override { return {"job.json"}; }
  corvane::Result<std::string> Read(const std::string&) override { return content_; }
  corvane::Status Replace(const std::string&, std::string_view) override { return corvane::Status::Ok(); }
  void Remove(const std::string&) override {}

 private:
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
  if (corvane::queue::DecodeJobFile(text, job).ok()) {
    // What the queue writes back must read as the same job.
    const std::string written = corvane::queue::EncodeJobFile(job, job.Progress());
    corvane::queue::Job again;
    Check(corvane::queue::DecodeJobFile(written, again).ok());
    Check(corvane::queue::EncodeJobFile(again, again.Progress()) == written);
  }

  static const corvane::config::Config cfg;
  static NoPrinters printers;
  OneFile files(text);
  corvane::queue::QueueOptions options;
  options.files = &files;
  corvane::queue::Queue queue("queue", cfg, printers, options);
  queue.Load();
  const corvane::Json list = queue.List();
  Check(list.size() <= 1);
  for (const corvane::Json& s : list) Check(s["state"] == "queued");
  return 0;
}
