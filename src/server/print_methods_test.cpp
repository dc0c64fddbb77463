/*
 * Runs print, openDrawer and ticket against a fake submitter that records the target, name and
 * bytes of each job, so that what a printer would receive can be compared byte for byte. Failing
 * params must also leave no job behind. The last tests call the methods through the table, as a
 * request does, and check that each name queues its own kind of job and that a refusal by the
 * queue comes back unchanged.
 */
#include "server/print_methods.h"

#include <gtest/gtest.h>

#include "escpos/raw_data.h"
#include "testing/fake_platform.h"
#include "testing/fake_submitter.h"
#include "testing/hex_bytes.h"
#include "testing/system_env.h"
#include "testing/test_connection.h"

namespace corvane::server {
namespace {

TEST(PrintMethodTest, PiecesCopiesTargetAndName) {
  testing::FakeSubmitter q;
  Result<Json> r = PrintMethod(R"({"printer":{"host":"10.1.1.9","port":9101},"job":"caja 2","copies":2,
      "data":[{"format":"hex","data":"1b 40"},{"format":"base64","data":"G0A="},{"type":"raw","data":"Año€"}]})",
                               q);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r.value(), (Json{{"id", "1"}, {"state", "printed"}}));
  // Two copies are one job with its data doubled, not two jobs.
  ASSERT_EQ(q.jobs.size(), 1u);
  EXPECT_EQ(q.jobs[0].target, target::PrintTarget(target::NetworkPrinter{"10.1.1.9", 9101}));
  EXPECT_EQ(q.jobs[0].name, "caja 2");
  // The hex and base64 pieces each give 1B 40, and the raw text gives one byte per character: 41,
  // A4, 6F, D5. That is 8 bytes, repeated once for the second copy.
  EXPECT_EQ(testing::ToHex(q.jobs[0].data), "1B 40 1B 40 41 A4 6F D5 1B 40 1B 40 41 A4 6F D5");
}

TEST(PrintMethodTest, OneJobEvenWithoutData) {
  testing::FakeSubmitter q;
  ASSERT_TRUE(PrintMethod(R"({"printer":"Caja"})", q).ok());
  // Five copies of nothing are still nothing, but the job is queued all the same.
  ASSERT_TRUE(PrintMethod(R"({"data":[],"copies":5})", q).ok());
  ASSERT_EQ(q.jobs.size(), 2u);
  // A printer given as a plain string is a spooler printer of that name.
  EXPECT_EQ(q.jobs[0].target, target::PrintTarget(target::SpoolerPrinter{"Caja"}));
  EXPECT_EQ(q.jobs[0].data, "");
  EXPECT_EQ(q.jobs[0].name, "");
  EXPECT_EQ(q.jobs[1].data, "");
}

TEST(PrintMethodTest, ErrorsQueueNothing) {
  // The prefix tells which step failed: "json: " for text or types that do not decode, data[i] for
  // a bad piece, counted from 0. In the fifth case the first piece is good, so the error must name
  // data[1] and the good bytes must not be queued. The base64 case lacks only the padding of the
  // G0A= accepted above.
  struct Case {
    const char* params;
    const char* error_prefix;
  } cases[] = {
      {"", "json: "},
      {"{", "json: "},
      {"[1]", "json: "},
      {R"({"copies":"2"})", "json: "},
      {R"({"data":[{"format":"hex","data":"1b 40"},{"format":"hex","data":"abc"}]})",
       "data[1]: hex no válido"},
      {R"({"data":[{"format":"base64","data":"G0A"}]})", "data[0]: base64 no válido"},
      {R"({"data":[{"data":"x"}],"copies":1001})", "copies: 1001 supera el máximo"},
  };
  for (const Case& c : cases) {
    testing::FakeSubmitter q;
    Result<Json> r = PrintMethod(c.params, q);
    ASSERT_FALSE(r.ok()) << c.params;
    EXPECT_EQ(r.error().message.rfind(c.error_prefix, 0), 0u) << r.error().message;
    EXPECT_TRUE(q.jobs.empty()) << c.params;
  }
}

