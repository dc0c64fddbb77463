/*
 * Checks the dispatcher through Serve: the reply text, which steps ran in which order, and what
 * reaches the log. A Harness supplies an open or closed gate and small methods that note
 * themselves in one shared trace, so an entry that is absent shows a step that was not reached.
 * Requests are filled in by hand, without decoding a message, and a fresh Harness keeps traces
 * from mixing. AnswersAtOnce is static and is tried without a Harness.
 */
#include "server/dispatcher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <sstream>

#include "testing/fake_platform.h"
#include "testing/system_env.h"
#include "testing/test_connection.h"

namespace corvane::server {
namespace {

// A dispatcher whose gate and methods record the order in which they run.
struct Harness {
  // The lambdas capture this and the dispatcher refers to the tables and log in here, so a Harness
  // must stay where it was built.
  explicit Harness(bool gate_open) {
    methods.Add("queue.list", [this](Connection&, std::string_view params) -> Result<Json> {
      trace.push_back("queue.list(" + std::string(params) + ")");
      return Json::array();
    });
    methods.Add("fails", [this](Connection&, std::string_view) -> Result<Json> {
      trace.push_back("fails");
      return MakeError("no va");
    });
    methods.Add("exhausts", [this](Connection&, std::string_view) -> Result<Json> {
      trace.push_back("exhausts");
      // Thrown by hand, so the out-of-memory reply is reached without using up any memory.
      throw std::bad_alloc();
    });
    for (const char* name : {"auth", "access.state"}) {
      // name is captured by value: the loop variable ends with each round, while the literal it
      // points to stays.
      ungated.Add(name, [this, name](Connection&, std::string_view params) -> Result<Json> {
        trace.push_back(name + ("(" + std::string(params) + ")"));
        return Json(true);
      });
    }
    dispatcher = std::make_unique<Dispatcher>(
        methods,
        [this, gate_open](Connection& c) -> Status {
          trace.push_back("gate");
          // The origin in the message lets the expected reply show that the gate was given the
          // request's own connection.
          if (!gate_open) return MakeError("sitio no autorizado: " + c.origin);
          return Status::Ok();
        },
        ungated, log);
  }
  MethodTable methods, ungated;
  platform::Logger log;
  std::vector<std::string> trace;
  // Declared last, so it is destroyed before the tables and log it refers to.
  std::unique_ptr<Dispatcher> dispatcher;
};

TEST(DispatcherTest, GateRunsBeforeLookup) {
  struct Case {
    const char* call;
    bool gate_open;
    // Null leaves the reply unchecked: getVersion's text has a test of its own, and here only its
    // empty trace matters.
    const char* reply;
    std::vector<std::string> trace;
  } cases[] = {
      {"getVersion", false, nullptr, {}},
      {"auth", false, R"({"id":1,"result":true})", {"auth({\"x\":1})"}},
      {"access.state", false, R"({"id":1,"result":true})", {"access.state({\"x\":1})"}},
      {"queue.list", true, R"({"id":1,"result":[]})", {"gate", "queue.list({\"x\":1})"}},
      {"queue.list", false, R"({"id":1,"error":"sitio no autorizado: https://pos.example"})", {"gate"}},
      {"nope", true, R"({"id":1,"error":"método desconocido: nope"})", {"gate"}},
      {"nope", false, R"({"id":1,"error":"sitio no autorizado: https://pos.example"})", {"gate"}},
      {"GetVersion", true, R"({"id":1,"error":"método desconocido: GetVersion"})", {"gate"}},
      {"Auth", true, R"({"id":1,"error":"método desconocido: Auth"})", {"gate"}},
      {"", true, R"({"id":1,"error":"método desconocido: "})", {"gate"}},
      {"fails", true, R"({"id":1,"error":"no va"})", {"gate", "fails"}},
      {"exhausts",
       true,
       R"({"id":1,"error":"memoria insuficiente para atender la petición"})",
       {"gate", "exhausts"}},
  };
  for (const auto& c : cases) {
    Harness h(c.gate_open);
    testing::TestConnection conn("https://pos.example");
    Request req;
    req.id = "1";
    req.call = c.call;
    req.params = R"({"x":1})";
    const std::string reply = h.dispatcher->Serve(conn, req);
    if (c.reply != nullptr) {
      // The table leaves out the line feed that ends a reply.
      EXPECT_EQ(reply, std::string(c.reply) + "\n") << c.call;
    }
    EXPECT_EQ(h.trace, c.trace) << c.call;
  }
}

TEST(DispatcherTest, GetVersion) {
  Harness h(false);
  h.dispatcher->SetPort(8767);
  testing::TestConnection conn("https://pos.example");
  Request req;
  // The id is JSON text, quotes included, and comes back as "v" with its quotes.
  req.id = "\"v\"";
  req.call = "getVersion";
  // Unparseable params show that getVersion answers without reading them, just as the closed gate
  // shows it is not asked.
  req.params = "not even JSON";
  EXPECT_EQ(h.dispatcher->Serve(conn, req),
            R"({"id":"v","result":{"name":"Corvane","version":"2.0.0","port":8767,)"
            R"("features":["raw","ticket","html","image","queue","status","signed-auth","preview"]}})"
            "\n");
}

TEST(DispatcherTest, OnlyGetVersionIsAnsweredAtOnce) {
  struct Case {
    const char* call;
    bool at_once;
  } cases[] = {
      {"getVersion", true}, {"GetVersion", false}, {"getversion", false}, {"getVersion ", false},
      {"auth", false},      {"queue.list", false}, {"", false},
  };
  // The match is exact: another letter case or a trailing space makes it an ordinary call.
  for (const auto& c : cases) EXPECT_EQ(Dispatcher::AnswersAtOnce(c.call), c.at_once) << c.call;
}

TEST(DispatcherTest, ErrorsAreLoggedOneSafeLineEach) {
  // Declared before the harness, so the directory outlives the logger writing into it.
  testing::TempDir dir;
  Harness h(true);
  const std::string log_path = dir.path() + "/agent.log";
  ASSERT_TRUE(h.log.OpenFile(testing::SystemEnv(), log_path));
  testing::TestConnection conn;
  Request forged;
  // Written raw, the line feed would split one entry in two, the second half passing for a startup
  // line.
  forged.call = "x\n2024/01/01 00:00:00 Corvane 2.0.0 escuchando en 127.0.0.1:8765";
  (void)h.dispatcher->Serve(conn, forged);
  Request huge;
  huge.call = std::string(100000, 'a');
  (void)h.dispatcher->Serve(conn, huge);
  Request fine;
  fine.call = "queue.list";
  (void)h.dispatcher->Serve(conn, fine);

  const std::string text = dir.Read("agent.log");
  std::vector<std::string> lines;
  std::istringstream ss(text);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  // Three requests leave two lines, because the successful queue.list logs nothing.
  ASSERT_EQ(lines.size(), 2u) << text;
  // Searched for rather than compared whole, since other text precedes the call. The name appears
  // twice, as the call and inside the error message, and must be escaped in both places.
  EXPECT_NE(lines[0].find(" x\\x0a2024/01/01 00:00:00 Corvane 2.0.0 escuchando en 127.0.0.1:8765 -> error: "
                          "método desconocido: x\\x0a2024/01/01"),
            std::string::npos)
      << lines[0];
  // The 100000-letter name would also appear twice, so both values have to be cut to stay under
  // 1000 bytes.
  EXPECT_LT(lines[1].size(), 1000u);
  EXPECT_NE(lines[1].find(" -> error: método desconocido: aaa"), std::string::npos);
}

}  // namespace
}  // namespace corvane::server
