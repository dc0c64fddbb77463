#include "printer/name_lookups.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace corvane::printer {
namespace {

using std::chrono::milliseconds;

// A resolver whose name server answers only when the test says so.
struct SilentNameServer {
  std::atomic<int> asked{0};
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();

  NameLookups::Resolver resolver() {
    return [this](const std::string& host) -> Result<NameLookups::Addresses> {
      ++asked;
      answered.wait();
      if (host == "nowhere") return MakeError("Host not found");
      return NameLookups::Addresses{boost::asio::ip::make_address("192.0.2.7")};
    };
  }
};

TEST(NameLookupsTest, OneLookupPerNameWhileItHangs) {
  SilentNameServer server;
  NameLookups lookups(server.resolver());
  // A status poll every few seconds and queue attempts keep asking.
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(lookups.Lookup("printer.lan", NameLookups::Clock::now() + milliseconds(5)).has_value());
  }
  EXPECT_FALSE(lookups.Lookup("nowhere", NameLookups::Clock::now() + milliseconds(5)).has_value());
  EXPECT_EQ(lookups.in_flight(), 2u);

  server.answer.set_value();
  while (lookups.in_flight() > 0) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_EQ(server.asked.load(), 2);

  // Once answered, a name is looked up afresh; errors come back as they are.
  std::optional<Result<NameLookups::Addresses>> found =
      lookups.Lookup("printer.lan", NameLookups::Clock::now() + std::chrono::minutes(5));
  ASSERT_TRUE(found.has_value());
  ASSERT_TRUE(found->ok());
  EXPECT_EQ(found->value().at(0).to_string(), "192.0.2.7");
  std::optional<Result<NameLookups::Addresses>> none =
      lookups.Lookup("nowhere", NameLookups::Clock::now() + std::chrono::minutes(5));
  ASSERT_TRUE(none.has_value());
  ASSERT_FALSE(none->ok());
  EXPECT_EQ(none->error().message, "Host not found");
  EXPECT_EQ(server.asked.load(), 4);
}

}  // namespace
}  // namespace corvane::printer
