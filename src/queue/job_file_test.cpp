/*
 * Checks the stored form of a print job in both directions: the exact text written, what is read
 * back from regular, lenient and broken text, and the rule that data is handed back only if it
 * matches an earlier check. Encoding a job gives its text and a DataCheck; decoding that text
 * gives the job's fields and a check again, and the bytes themselves come from a second call that
 * takes the check. The table tests take their rows along this path. The tests share only constants
 * and helpers that build new values, so their order does not matter.
 */
#include "queue/job_file.h"

#include <gtest/gtest.h>

#include "util/base64.h"

namespace corvane::queue {
namespace {

const Time kCreated = Time::FromUnixNanos(1'718'000'000'123'456'789);
// Two bytes leave one padding sign in Base64: 1B 40 becomes G0A=, the text that the expected files
// and many of the decode rows below contain.
const std::string kReset("\x1b\x40", 2);

// Sets only what a new job needs. The target, the progress fields and Size keep their defaults,
// which the exact text expected in the first test relies on.
void FillFresh(Job& job) {
  job.ID = "0123456789ab";
  job.Name = "Corvane ticket";
  job.Created = kCreated;
}

// The file a job of data would have, and its data's check.
std::string FileOf(const std::string& data, DataCheck& check) {
  Job job;
  FillFresh(job);
  return EncodeJobFile(job, data, job.Progress(), check);
}

TEST(JobFile, FreshJobForDefaultPrinter) {
  Job job;
  FillFresh(job);
  std::string want = R"({"id":"0123456789ab","target":{"name":"","host":"","port":0},)"
                     R"("name":"Corvane ticket","data":"G0A=","attempts":0,"created":")";
  want += kCreated.Rfc3339();
  // The job was given no next try, and a zero Time is written out as year 1, not left out or
  // written as null.
  want += R"(","next_try":"0001-01-01T00:00:00Z","last_error":"","state":"queued"})";
  DataCheck check;
  // Compared as text, because parsing both sides would hide a change in member order or spacing.
  EXPECT_EQ(EncodeJobFile(job, kReset, job.Progress(), check), want);
  EXPECT_EQ(check.size, 2u);
}

TEST(JobFile, WritesTheProgressGiven) {
  Job job;
  FillFresh(job);
  JobProgress p{3, kCreated.Add(std::chrono::seconds(15)), "sin papel"};
  DataCheck check;
  Result<Json> v = ParseJson(EncodeJobFile(job, kReset, p, check));
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.value()["attempts"], 3);
  EXPECT_EQ(v.value()["last_error"], "sin papel");
  EXPECT_EQ(v.value()["next_try"], p.NextTry.Rfc3339());
  EXPECT_EQ(job.Attempts, 0);  // the job itself is not read for these
}

TEST(JobFile, RoundTrip) {
  Job job;
  FillFresh(job);
  job.Target = target::NetworkPrinter{"fe80::1", 515};
  job.Name = "Pedido 42 ñ";
  // The length is explicit because the first byte is NUL, where a plain literal would end: four
  // bytes, a space and "bytes" make 10.
  const std::string data("\x00\xff\x1b\x40 bytes", 10);
  // The odd last nanosecond would be lost if the written time were rounded.
  JobProgress p{7, Time::FromUnixNanos(1'718'000'100'000'000'001), "no responde en la red"};
  DataCheck written;
  const std::string text = EncodeJobFile(job, data, p, written);

  Job back;
  DataCheck read;
  ASSERT_TRUE(DecodeJobFile(text, back, read).ok());
  EXPECT_EQ(back.ID, job.ID);
  EXPECT_EQ(back.Target, job.Target);
  EXPECT_EQ(back.Name, job.Name);
  // Size was not set on job; the decoder works it out from the Base64 text, so it is compared with
  // the data.
  EXPECT_EQ(back.Size, data.size());
  EXPECT_EQ(back.Attempts, 7);
  EXPECT_EQ(back.Created, job.Created);
  EXPECT_EQ(back.NextTry, p.NextTry);
  EXPECT_EQ(back.LastError, p.LastError);
  EXPECT_EQ(back.State, JobState::kQueued);
  EXPECT_EQ(read, written);
  Result<std::string> bytes = DecodeJobData(text, read);
  ASSERT_TRUE(bytes.ok()) << bytes.error().message;
  EXPECT_EQ(bytes.value(), data);
}

