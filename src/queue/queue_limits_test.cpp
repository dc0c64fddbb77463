// The bounds on the live jobs: their number and their bytes.
#include <gtest/gtest.h>

#include "queue/limits.h"
#include "queue/queue.h"
#include "testing/queue_fixture.h"

namespace corvane::queue {
namespace {

using testing::kCaja;
using testing::WaitUntil;

constexpr std::size_t kMiB = 1 << 20;
// Each refusal expected in this file ends with this text, so the tables and checks spell out only
// the part that differs.
const char kWait[] = "; espere a que se impriman o cancele alguno";

// Calls RoomFor with plain numbers, without a queue. Both bounds are inclusive: 999 jobs of 1000
// leave room for one more and 1000 do not; 224 MiB held plus 32 MiB new is exactly 256 MiB and
// passes, while one byte more is refused. That byte also changes the text: 224 MiB + 1 is no whole
// number of MiB and shows as 224,0, where an exact 240 has no decimal.
TEST(RoomFor, EachBoundAndItsText) {
  const struct {
    std::size_t max_jobs, max_bytes, jobs, bytes, size;
    std::string error;  // empty: room
  } cases[] = {
      {1000, 256 * kMiB, 999, 0, 10, ""},
      {1000, 256 * kMiB, 1000, 0, 10, std::string("la cola está llena: 1000 trabajos pendientes") + kWait},
      {1, 256 * kMiB, 1, 0, 10, std::string("la cola está llena: 1 trabajo pendiente") + kWait},
      {1000, 256 * kMiB, 10, 224 * kMiB, 32 * kMiB, ""},  // exactly full
      {1000, 256 * kMiB, 10, 224 * kMiB + 1, 32 * kMiB,
       std::string(
           "la cola está llena: los trabajos pendientes ocupan 224,0 MiB de 256 MiB y este ocupa 32 MiB") +
           kWait},
      {1000, 256 * kMiB, 8, 240 * kMiB, 32 * kMiB,
       std::string(
           "la cola está llena: los trabajos pendientes ocupan 240 MiB de 256 MiB y este ocupa 32 MiB") +
           kWait},
      // A job larger than the whole bound, even in an empty queue.
      {1000, 10, 0, 0, 11,
       std::string(
           "la cola está llena: los trabajos pendientes ocupan 0 bytes de 10 bytes y este ocupa 11 bytes") +
           kWait},
      // The count is told first.
      {2, 10, 2, 10, 5, std::string("la cola está llena: 2 trabajos pendientes") + kWait},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // The bounds come first, then what is held, then the new job's size. The five values share one
    // type, so a swapped pair would still compile.
    const Status st = RoomFor(c.max_jobs, c.max_bytes, c.jobs, c.bytes, c.size);
    EXPECT_EQ(st.ok(), c.error.empty());
    EXPECT_EQ(st.message(), c.error);
  }
}

// Sizes use a decimal comma and are cut, not rounded: one byte short of 32 MiB gives 31,9 MiB. A
// whole number drops its decimal.
TEST(SizeText, ForPeople) {
  const struct {
    std::size_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},  {1023, "1023 bytes"},         {1024, "1 KiB"},         {1536, "1,5 KiB"},
      {kMiB, "1 MiB"}, {kMiB + kMiB / 2, "1,5 MiB"}, {256 * kMiB, "256 MiB"}, {32 * kMiB - 1, "31,9 MiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

class QueueLimitsTest : public testing::QueueFixture {};

TEST_F(QueueLimitsTest, TheCountBoundRefusesUntilAJobEnds) {
  options.max_jobs = 2;
  Driven();
  printers.SetStatus("win:caja", "offline");
  const std::string a = Accepted(kCaja, "", "A")["id"];
  Accepted(kCaja, "", "B");
  Result<Json> refused = queue->Submit(kCaja, "", "C");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, std::string("la cola está llena: 2 trabajos pendientes") + kWait);
  EXPECT_EQ(queue->Pending(), 2u);
  EXPECT_EQ(Stored().size(), 2u);
  EXPECT_EQ(queue->List().size(), 2u);  // nothing of the refused job is kept

  // Cancelling A takes the count from 2 to 1, so the C refused above now gets in.
  EXPECT_TRUE(queue->Cancel(a));
  Accepted(kCaja, "", "C");
  EXPECT_EQ(queue->Pending(), 2u);
}

TEST_F(QueueLimitsTest, TheByteBoundRefusesUntilAJobEnds) {
  options.max_bytes = 10;
  Driven();
  const std::string a = Accepted(kCaja, "", "AAAAAA")["id"];
  // 6 bytes held and 5 new make 11, over the bound of 10; the 4 bytes tried next make exactly 10.
  Result<Json> refused = queue->Submit(kCaja, "", "BBBBB");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(
      refused.error().message,
      std::string(
          "la cola está llena: los trabajos pendientes ocupan 6 bytes de 10 bytes y este ocupa 5 bytes") +
          kWait);
  Accepted(kCaja, "", "CCCC");  // fits exactly

  // A printed job makes room too.
  queue->Schedule();
  ASSERT_TRUE(WaitUntil([&] { return StateOf(a) == "printed"; }));
  // With A's 6 bytes gone at most the 4 of CCCC are pending, and 4 + 6 is 10, so this fits whether
  // or not CCCC has printed yet.
  Accepted(kCaja, "", "DDDDDD");
}

// Stored jobs come back even beyond the bounds, and count against them.
TEST_F(QueueLimitsTest, StoredJobsCountAfterARestart) {
  struct Case {
    std::vector<std::string> stored;
    std::size_t max_jobs, max_bytes;
    const char* error;
  } cases[] = {
      {{"A", "B"}, 1, 256u << 20, "la cola está llena: 2 trabajos pendientes"},
      {{"AAAAAA"},
       1000,
       10,
       "la cola está llena: los trabajos pendientes ocupan 6 bytes de 10 bytes y este ocupa 5 bytes"},
  };
  for (const Case& c : cases) {
    // Back to the default bounds, or the last case's small ones would apply while this case stores
    // its jobs.
    options = queue::QueueOptions();
    Driven();
    printers.SetStatus("win:caja", "offline");
    for (const std::string& data : c.stored) Accepted(kCaja, "", data);
    queue.reset();
    // Set only after the jobs are stored: with max_jobs at 1, Accepted could not have stored B.
    options.max_jobs = c.max_jobs;
    options.max_bytes = c.max_bytes;
    Driven();
    queue->Load();
    EXPECT_EQ(queue->Pending(), c.stored.size());
    Result<Json> refused = queue->Submit(kCaja, "", "BBBBB");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, std::string(c.error) + kWait);
    // The next case starts from an empty folder.
    for (const Json& job : queue->List()) queue->Cancel(job["id"]);
    queue.reset();
  }
}

}  // namespace
}  // namespace corvane::queue
