/*
 * Pins down the job file format and the job summary without a queue or a disk. The file tests
 * encode a job filled by FillFresh, or decode literal JSON, and compare exact text or fields. The
 * summary tests check the members, their order and how the printer key is derived from the target.
 */
#include "queue/job.h"

#include <gtest/gtest.h>

namespace corvane::queue {
namespace {

// The nonzero nanosecond digits make any rounding of a stored time show up in the comparisons.
const Time kCreated = Time::FromUnixNanos(1'718'000'000'123'456'789);

// Leaves target, attempts, next try and state at their defaults, so the job is unsent and aimed at
// the default printer.
void FillFresh(Job& job) {
  job.ID = "0123456789ab";
  job.Name = "Corvane ticket";
  job.Data = std::string("\x1b\x40", 2);
  job.Created = kCreated;
}

// Comparing the whole text fixes member order and compactness as well as values. The bytes 1B 40
// become "G0A=", and the zero next try is written as year 1.
TEST(JobFile, FreshJobForDefaultPrinter) {
  Job job;
  FillFresh(job);
  std::string want = R"({"id":"0123456789ab","target":{"name":"","host":"","port":0},)"
                     R"("name":"Corvane ticket","data":"G0A=","attempts":0,"created":")";
  want += kCreated.Rfc3339();
  want += R"(","next_try":"0001-01-01T00:00:00Z","last_error":"","state":"queued"})";
  EXPECT_EQ(EncodeJobFile(job, job.Progress()), want);
}

TEST(JobFile, WritesTheProgressGiven) {
  Job job;
  FillFresh(job);
  JobProgress p{3, kCreated.Add(std::chrono::seconds(15)), "sin papel"};
  Result<Json> v = ParseJson(EncodeJobFile(job, p));
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.value()["attempts"], 3);
  EXPECT_EQ(v.value()["last_error"], "sin papel");
  EXPECT_EQ(v.value()["next_try"], p.NextTry.Rfc3339());
  EXPECT_EQ(job.Attempts, 0);  // the job itself is not read for these
}

TEST(JobFile, RoundTrip) {
  Job job;
  FillFresh(job);
  job.Target = target::PrintTarget{"", "fe80::1", 515};
  job.Name = "Pedido 42 ñ";
  // The length is explicit because the leading NUL would otherwise end the string at once: four
  // escaped bytes plus " bytes" make 10.
  job.Data = std::string("\x00\xff\x1b\x40 bytes", 10);
  JobProgress p{7, Time::FromUnixNanos(1'718'000'100'000'000'001), "no responde en la red"};

  Job back;
  ASSERT_TRUE(DecodeJobFile(EncodeJobFile(job, p), back).ok());
  EXPECT_EQ(back.ID, job.ID);
  EXPECT_EQ(back.Target.Host, "fe80::1");
  EXPECT_EQ(back.Target.Port, 515);
  EXPECT_EQ(back.Name, job.Name);
  EXPECT_EQ(back.Data, job.Data);
  EXPECT_EQ(back.Attempts, 7);
  EXPECT_EQ(back.Created, job.Created);
  EXPECT_EQ(back.NextTry, p.NextTry);
  EXPECT_EQ(back.LastError, p.LastError);
  EXPECT_EQ(back.State, JobState::kQueued);
}

// A target may be a plain string, taken as its name; member names match in any case, unknown ones
// are ignored and null counts as absent. A wrong type fails the whole file. A missing id still
// decodes, as an empty one, so callers must check it themselves.
TEST(JobFile, DecodeCases) {
  struct Case {
    const char* text;
    bool ok;
    const char* id;
    const char* printer_name;
  } cases[] = {
      {R"({"id":"a1","target":"Caja","state":"printing"})", true, "a1", "Caja"},
      {R"({"ID":"a1","TARGET":{"NAME":"Caja"},"Extra":1})", true, "a1", "Caja"},
      {R"({"id":"a1","target":null,"data":null,"created":null})", true, "a1", ""},
      {R"({"id":"a1","data":""})", true, "a1", ""},
      {R"({})", true, "", ""},
      {"null", true, "", ""},
      {R"({"id":"a1","data":"G0A"})", false, "", ""},  // Base64 without padding
      {R"({"id":"a1","data":7})", false, "", ""},
      {R"({"id":"a1","attempts":"3"})", false, "", ""},
      {R"({"id":"a1","attempts":1.5})", false, "", ""},
      {R"({"id":"a1","created":"ayer"})", false, "", ""},
      {R"({"id":"a1","next_try":0})", false, "", ""},
      {R"({"id":"a1","target":5})", false, "", ""},
      {R"({"id":"a1","target":{"port":"9100"}})", false, "", ""},
      {R"({"id":7})", false, "", ""},
      {R"(["a1"])", false, "", ""},
      {R"({"id":"a1")", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Job job;
    Status st = DecodeJobFile(c.text, job);
    EXPECT_EQ(st.ok(), c.ok) << st.message();
    // The expected id and name count only for texts that decode; failing rows leave them empty.
    if (st.ok()) {
      EXPECT_EQ(job.ID, c.id);
      EXPECT_EQ(job.Target.Name, c.printer_name);
    }
  }
}

TEST(JobFile, DecodeKeepsStoredTimes) {
  Job job;
  ASSERT_TRUE(DecodeJobFile(R"({"id":"a1","created":"2024-06-10T08:30:00.5+02:00",)"
                            R"("next_try":"0001-01-01T00:00:00Z"})",
                            job)
                  .ok());
  // 08:30:00.5 at +02:00 is 06:30:00.5 UTC, so the offset must be applied and the half second
  // kept.
  EXPECT_EQ(job.Created, Time::FromUnixNanos(1'718'001'000'500'000'000));
  EXPECT_TRUE(job.NextTry.IsZero());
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
  job.Target = target::PrintTarget{"Ticket Caja", "", 0};
  EXPECT_EQ(job.Summary()["printer"], "win:ticket caja");
  // A host wins over the name, and port 0 turns into 9100 in the key; a name alone is lower-cased.
  job.Target = target::PrintTarget{"ignored", "192.168.1.50", 0};
  EXPECT_EQ(job.Summary()["printer"], "net:192.168.1.50:9100");
}

}  // namespace
}  // namespace corvane::queue
