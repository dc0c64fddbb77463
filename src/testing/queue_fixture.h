// A queue under test: fake printers and clock, job files on a real folder
// through GatedEnv, job events recorded, the log in the test folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log.h"
#include "queue/queue.h"
#include "testing/fake_clock.h"
#include "testing/fake_platform.h"
#include "testing/fake_printers.h"
#include "testing/gated_env.h"
#include "testing/wait_until.h"

namespace corvane::testing {

inline const target::PrintTarget kCaja = target::SpoolerPrinter{"Caja"};          // win:caja
inline const target::PrintTarget kBarra = target::NetworkPrinter{"10.0.0.9", 0};  // net:10.0.0.9:9100
inline const target::PrintTarget kDefault{};                                      // win:

class QueueFixture : public ::testing::Test {
 protected:
  QueueFixture() { log.OpenFile(files, dir.path() + "/agent.log"); }

  void TearDown() override {
    printers.ReleaseAll();
    files.Open();
    queue.reset();
  }

  // A queue that is not started: each scheduling pass is the test's Schedule.
  queue::Queue& Driven(std::chrono::milliseconds submit_wait = std::chrono::milliseconds(0)) {
    return Make(submit_wait, false);
  }
  // A started queue whose ticker never fires within a test, so every pass
  // comes from a wake-up.
  queue::Queue& Running(std::chrono::milliseconds submit_wait) { return Make(submit_wait, true); }

  // A queue over files with options (clock, log and the waits given here set).
  queue::Queue& Make(std::chrono::milliseconds submit_wait, bool start,
                     std::chrono::milliseconds tick = std::chrono::hours(1)) {
    queue::QueueOptions o = options;
    o.clock = &clock;
    o.log = &log;
    o.tick = tick;
    o.submit_wait = submit_wait;
    o.first_write_after = first_write_after;
    queue = std::make_unique<queue::Queue>(files, QueueDir(), cfg, printers, o);
    queue->SetEmit([this](const Json& e) {
      std::lock_guard<std::mutex> lock(events_mu);
      events.push_back(e);
    });
    if (start) queue->Start();
    return *queue;
  }

  // The summary of a job the queue took.
  Json Accepted(const target::PrintTarget& target, const std::string& name, std::string data) {
    Result<Json> r = queue->Submit(target, name, std::move(data));
    EXPECT_TRUE(r.ok()) << r.error().message;
    return r.ok() ? r.value() : Json();
  }

  std::string QueueDir() const { return dir.path() + "/queue"; }
  // Paths below dir of a job's files.
  std::string FileOf(const std::string& id) const { return "queue/" + id + ".json"; }
  std::string ProgressOf(const std::string& id) const { return "queue/" + id + ".progress"; }
  // The names in the queue folder.
  std::vector<std::string> Stored() const { return SystemEnv().ListFolder(QueueDir()); }

  // The summary of id as List shows it; null when absent.
  Json Find(const std::string& id) {
    for (const Json& s : queue->List()) {
      if (s["id"] == id) return s;
    }
    return nullptr;
  }
  std::string StateOf(const std::string& id) {
    Json s = Find(id);
    return s.is_null() ? "" : s["state"].get<std::string>();
  }
  std::vector<Json> Events() {
    std::lock_guard<std::mutex> lock(events_mu);
    return events;
  }
  bool WaitEvents(std::size_t n) {
    return WaitUntil([&] { return Events().size() >= n; });
  }
  std::vector<std::string> SentData(const std::string& key) {
    std::vector<std::string> out;
    for (const auto& s : printers.sent()) {
      if (s.key == key) out.push_back(s.data);
    }
    return out;
  }
  // The log's lines, each without its time stamp.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    const std::string text = dir.Read("agent.log");
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      // "2026/01/05 09:30:00 text"
      lines.push_back(line.size() > 20 ? line.substr(20) : line);
      start = end + 1;
    }
    return lines;
  }

  TempDir dir;
  std::chrono::milliseconds first_write_after = queue::QueueOptions().first_write_after;
  queue::QueueOptions options;  // the bounds tests set
  config::Config cfg;
  FakeClock clock;
  FakePrinters printers;
  GatedEnv files;
  platform::Logger log;
  std::mutex events_mu;
  std::vector<Json> events;
  std::unique_ptr<queue::Queue> queue;
};

}  // namespace corvane::testing