// Rows with ok false are checked for the failure alone, so their other columns stay empty.
TEST(JobFile, DecodeCases) {
  struct Case {
    const char* text;
    bool ok;
    const char* id;
    const char* printer_name;
    const char* data;  // what the data decodes to, when ok
  } cases[] = {
      {R"({"id":"a1","target":"Caja","state":"printing"})", true, "a1", "Caja", ""},
      {R"({"ID":"a1","TARGET":{"NAME":"Caja"},"Extra":1})", true, "a1", "Caja", ""},
      {R"({"id":"a1","target":null,"data":null,"created":null})", true, "a1", "", ""},
      {R"({"id":"a1","data":""})", true, "a1", "", ""},
      {R"({})", true, "", "", ""},
      {" { } ", true, "", "", ""},
      {"null", true, "", "", ""},
      {R"({"id":"a1","data":"G0A="})", true, "a1", "", "\x1b\x40"},
      {" {\n \"id\" : \"a1\" ,\n \"data\" : \"G0A=\" \n}\n", true, "a1", "", "\x1b\x40"},
      // Escapes in the data are read as JSON reads them, line breaks skipped.
      {R"({"id":"a1","data":"G0\u0041\r\n="})", true, "a1", "", "\x1b\x40"},
      {R"({"id":"a1","data":"G0A\/"})", true, "a1", "", "\x1b\x40\x3f"},
      // The last spelling of data is the one read.
      {R"({"id":"a1","data":"QQ==","Data":"Qg=="})", true, "a1", "", "B"},
      {R"({"id":"a1","Data":7,"data":"Qg=="})", true, "a1", "", "B"},
      {R"({"id":"a1","data":"G0A"})", false, "", "", ""},  // Base64 without padding
      {R"({"id":"a1","data":"G0A*"})", false, "", "", ""},
      {R"({"id":"a1","data":7})", false, "", "", ""},
      {R"({"id":"a1","data":["G0A="]})", false, "", "", ""},
      {"{\"id\":\"a1\",\"data\":\"G0\nA=\"}", false, "", "", ""},  // a raw line break is not JSON
      {"{\"id\":\"a1\",\"data\":\"G0\tA=\"}", false, "", "", ""},
      {R"({"id":"a1","data":"G0A=)", false, "", "", ""},
      {R"({"id":"a1","attempts":"3"})", false, "", "", ""},
      {R"({"id":"a1","attempts":1.5})", false, "", "", ""},
      {R"({"id":"a1","created":"ayer"})", false, "", "", ""},
      {R"({"id":"a1","next_try":0})", false, "", "", ""},
      {R"({"id":"a1","target":5})", false, "", "", ""},
      {R"({"id":"a1","target":{"port":"9100"}})", false, "", "", ""},
      {R"({"id":7})", false, "", "", ""},
      {R"(["a1"])", false, "", "", ""},
      {R"({"id":"a1")", false, "", "", ""},
      {R"({"id":"a1",})", false, "", "", ""},
      {R"({"id":"a1"} {})", false, "", "", ""},
      {R"({"id":"a1" "name":"x"})", false, "", "", ""},
      {R"({"id":"a1","name":})", false, "", "", ""},
      {R"({id:"a1"})", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Job job;
    DataCheck check;
    Status st = DecodeJobFile(c.text, job, check);
    EXPECT_EQ(st.ok(), c.ok) << st.message();
    if (st.ok()) {
      EXPECT_EQ(job.ID, c.id);
      // Good rows must name a spooler printer, as a bare string or an object; a row with a network
      // target would fail here.
      EXPECT_EQ(job.Target, target::PrintTarget(target::SpoolerPrinter{c.printer_name}));
      // The expected data is a C string, so a row whose bytes include NUL would be measured short.
      EXPECT_EQ(job.Size, std::string(c.data).size());
      Result<std::string> bytes = DecodeJobData(c.text, check);
      // value() below needs a result, so a failure here ends the whole test, while the EXPECT
      // lines let later rows run.
      ASSERT_TRUE(bytes.ok()) << bytes.error().message;
      EXPECT_EQ(bytes.value(), c.data);
    }
  }
}

TEST(JobFile, DecodeKeepsStoredTimes) {
  Job job;
  DataCheck check;
  ASSERT_TRUE(DecodeJobFile(R"({"id":"a1","created":"2024-06-10T08:30:00.5+02:00",)"
                            R"("next_try":"0001-01-01T00:00:00Z"})",
                            job, check)
                  .ok());
  // 08:30:00.5 at +02:00 is 06:30:00.5 UTC, so the offset is applied and the half second kept.
  EXPECT_EQ(job.Created, Time::FromUnixNanos(1'718'001'000'500'000'000));
  EXPECT_TRUE(job.NextTry.IsZero());
}

// Bytes read back are those stored, or an error: never other bytes.
TEST(JobFile, DataReadBackMustBeTheDataStored) {
  DataCheck check;
  const std::string text = FileOf("AAAA", check);  // data "QUFBQQ=="
  std::string changed = text;
  // Both texts decode to 4 bytes, so size cannot tell them apart; the hash of the Base64 text
  // does.
  changed.replace(changed.find("QUFBQQ=="), 8, "QkJCQg==");  // "BBBB": well formed, same size
  std::string shorter = text;
  // QUFB is "AAA", 3 bytes. The hash is compared before anything is decoded, so this row already
  // fails there, as does the malformed one.
  shorter.replace(shorter.find("QUFBQQ=="), 8, "QUFB");
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"other bytes of the same size", changed},
      {"fewer bytes", shorter},
      {"cut short", text.substr(0, text.size() / 2)},
      {"not Base64", std::string(text).replace(text.find("QUFBQQ=="), 8, "QUFBQQ=*")},
      {"no data", R"({"id":"0123456789ab"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(DecodeJobData(c.text, check).ok());
  }
  // The untouched text passes with the same check, which shows that the rows above fail because of
  // their changes.
  Result<std::string> good = DecodeJobData(text, check);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), "AAAA");
}

