// The engine against a real server: the suite's nginx with its RTMP module, over the platform's stream socket
// and a small pump standing in for the connection's I/O object (its send buffer of 4096 bytes, one read of
// 4096 bytes a turn).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/rtmp/rtmp_message_queue.h"
#include "platform/host/net/stream_socket.h"
#include "rtmp_test_support.h"
#include "tests/net/rtmp/nginx_suite.h"

using namespace coreplayer;
using namespace rtmptest;

namespace {

// The connection's side of its command queue: no urgent message, nothing early.
class PumpOwner : public RtmpQueueOwner {
 public:
  Urgent takeUrgent(std::unique_ptr<RtmpMessage>*) override { return Urgent::kNone; }
  void wakeSender() override {}
  std::unique_ptr<RtmpMessage> takeEarlyMessage(uint32_t) override { return nullptr; }
};

struct Pump {
  explicit Pump(int port) : sender(&clock), receiver(&clock), commands(&owner) {
    std::string error;
    connected = socket.open("127.0.0.1", port, 2000, &error);
    sender.setWriter([this](const uint8_t* b, int32_t n) {
      const int32_t room = std::min<int32_t>(n, int32_t(kCapacity - output.size()));
      output.insert(output.end(), b, b + room);
      return room;
    });
    receiver.setReader([this](uint8_t* b, int32_t n, bool* more) {
      const int32_t got = std::min<int32_t>(n, int32_t(input.size() - inputAt));
      if (got > 0) std::memcpy(b, input.data() + inputAt, size_t(got));
      inputAt += size_t(got);
      *more = inputAt < input.size();
      return got;
    });
    receiver.setEventCallback([this](RtmpEvent& e) {
      events.push_back(e.number);
      if (e.number == rtmp::kEventWindowAckSize) windowBeforeResult = true;
      if (e.number != rtmp::kEventUserControl && !sender.handleEvent(e)) refused = true;
    });
    commands.registerWith(sender, 10, 2);
  }

  // One turn: fill and flush the send buffer, read once, hand every complete message to `got`.
  template <typename Got>
  void turn(Got&& got) {
    for (;;) {
      bool progress = false;
      sender.sendStep(&progress);
      if (!progress || output.size() >= kCapacity) break;
    }
    size_t written = 0;
    while (written < output.size()) {
      const int n = socket.write(output.data() + written, output.size() - written);
      if (n < 0) return;
      if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      written += size_t(std::max(n, 0));
    }
    output.clear();
    uint8_t buffer[4096];
    const int n = socket.read(buffer, sizeof buffer);
    if (n > 0) {
      input.erase(input.begin(), input.begin() + long(inputAt));
      inputAt = 0;
      input.insert(input.end(), buffer, buffer + n);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (;;) {
      bool more = false;
      auto m = receiver.receiveStep(&more);
      if (!m) break;
      got(std::move(m));
    }
    receiver.maybeAcknowledge(1);
  }

  static constexpr size_t kCapacity = 4096;
  SteadyClock clock;
  PumpOwner owner;
  RtmpSender sender;
  RtmpReceiver receiver;
  RtmpMessageQueue commands;
  host::net::StreamSocket socket;
  bool connected = false;
  Bytes output, input;
  size_t inputAt = 0;
  std::vector<int32_t> events;
  bool windowBeforeResult = false;
  bool refused = false;
};

bool contains(const Bytes& haystack, const std::string& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

using RtmpNginxPeerTest = NginxSuite;

TEST_F(RtmpNginxPeerTest, HandshakeConnectAndTheServersControlMessages) {
  Pump pump(server_->port());
  ASSERT_TRUE(pump.connected);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pump.sender.handshakeState() != 3 && std::chrono::steady_clock::now() < deadline)
    pump.turn([](auto) {});
  ASSERT_EQ(pump.sender.handshakeState(), 3);
  ASSERT_TRUE(pump.receiver.handshakeDone()) << server_->errorLog();
  EXPECT_EQ(pump.events, (std::vector<int32_t>{6, 7, 8}));

  ASSERT_TRUE(pump.commands.send(rtmp::kCommandAmf0, kLiveConnect.data(), uint32_t(kLiveConnect.size()), 0));
  EXPECT_EQ(pump.commands.chunkStream()->id, 3);
  EXPECT_EQ(pump.commands.chunkStream()->weight, 10);
  std::unique_ptr<RtmpMessage> result;
  int32_t chunkSizeAtResult = 0;
  std::vector<int32_t> eventsAtResult;
  while (!result && !pump.receiver.stopped() && std::chrono::steady_clock::now() < deadline) {
    pump.turn([&](std::unique_ptr<RtmpMessage> m) {
      if (m->type() == rtmp::kCommandAmf0 && !result) {
        chunkSizeAtResult = pump.receiver.inChunkSize();
        eventsAtResult = pump.events;
        result = std::move(m);
      }
    });
  }
  ASSERT_TRUE(result) << server_->errorLog();
  EXPECT_FALSE(pump.refused);
  const Bytes body = payloadOf(*result);
  EXPECT_TRUE(contains(body, "_result"));
  EXPECT_TRUE(contains(body, "NetConnection.Connect.Success"));
  // Window Acknowledgement Size (10) and Set Peer Bandwidth (9) were applied before the result, and so was
  // the Set Chunk Size of 4096: the result, longer than one chunk of 128, came whole at 4096.
  EXPECT_NE(std::find(eventsAtResult.begin(), eventsAtResult.end(), 10), eventsAtResult.end());
  EXPECT_NE(std::find(eventsAtResult.begin(), eventsAtResult.end(), 9), eventsAtResult.end());
  EXPECT_EQ(chunkSizeAtResult, 4096);
  EXPECT_GT(result->length(), 128u);
  EXPECT_NE(pump.receiver.windowAckSize(), rtmp::kDefaultWindow);
  EXPECT_NE(pump.sender.bandwidth(), rtmp::kDefaultWindow);
}

}  // namespace
