#include "server/gathering_stream.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <string>
#include <thread>
#include <vector>

namespace corvane::server {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using ErrorCode = boost::beast::error_code;

// The stream on one end of a loopback connection; the peer is a plain
// blocking socket on the other.
class GatheringStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tcp::acceptor acceptor(ioc_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    peer_.connect(acceptor.local_endpoint());
    Socket socket(ioc_);
    acceptor.accept(socket);
    stream_ = std::make_unique<GatheringStream>(std::move(socket));
  }

  // The peer sends bytes and the stream reads them: a burst begins.
  void ReadBurst() {
    asio::write(peer_, asio::buffer(std::string("requests")));
    char in[64];
    bool read = false;
    stream_->async_read_some(asio::buffer(in), [&](ErrorCode ec, std::size_t) { read = !ec; });
    RunUntil([&] { return read; });
  }

  // Starts a write of text; done says once it has completed, and how.
  void Write(const std::string& text, std::vector<int>& done, int index) {
    auto kept = std::make_shared<std::string>(text);
    asio::async_write(*stream_, asio::buffer(*kept), [&done, index, kept](ErrorCode ec, std::size_t) {
      done.push_back(ec ? -index : index);
    });
  }

  // Small socket buffers on both ends, then a burst of kChunks writes of
  // fill, far more than the buffers and the gather limit hold.
  static constexpr int kChunks = 64;
  static constexpr std::size_t kChunk = 16 * 1024;
  void WritePastTheLimit(char fill, std::vector<int>& done) {
    stream_->next_layer().set_option(asio::socket_base::send_buffer_size(kChunk));
    peer_.set_option(asio::socket_base::receive_buffer_size(kChunk));
    ReadBurst();
    for (int i = 1; i <= kChunks; ++i) Write(std::string(kChunk, fill), done, i);
    Settle();
  }

  template <class Pred>
  void RunUntil(Pred pred) {
    for (int i = 0; i < 1000 && !pred(); ++i) {
      ioc_.restart();
      ioc_.run_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(pred());
  }

  void Settle() {
    ioc_.restart();
    ioc_.run_for(std::chrono::milliseconds(50));
  }

  std::string PeerReads(std::size_t n) {
    std::string got(n, '\0');
    asio::read(peer_, asio::buffer(got));
    return got;
  }

  asio::io_context ioc_;
  asio::io_context peer_ioc_;
  tcp::socket peer_{peer_ioc_};
  std::unique_ptr<GatheringStream> stream_;
};

TEST_F(GatheringStreamTest, WritesOutsideABurstGoStraightOut) {
  std::vector<int> done;
  for (int i = 1; i <= 3; ++i) {
    Write("reply " + std::to_string(i) + ";", done, i);
    RunUntil([&] { return done.size() == static_cast<std::size_t>(i); });
  }
  EXPECT_EQ(done, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(stream_->socket_writes(), 3u);
  EXPECT_EQ(PeerReads(24), "reply 1;reply 2;reply 3;");
}

TEST_F(GatheringStreamTest, ABurstsWritesCompleteAtOnceAndLeaveInOneWriteWhenInputIsWanted) {
  ReadBurst();
  std::vector<int> done;
  auto reply = [](int i) { return std::string{'r', static_cast<char>('0' + i % 10)}; };
  for (int i = 1; i <= 50; ++i) Write(reply(i), done, i);
  Settle();
  ASSERT_EQ(done.size(), 50u);
  EXPECT_EQ(stream_->socket_writes(), 0u);
  // Asking for more input ends the burst.
  char in[8];
  stream_->async_read_some(asio::buffer(in), [](ErrorCode, std::size_t) {});
  Settle();
  EXPECT_EQ(stream_->socket_writes(), 1u);
  std::string expected;
  for (int i = 1; i <= 50; ++i) expected += reply(i);
  EXPECT_EQ(PeerReads(expected.size()), expected);
}

TEST_F(GatheringStreamTest, FlushAndDrainSendWhatWasGathered) {
  ReadBurst();
  std::vector<int> done;
  Write("first;", done, 1);
  Settle();
  stream_->Flush();
  Settle();
  EXPECT_EQ(stream_->socket_writes(), 1u);
  EXPECT_EQ(PeerReads(6), "first;");
  // After a flush, writes go straight out again until the next burst.
  Write("second;", done, 2);
  Settle();
  EXPECT_EQ(stream_->socket_writes(), 2u);
  ReadBurst();
  Write("third;", done, 3);
  bool drained = false;
  stream_->AsyncDrain([&](ErrorCode ec) { drained = !ec; });
  RunUntil([&] { return drained; });
  EXPECT_EQ(stream_->socket_writes(), 3u);
  EXPECT_EQ(PeerReads(13), "second;third;");
  // With nothing gathered, a drain completes at once.
  drained = false;
  stream_->AsyncDrain([&](ErrorCode ec) { drained = !ec; });
  RunUntil([&] { return drained; });
  EXPECT_EQ(done, (std::vector<int>{1, 2, 3}));
}

// A peer that does not read: past the limit a write completes only once its
// bytes are on the socket, so the one who writes is held back.
TEST_F(GatheringStreamTest, PastTheLimitAWriteWaitsForTheSocket) {
  std::vector<int> done;
  WritePastTheLimit('x', done);
  ASSERT_EQ(done.size(), GatheringStream::kGatherLimit / kChunk);
  EXPECT_TRUE(stream_->WritingSince().has_value());
  // Once the peer reads, every write completes, in order.
  std::string got;
  std::thread reader([&] { got = PeerReads(kChunk * kChunks); });
  RunUntil([&] { return done.size() == static_cast<std::size_t>(kChunks); });
  reader.join();
  for (int i = 0; i < kChunks; ++i) EXPECT_EQ(done[i], i + 1);
  EXPECT_EQ(got, std::string(kChunk * kChunks, 'x'));
  EXPECT_FALSE(stream_->WritingSince().has_value());
}

TEST_F(GatheringStreamTest, AFailedSocketFailsWhatWaitsAndWhatComesAfter) {
  std::vector<int> done;
  WritePastTheLimit('y', done);
  // The peer goes without reading: the socket write in flight fails.
  peer_.set_option(asio::socket_base::linger(true, 0));
  peer_.close();
  RunUntil([&] { return done.size() == static_cast<std::size_t>(kChunks); });
  EXPECT_LT(done.back(), 0);
  Write("late", done, kChunks + 1);
  RunUntil([&] { return done.size() == static_cast<std::size_t>(kChunks + 1); });
  EXPECT_EQ(done.back(), -(kChunks + 1));
  bool told = false;
  stream_->AsyncDrain([&](ErrorCode ec) { told = static_cast<bool>(ec); });
  RunUntil([&] { return told; });
}

TEST_F(GatheringStreamTest, GoingAwayWithWritesInFlightTellsNobody) {
  std::vector<int> done;
  WritePastTheLimit('z', done);
  const std::size_t before = done.size();
  stream_.reset();
  Settle();
  EXPECT_EQ(done.size(), before);
}

}  // namespace
}  // namespace corvane::server