TEST(OpenDrawerMethodTest, AlwaysQueuesThePulse) {
  // A printer that cannot be read leaves the default target, and so does a serial that is a
  // number, which does not count as naming a wired printer. The PRINTER case shows that member
  // names match in any case, that a port left out reads as 0, and that copies and job are ignored.
  struct Case {
    const char* params;
    target::PrintTarget target;
  } cases[] = {
      {"", {}},
      {"[1,2]", {}},
      {"\"Caja\"", {}},
      {"{\"printer\":", {}},
      {R"({"printer":"Caja 1"})", target::SpoolerPrinter{"Caja 1"}},
      {R"({"PRINTER":{"host":"192.168.1.50"},"copies":3,"job":"x"})",
       target::NetworkPrinter{"192.168.1.50", 0}},
      {R"({"printer":5})", {}},
      {R"({"printer":{"serial":5}})", {}},
  };
  config::Config cfg;
  for (const Case& c : cases) {
    testing::FakeSubmitter q;
    Result<Json> summary = OpenDrawerMethod(c.params, cfg, q);
    ASSERT_TRUE(summary.ok()) << c.params;
    EXPECT_EQ(summary.value()["id"], "1");
    ASSERT_EQ(q.jobs.size(), 1u) << c.params;
    EXPECT_EQ(q.jobs[0].name, "drawer");
    EXPECT_EQ(q.jobs[0].target, c.target) << c.params;
    // In ESC/POS, 1B 40 resets the printer, 1B 74 13 selects a character table and 1B 70 00 19 FA
    // pulses the drawer: 2 + 3 + 5 = 10 bytes.
    EXPECT_EQ(testing::ToHex(q.jobs[0].data), "1B 40 1B 74 13 1B 70 00 19 FA");
  }
}

TEST(OpenDrawerMethodTest, AWiredPrinterThatCannotBeReachedOpensNoOtherDrawer) {
  config::Config cfg;
  // All three name a wired printer, but with a baud, flow or id that cannot be used. USB in
  // capitals still counts as naming one.
  for (const char* params :
       {R"({"printer":{"serial":"COM3","baud":12345}})", R"({"printer":{"serial":"COM3","flow":"dtr"}})",
        R"({"printer":{"USB":"epson"}})"}) {
    testing::FakeSubmitter q;
    Result<Json> summary = OpenDrawerMethod(params, cfg, q);
    ASSERT_FALSE(summary.ok()) << params;
    // The error alone would not be enough: a job sent to the default target would open another
    // till's drawer.
    EXPECT_TRUE(q.jobs.empty()) << params;
  }
}

TEST(TicketMethodTest, BuildsRepeatsAndQueues) {
  HeavyWork work;
  config::Config cfg;
  cfg.WidthDots = 384;
  testing::FakeSubmitter q;
  Result<Json> r = TicketMethod(R"({"printer":"Barra","job":"mesa 4","copies":2,"cut":true,
      "lines":[{"t":"line"},{"t":"nada"}]})",
                                cfg, q, testing::NoPictures(), testing::SystemEnv(), work);
  ASSERT_TRUE(r.ok()) << r.error().message;
  ASSERT_EQ(q.jobs.size(), 1u);
  EXPECT_EQ(q.jobs[0].target, target::PrintTarget(target::SpoolerPrinter{"Barra"}));
  EXPECT_EQ(q.jobs[0].name, "mesa 4");
  // The configured 384 dots give 32 characters; the whole ticket is repeated.
  const std::string one = testing::Hex("1B 40 1B 74 13 1B 61 00") + std::string(32, '-') + "\n" +
                          testing::Hex("1B 64 03 1D 56 42 03");
  // The unknown line type "nada" adds no bytes. One copy is 8 bytes of setup, 32 dashes with a
  // newline, and 7 bytes of feed and cut: 8 + 33 + 7 = 48, so the job has 96.
  EXPECT_EQ(testing::ToHex(q.jobs[0].data), testing::ToHex(one + one));

  // Images that cannot be decoded are left out, not errors.
  testing::FakeSubmitter q2;
  ASSERT_TRUE(TicketMethod(R"({"lines":[{"t":"image","data":"iVBORw0KGgo="}]})", cfg, q2,
                           testing::NoPictures(), testing::SystemEnv(), work)
                  .ok());
  // Only the reset and the character table remain; the feed and cut are missing because this
  // ticket does not ask for a cut.
  EXPECT_EQ(testing::ToHex(q2.jobs[0].data), "1B 40 1B 74 13");
}

