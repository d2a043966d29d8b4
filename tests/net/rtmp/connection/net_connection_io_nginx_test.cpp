// The transport against the suite's nginx (its RTMP module, pinging every second with a one-second ping
// time-out): the connect command gets its result, the connection stays up over several ping periods while
// the transport's threads answer nginx's pings, and a later command is still answered. (nginx counts its own
// ping as traffic and does not drop a client that never answers, so the answer's bytes are checked against
// the test server of net_connection_io_threads_test.cpp.)
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/rtmp/connection/connect_url.h"
#include "net/rtmp/connection/net_connection_io.h"
#include "net/rtmp/rtmp_message_queue.h"
#include "tests/net/rtmp/connection/transport_owner.h"
#include "tests/net/rtmp/nginx_suite.h"
#include "tests/net/rtmp/rtmp_test_support.h"

namespace coreplayer {
namespace {

using rtmptest::Bytes;

bool contains(const RtmpMessage& m, const std::string& text) {
  const Bytes body = rtmptest::payloadOf(m);
  return std::search(body.begin(), body.end(), text.begin(), text.end()) != body.end();
}

class NetConnectionIONginxTest : public rtmptest::NginxSuite {
 protected:
  // The next command message of the connection within 10 s.
  static std::unique_ptr<RtmpMessage> nextCommand(RtmpMessageQueue& queue) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (auto m = queue.takeIncoming(rtmp::kCommandAmf0)) return m;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
  }
};

TEST_F(NetConnectionIONginxTest, ConnectsAndStaysUpOverSeveralPingPeriods) {
  rtmptest::SteadyClock clock;
  host::ThreadList threads;
  NetConnectionIO::RetiredList retired;
  auto io = std::make_unique<NetConnectionIO>(&clock, &threads);
  {
    testing::TransportOwner owner(*io);
    RtmpMessageQueue commandQueue(&owner);
    NetStreamList streams;
    io->attach(&commandQueue, &streams);
    commandQueue.registerWith(io->sender(), 10, 2);
    ASSERT_TRUE(io->startConnect("127.0.0.1", server_->port(), kProtocolRtmp));

    ASSERT_TRUE(commandQueue.send(rtmp::kCommandAmf0, rtmptest::kLiveConnect.data(),
                                  uint32_t(rtmptest::kLiveConnect.size()), 0));
    std::unique_ptr<RtmpMessage> result = nextCommand(commandQueue);
    ASSERT_NE(result, nullptr) << server_->errorLog();
    EXPECT_TRUE(contains(*result, "_result"));
    EXPECT_TRUE(contains(*result, "NetConnection.Connect.Success"));

    // Longer than a ping period and its time-out.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_TRUE(io->isOpen()) << server_->errorLog();
    // "createStream", transaction 2, null.
    const Bytes createStream = {0x02, 0,   12,   'c',  'r',  'e', 'a', 't', 'e', 'S', 't', 'r', 'e',
                                'a',  'm', 0x00, 0x40, 0x00, 0,   0,   0,   0,   0,   0,   0x05};
    ASSERT_TRUE(commandQueue.send(rtmp::kCommandAmf0, createStream.data(), uint32_t(createStream.size()), 0));
    std::unique_ptr<RtmpMessage> answer = nextCommand(commandQueue);
    ASSERT_NE(answer, nullptr) << server_->errorLog();
    EXPECT_TRUE(contains(*answer, "_result"));

    io->detach();
    NetConnectionIO::retire(std::move(io), retired);
  }
  NetConnectionIO::reapRetired(retired, true);
  EXPECT_EQ(threads.count(), 0);
}

}  // namespace
}  // namespace coreplayer
