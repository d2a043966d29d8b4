#include "vm/lib/channel_buffer.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/vm/lib/isolate_fixture.h"

namespace korvex::testing {
namespace {

class RecordingListener : public ChannelListener {
 public:
  void stateChanged(int32_t state) override {
    std::lock_guard<std::mutex> lock(m);
    states.push_back(state);
  }
  void messageArrived() override { messages++; }
  std::vector<int32_t> seen() {
    std::lock_guard<std::mutex> lock(m);
    return states;
  }
  std::atomic<int> messages{0};

 private:
  std::mutex m;
  std::vector<int32_t> states;
};

class ChannelTest : public IsolateTest {
 public:
  void SetUp() override {
    IsolateTest::SetUp();
    receiver = newWorker();
    buffer.set(new ChannelBuffer(1, primordial->id(), receiver->id()));
    buffer->addListener(&listener);
  }
  void TearDown() override {
    buffer->removeListener(&listener);
    buffer.clear();
    receiver.clear();
    IsolateTest::TearDown();
  }
  bool send(int64_t v, int32_t limit, WorkerIsolate* from = nullptr) {
    return buffer->send(from ? from : primordial, limit, [v] { return new SharedIntValue(v); });
  }
  // The next message's integer, or -1 when none came.
  int64_t receive(bool block = false) {
    std::unique_ptr<SharedValue> m;
    if (!buffer->receive(receiver.get(), block, &m)) return -1;
    return atomInteger(m->toAtom(nullptr));
  }
  // Waits until the other thread is about to block, and a little longer for it to get there.
  bool someoneWaits() {
    for (int n = 0; n < 5000 && !blocked.load(); n++) usleep(1000);
    usleep(20000);
    return blocked.load();
  }