TEST(ProgressFile, CompactMembersInOrder) {
  const JobProgress p{3, kCreated, "sin papel"};
  EXPECT_EQ(EncodeProgressFile(p),
            R"({"attempts":3,"next_try":")" + kCreated.Rfc3339() + R"(","last_error":"sin papel"})");
  JobProgress back;
  ASSERT_TRUE(DecodeProgressFile(EncodeProgressFile(p), back).ok());
  EXPECT_EQ(back, p);
}

TEST(ProgressFile, DecodeCases) {
  // No field has its default value, so a member that is wrongly reset shows up in the comparison.
  const JobProgress before{2, kCreated, "antes"};
  struct Case {
    const char* text;
    bool ok;
    JobProgress want;
  } cases[] = {
      {R"({"attempts":5})", true, {5, kCreated, "antes"}},
      {R"({"ATTEMPTS":5,"Last_Error":"x","next_try":null})", true, {5, kCreated, "x"}},
      {R"({"next_try":"0001-01-01T00:00:00Z"})", true, {2, Time(), "antes"}},
      {"{}", true, before},
      {R"({"attempts":"5"})", false, before},
      {R"({"attempts":5,"next_try":"ayer"})", false, before},
      {R"({"attempts":5)", false, before},
      {"[]", false, before},
      {"", false, before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JobProgress p = before;
    EXPECT_EQ(DecodeProgressFile(c.text, p).ok(), c.ok);
    // Also compared after a failure: with attempts 5 and next_try "ayer", the 5 was already read,
    // yet attempts must still be 2.
    EXPECT_EQ(p, c.want);
  }
}

}  // namespace
}  // namespace corvane::queue
