#include "server/queue_methods.h"

#include <gtest/gtest.h>

#include "testing/fake_clock.h"
#include "testing/fake_platform.h"
#include "testing/fake_printers.h"
#include "testing/system_env.h"
#include "testing/wait_until.h"

namespace corvane::server {
namespace {

class QueueMethodsTest : public ::testing::Test {
 protected:
  QueueMethodsTest() {
    queue::QueueOptions o;
    o.clock = &clock;
    o.submit_wait = std::chrono::milliseconds(0);
    queue = std::make_unique<queue::Queue>(testing::SystemEnv(), dir.path() + "/queue", cfg, printers, o);
    AddQueueMethods(table, *queue);
  }
  ~QueueMethodsTest() override {
    printers.ReleaseAll();
    queue.reset();
  }

  // The summary of a job the queue took.
  Json Accepted(const target::PrintTarget& target, const std::string& name, std::string data) {
    Result<Json> r = queue->Submit(target, name, std::move(data));
    EXPECT_TRUE(r.ok()) << r.error().message;
    return r.ok() ? r.value() : Json();
  }

  Result<Json> Call(const std::string& method, std::string_view params) {
    const MethodFn* fn = table.Find(method);
    if (fn == nullptr) return MakeError("no method " + method);
    // These methods never look at their connection.
    alignas(std::max_align_t) static unsigned char storage[64];
    return (*fn)(*reinterpret_cast<Connection*>(storage), params);
  }

  testing::TempDir dir;
  config::Config cfg;
  testing::FakeClock clock;
  testing::FakePrinters printers;
  std::unique_ptr<queue::Queue> queue;
  MethodTable table;
};

TEST_F(QueueMethodsTest, ListIgnoresItsParams) {
  for (const char* params : {"", "null", "not json", R"({"id":5})"}) {
    Result<Json> r = Call("queue.list", params);
    ASSERT_TRUE(r.ok()) << params;
    EXPECT_EQ(r.value(), Json::array());
  }
  const Json s = Accepted(target::SpoolerPrinter{"Caja"}, "", "A");
  Result<Json> r = Call("queue.list", "");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), Json::array({s}));
}

TEST_F(QueueMethodsTest, RetryAndCancelAnswers) {
  printers.Hold("win:caja");
  const std::string printing = Accepted(target::SpoolerPrinter{"Caja"}, "", "A")["id"];
  queue->Schedule();
  const std::string queued = Accepted(target::SpoolerPrinter{"Caja"}, "", "B")["id"];
  ASSERT_TRUE(testing::WaitUntil([&] { return printers.waiting("win:caja") == 1; }));

  struct Case {
    const char* method;
    std::string params;
    bool want;
  } cases[] = {
      {"queue.retry", "null", false},
      {"queue.retry", "{}", false},
      {"queue.retry", R"({"id":"ffffffffffff"})", false},
      {"queue.retry", R"({"id":")" + printing + R"("})", true},
      {"queue.retry", R"({"ID":")" + queued + R"(","other":1})", true},
      {"queue.cancel", R"({"id":"ffffffffffff"})", false},
      {"queue.cancel", R"({"id":")" + printing + R"("})", false},
      {"queue.cancel", R"({"id":")" + queued + R"("})", true},
      {"queue.cancel", R"({"id":")" + queued + R"("})", false},
      {"queue.retry", R"({"id":")" + queued + R"("})", false},
  };
  for (const Case& c : cases) {
    Result<Json> r = Call(c.method, c.params);
    ASSERT_TRUE(r.ok()) << c.method << " " << c.params << ": " << r.error().message;
    EXPECT_EQ(r.value(), Json(c.want)) << c.method << " " << c.params;
  }
  EXPECT_EQ(queue->Pending(), 1u);
}

TEST_F(QueueMethodsTest, UnreadableParamsAreTheReadersError) {
  const std::string id = Accepted(target::PrintTarget{}, "", "A")["id"];
  struct Case {
    std::string params;
    std::string error;
  } cases[] = {
      {"", ParseParams("").error().message},  // absent params
      {"{", ParseParams("{").error().message},
      {R"({"id":5})", "json: no se puede leer number en el campo params.id de tipo string"},
      {R"(["x"])", "json: no se puede leer array como objeto params"},
      {R"("x")", "json: no se puede leer string como objeto params"},
  };
  for (const char* method : {"queue.retry", "queue.cancel"}) {
    for (const Case& c : cases) {
      Result<Json> r = Call(method, c.params);
      ASSERT_FALSE(r.ok()) << method << " " << c.params;
      EXPECT_EQ(r.error().message, c.error) << method << " " << c.params;
    }
  }
  // Nothing changed.
  EXPECT_EQ(queue->List()[0]["state"], "queued");
  EXPECT_EQ(queue->Pending(), 1u);
  EXPECT_TRUE(dir.Exists("queue/" + id + ".json"));
}

}  // namespace
}  // namespace corvane::server
