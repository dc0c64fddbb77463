// The emulator's preview folder: every job it receives drawn as one PNG per
// receipt, and an index page that lists them newest first and reloads itself.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "util/result.h"

namespace corvane::emulator {

class ReceiptPreview {
 public:
  virtual ~ReceiptPreview() = default;
  // Hands over one whole job; drawing happens later on a thread of its own,
  // so the caller is never held up by it.
  virtual void Add(std::string job) = 0;
  // Returns once every job handed over so far is drawn and listed.
  virtual void Flush() = 0;
};

// A preview writing into folder (created if missing) for paper of
// paper_dots; an error when this build cannot draw or the folder is unusable.
Result<std::unique_ptr<ReceiptPreview>> OpenReceiptPreview(const std::string& folder, int paper_dots);

}  // namespace corvane::emulator
