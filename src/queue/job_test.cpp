#include "queue/job.h"

#include <gtest/gtest.h>

namespace corvane::queue {
namespace {

// The nonzero nanosecond digits make any rounding of a stored time show up in the comparisons.
const Time kCreated = Time::FromUnixNanos(1'718'000'000'123'456'789);

void FillFresh(Job& job) {
  job.ID = "0123456789ab";
  job.Name = "Corvane ticket";
  job.Created = kCreated;
}

TEST(JobSummary, FreshJob) {
  Job job;
  FillFresh(job);
  const Json s = job.Summary();
  std::vector<std::string> keys;
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  // Iteration must follow insertion order; sorted keys would put "attempts" first.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "state", "attempts", "error", "printer", "name", "created"}));
  EXPECT_EQ(s["state"], "queued");
  EXPECT_EQ(s["attempts"], 0);
  EXPECT_EQ(s["error"], "");
  EXPECT_EQ(s["printer"], "win:");
  EXPECT_EQ(s["created"], kCreated.Rfc3339());
}

TEST(JobSummary, PrinterIsTheTargetKey) {
  Job job;
  FillFresh(job);
  job.Target = target::SpoolerPrinter{"Ticket Caja"};
  EXPECT_EQ(job.Summary()["printer"], "win:ticket caja");
  job.Target = target::NetworkPrinter{"192.168.1.50", 0, "ignored"};
  EXPECT_EQ(job.Summary()["printer"], "net:192.168.1.50:9100");
}

}  // namespace
}  // namespace corvane::queue