TEST(TicketMethodTest, ErrorsOnlyForUnreadableParamsOrBounds) {
  HeavyWork work;
  // These fail on text that does not parse, on a wrong type such as the string "4" for n, or on a
  // width or number of copies out of bounds.
  const char* bad[] = {"",
                       "nope",
                       "[]",
                       R"({"lines":"x"})",
                       R"({"lines":[{"n":"4"}]})",
                       R"({"width":2000})",
                       R"({"widthDots":9000})",
                       R"({"copies":5000})"};
  config::Config cfg;
  for (const char* params : bad) {
    testing::FakeSubmitter q;
    EXPECT_FALSE(TicketMethod(params, cfg, q, testing::NoPictures(), testing::SystemEnv(), work).ok())
        << params;
    EXPECT_TRUE(q.jobs.empty()) << params;
  }
  testing::FakeSubmitter q;
  // Odd values inside a ticket are no errors: an unknown line type, an n of -9 or 9999 and a size
  // of 99 are all accepted.
  EXPECT_TRUE(TicketMethod(R"({"lines":[{"t":"Text"},{"t":"qr","n":-9},{"t":"feed","n":9999}],"size":99})",
                           cfg, q, testing::NoPictures(), testing::SystemEnv(), work)
                  .ok());
  // Unlike the empty text and the array above, null counts as params with nothing set, so a ticket
  // without lines is queued as the second job.
  EXPECT_TRUE(TicketMethod("null", cfg, q, testing::NoPictures(), testing::SystemEnv(), work).ok());
  EXPECT_EQ(q.jobs.size(), 2u);
}

TEST(AddPrintMethodsTest, EachNameQueuesItsKindOfJob) {
  HeavyWork work;
  MethodTable table;
  config::Config cfg;
  testing::FakeSubmitter q;
  AddPrintMethods(table, cfg, q, testing::NoPictures(), testing::SystemEnv(), work);
  struct Case {
    const char* name;
    const char* params;
    std::string want_job;
    std::string want_data;
  } cases[] = {
      {"print", R"({"job":"raw","data":[{"format":"hex","data":"1b 40"}]})", "raw", testing::Hex("1B 40")},
      {"openDrawer", R"({"printer":"Caja"})", "drawer", escpos::DrawerJob(cfg.WidthDots)},
      {"ticket", R"({"job":"t","lines":[{"t":"text","text":"A"}]})", "t", ""},
  };
  testing::TestConnection conn;
  for (const Case& c : cases) {
    const MethodFn* fn = table.Find(c.name);
    ASSERT_NE(fn, nullptr) << c.name;
    ASSERT_TRUE((*fn)(conn, c.params).ok()) << c.name;
    ASSERT_FALSE(q.jobs.empty()) << c.name;
    EXPECT_EQ(q.jobs.back().name, c.want_job) << c.name;
    // The ticket case leaves want_data empty, which skips this comparison. Its first bytes are
    // checked after the loop, where back() is still the ticket's job because that case runs last.
    if (!c.want_data.empty()) {
      EXPECT_EQ(testing::ToHex(q.jobs.back().data), testing::ToHex(c.want_data)) << c.name;
    }
  }
  // A ticket starts from a printer reset, as no raw job has to.
  EXPECT_EQ(q.jobs.back().data.substr(0, 2), testing::Hex("1B 40"));
  // Names match exactly.
  EXPECT_EQ(table.Find("opendrawer"), nullptr);
}

// A job the queue cannot take (it is full, or its file cannot be written) is
// the request's error, word for word.
TEST(AddPrintMethodsTest, TheQueuesRefusalIsTheError) {
  HeavyWork work;
  MethodTable table;
  config::Config cfg;
  testing::FakeSubmitter q;
  // From here on the fake answers each Submit with this error.
  q.refusal = MakeError("no se pudo guardar el trabajo: disco lleno");
  AddPrintMethods(table, cfg, q, testing::NoPictures(), testing::SystemEnv(), work);
  const struct {
    const char* name;
    const char* params;
  } cases[] = {
      {"print", R"({"data":[{"data":"A"}],"copies":2})"},
      {"openDrawer", R"({"printer":"Caja"})"},
      {"ticket", R"({"lines":[{"t":"text","text":"A"}]})"},
  };
  testing::TestConnection conn;
  for (const auto& c : cases) {
    const MethodFn* fn = table.Find(c.name);
    ASSERT_NE(fn, nullptr) << c.name;
    Result<Json> r = (*fn)(conn, c.params);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().message, "no se pudo guardar el trabajo: disco lleno") << c.name;
  }
  // The fake records a job even when it refuses it, so three calls leave three jobs: each reached
  // the queue once, the print with two copies included.
  EXPECT_EQ(q.jobs.size(), 3u);
}

}  // namespace
}  // namespace corvane::server