  FixedHeapRef<FakeIsolate> receiver;
  FixedHeapRef<ChannelBuffer> buffer;
  RecordingListener listener;
  std::atomic<bool> blocked{false};
};

TEST_F(ChannelTest, DefaultLimitNeverBlocksAndZeroWaitsUntilEmpty) {
  for (int i = 0; i < 20; i++) ASSERT_TRUE(send(i, -1));  // past the first ring's 16 slots
  EXPECT_EQ(buffer->queuedCount(), 20);
  EXPECT_EQ(listener.messages.load(), 20);
  std::atomic<bool> returned{false};
  std::thread sender([&] {
    blocked = true;
    EXPECT_TRUE(send(20, 0));
    returned = true;
  });
  ASSERT_TRUE(someoneWaits());
  for (int i = 0; i < 20; i++) EXPECT_EQ(receive(), i);  // FIFO order across the growth
  usleep(20000);
  EXPECT_FALSE(returned.load());  // one message is still queued
  EXPECT_EQ(receive(), 20);
  sender.join();
  EXPECT_TRUE(returned.load());
}

TEST_F(ChannelTest, PositiveLimitWaitsForRoom) {
  ASSERT_TRUE(send(1, 2));
  ASSERT_TRUE(send(2, 2));
  std::atomic<bool> returned{false};
  std::thread sender([&] {
    blocked = true;
    EXPECT_TRUE(send(3, 2));
    returned = true;
  });
  ASSERT_TRUE(someoneWaits());
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(receive(), 1);
  sender.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(buffer->queuedCount(), 2);
}

TEST_F(ChannelTest, ClosingLastsUntilTheLastQueuedReceive) {
  for (int i = 1; i <= 3; i++) ASSERT_TRUE(send(i, -1));
  buffer->close();
  EXPECT_EQ(buffer->state(), ChannelBuffer::kClosing);
  EXPECT_EQ(receive(), 1);
  EXPECT_EQ(receive(), 2);
  EXPECT_EQ(buffer->state(), ChannelBuffer::kClosing);
  EXPECT_EQ(receive(), 3);
  EXPECT_EQ(buffer->state(), ChannelBuffer::kClosed);
  EXPECT_EQ(listener.seen(), (std::vector<int32_t>{ChannelBuffer::kClosing, ChannelBuffer::kClosed}));
  // Closing is one-way.
  buffer->close();
  EXPECT_EQ(buffer->state(), ChannelBuffer::kClosed);
}

TEST_F(ChannelTest, BlockedReceiveEndsOnArrivalOrClose) {
  EXPECT_EQ(receive(false), -1);  // empty and open: nothing, at once
  std::atomic<int64_t> got{0};
  std::thread r1([&] {
    blocked = true;
    got = receive(true);
  });
  ASSERT_TRUE(someoneWaits());
  ASSERT_TRUE(send(7, -1));
  r1.join();
  EXPECT_EQ(got.load(), 7);
  std::thread r2([&] { got = receive(true); });
  usleep(20000);
  buffer->close();
  r2.join();
  EXPECT_EQ(got.load(), -1);
  EXPECT_EQ(buffer->state(), ChannelBuffer::kClosed);
}

TEST_F(ChannelTest, TerminationWakesABlockedSend) {
  std::atomic<int> result{-1};
  auto worker = newWorker([&](FakeIsolate* self) {
    aggregate->setState(self, kIsolateRunning);
    blocked = true;
    result = send(1, 0, self) ? 1 : 0;
  });
  ASSERT_TRUE(aggregate->spawn(worker.get()));
  ASSERT_TRUE(someoneWaits());
  EXPECT_TRUE(aggregate->requestTerminate(worker->id(), nullptr));
  ASSERT_TRUE(reaches(worker.get(), kIsolateTerminated));
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(buffer->queuedCount(), 1);  // the message was queued before the wait
}

TEST_F(ChannelTest, StartingAWorker) {
  const uint8_t code[] = {'F', 'W', 'S', 30};
  auto child = newWorker();
  auto grandchild = FixedHeapRef<FakeIsolate>(fake(aggregate->newIsolate(child.get())));
  EXPECT_STREQ(workerStateName(child.get()), "new");
  EXPECT_EQ(startWorker(grandchild.get(), primordial, code, 4), 1521);  // only the parent may start it
  EXPECT_EQ(startWorker(child.get(), primordial, code, 4), 0);
  EXPECT_EQ(child->byteCode().size(), 4u);
  EXPECT_EQ(startWorker(child.get(), primordial, code, 4), 1511);
  ASSERT_TRUE(reaches(child.get(), kIsolateTerminated));
  EXPECT_EQ(startWorker(child.get(), primordial, code, 4), 1511);
  bool terminated = true;
  EXPECT_EQ(terminateWorker(primordial, nullptr, &terminated), 3732);
  EXPECT_EQ(terminateWorker(nullptr, nullptr, &terminated), 0);
  EXPECT_FALSE(terminated);
  EXPECT_EQ(terminateWorker(grandchild.get(), nullptr, &terminated), 0);
  EXPECT_FALSE(terminated);  // never started
  FixedHeapRef<ChannelBuffer> channel(newChannelBuffer(primordial, child.get()));
  EXPECT_EQ(channel->senderId(), primordial->id());
  EXPECT_EQ(channel->receiverId(), child->id());
  // Scripts see three states (and "aborted" for a Worker without an isolate).
  const std::pair<int32_t, const char*> names[] = {
      {kIsolateNew, "new"},           {kIsolateCanStart, "new"},         {kIsolateStarting, "new"},
      {kIsolateRunning, "running"},   {kIsolateFinishing, "running"},    {kIsolateTerminated, "terminated"},
      {kIsolateFailed, "terminated"}, {kIsolateException, "terminated"},
  };
  auto probe = newWorker();
  for (auto [state, name] : names) {
    aggregate->setState(probe.get(), state);
    EXPECT_STREQ(workerStateName(probe.get()), name) << state;
  }
  EXPECT_STREQ(workerStateName(nullptr), "aborted");
}

}  // namespace
}  // namespace korvex::testing
