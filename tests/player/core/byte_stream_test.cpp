#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player/core/util/buffered_socket_output.h"
#include "player/core/util/chunked_byte_queue.h"
#include "player/core/util/media_source_reader.h"
#include "tests/player/core/string_heap_fixture.h"

namespace coreplayer {
namespace {

using ChunkedByteQueueTest = testing::PageHeapTest;

std::vector<uint8_t> pattern(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>((i * 131 + seed) >> 3);
  return v;
}

TEST_F(ChunkedByteQueueTest, ASmallWriteTakesOneChunkAndResetReturnsIt) {
  uint64_t before = ChunkedByteQueue::totalChunkBytes();
  ChunkedByteQueue q;
  ASSERT_TRUE(q.write("0123456789", 10));
  EXPECT_EQ(q.capacity(), 65524u);
  EXPECT_EQ(ChunkedByteQueue::totalChunkBytes() - before, 65524u);
  EXPECT_EQ(q.available(), 10);
  q.reset();
  EXPECT_EQ(q.capacity(), 0u);
  EXPECT_TRUE(q.isEmpty());
  EXPECT_EQ(ChunkedByteQueue::totalChunkBytes(), before);
}

TEST_F(ChunkedByteQueueTest, ALimitCapsDoublingButNotOneLargeWrite) {
  ChunkedByteQueue q;
  q.setLimit(100000);
  auto big = pattern(300000);
  ASSERT_TRUE(q.write(big.data(), 70000));
  EXPECT_GE(q.capacity(), 70000u);
  uint32_t b = q.capacity();
  ASSERT_TRUE(q.write(big.data(), 200000));
  EXPECT_GE(q.capacity(), 200000u + b);
  EXPECT_EQ(q.available(), 270000);
}

TEST_F(ChunkedByteQueueTest, ReadsCrossChunksAndRecycleTheExhaustedOne) {
  ChunkedByteQueue q;
  auto data = pattern(65524 + 5000);
  ASSERT_TRUE(q.write(data.data(), 65524));  // fills the first chunk: the write grows the queue first
  ASSERT_TRUE(q.write(data.data() + 65524, 5000));
  uint32_t capacity = q.capacity();
  std::vector<uint8_t> out(data.size());
  EXPECT_EQ(q.read(out.data(), 100, true), 100u);  // a peek leaves the position
  EXPECT_EQ(q.available(), static_cast<int64_t>(data.size()));
  EXPECT_EQ(q.read(out.data(), 65600, false), 65600u);
  EXPECT_EQ(0, std::memcmp(out.data(), data.data(), 65600));
  EXPECT_EQ(q.available(), static_cast<int64_t>(data.size() - 65600));
  // More writes reuse the recycled chunk without growing.
  ASSERT_TRUE(q.write(data.data(), 30000));
  EXPECT_EQ(q.capacity(), capacity);
  std::vector<uint8_t> rest(q.available());
  EXPECT_EQ(q.read(rest.data(), 1u << 30, false), rest.size());  // a read is clamped to what is queued
  EXPECT_EQ(0, std::memcmp(rest.data(), data.data() + 65600, data.size() - 65600));
  EXPECT_EQ(0, std::memcmp(rest.data() + (data.size() - 65600), data.data(), 30000));
  EXPECT_TRUE(q.isEmpty());
}

TEST_F(ChunkedByteQueueTest, SkipAndRefusedGrowth) {
  ChunkedByteQueue q;
  auto data = pattern(70000);
  ASSERT_TRUE(q.write(data.data(), 70000));
  EXPECT_FALSE(q.skip(70001));
  ASSERT_TRUE(q.skip(66000));
  uint8_t b = 0;
  ASSERT_EQ(q.read(&b, 1, true), 1u);
  EXPECT_EQ(b, data[66000]);
  ASSERT_TRUE(q.skip(4000));  // exactly what is left: the queue resets and shrinks
  EXPECT_EQ(q.capacity(), 0u);
  // A write that would pass the 32-bit capacity is refused before anything is allocated.
  ASSERT_TRUE(q.write(data.data(), 10));
  EXPECT_FALSE(q.write(data.data(), UINT32_MAX - 5));
  EXPECT_EQ(q.available(), 10);
  EXPECT_EQ(q.capacity(), 65524u);
}

TEST_F(ChunkedByteQueueTest, TheChunkCounterIsSharedByThreads) {
  uint64_t before = ChunkedByteQueue::totalChunkBytes();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([] {
      for (int i = 0; i < 200; i++) {
        ChunkedByteQueue q;
        q.write("abc", 3);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ChunkedByteQueue::totalChunkBytes(), before);
}

class MemoryAdapter : public MediaSourceAdapter {
 public:
  explicit MemoryAdapter(std::string* bytes) : bytes_(bytes) {}
  bool open() override { return opened = true; }
  bool setPosition(uint64_t offset) override {
    if (offset > bytes_->size()) return false;
    at_ = offset;
    return true;
  }
  int64_t read(void* dst, uint32_t n) override {
    size_t k = std::min<size_t>(n, bytes_->size() - at_);
    std::memcpy(dst, bytes_->data() + at_, k);
    return static_cast<int64_t>(k);
  }
  int64_t write(const void* data, uint32_t n) override {
    bytes_->replace(at_, std::min<size_t>(n, bytes_->size() - at_), static_cast<const char*>(data), n);
    return n;
  }
  void reset(int32_t arg) override { resetArg = arg; }
  bool opened = false;
  int32_t resetArg = -1;

 private:
  std::string* bytes_;
  size_t at_ = 0;
};

TEST(MediaSourceReader, TransfersRunAtTheTotalAndThePositionIsBookkeeping) {
  std::string source;
  auto adapter = std::make_unique<MemoryAdapter>(&source);
  MemoryAdapter* raw = adapter.get();
  MediaSourceReader reader(std::move(adapter));
  EXPECT_TRUE(raw->opened);
  EXPECT_TRUE(reader.write("", 0));
  ASSERT_TRUE(reader.write("hello world", 11));
  EXPECT_EQ(source, "hello world");
  EXPECT_EQ(reader.transferred(), 11u);

  std::string back = "0123456789ABCDEF";
  MediaSourceReader r2(std::make_unique<MemoryAdapter>(&back));
  char buf[8] = {};
  EXPECT_EQ(r2.read(buf, 4, true), 4u);
  EXPECT_EQ(r2.read(buf, 4, false), 4u);
  EXPECT_EQ(r2.read(buf, 4, false), 4u);
  EXPECT_EQ(std::string(buf, 4), "4567");

  r2.setSize(100);
  r2.skip(60);
  r2.skip(60);
  EXPECT_EQ(r2.position(), 100u);
  EXPECT_FALSE(r2.atEnd());
  r2.seek(101);  // beyond the size: ignored
  EXPECT_EQ(r2.position(), 100u);
  r2.seek(10);
  EXPECT_EQ(r2.available(), 90);
  reader.reset(7);
  EXPECT_EQ(raw->resetArg, 7);
  EXPECT_EQ(reader.size(), 0u);
}

class FakeSocket : public BufferedSocketOutput {
 public:
  using BufferedSocketOutput::BufferedSocketOutput;
  std::string sent;
  std::vector<int64_t> results;  // scripted write results; when empty every write takes all
  std::vector<std::string> events;
  bool quiet = false;

 protected:
  void onConnectResult(bool failed, int32_t arg) override {
    events.push_back(std::string("connect ") + (failed ? "failed " : "ok ") + std::to_string(arg));
  }
  void onCloseNotice(int32_t flag, int32_t arg) override {
    events.push_back("close " + std::to_string(flag) + " " + std::to_string(arg));
  }
  void reportProgress(uint64_t queued, uint64_t total) override {
    events.push_back("progress " + std::to_string(queued) + " " + std::to_string(total));
  }
  int64_t sendToSocket(const uint8_t* data, uint32_t n) override {
    int64_t r = n;
    if (!results.empty()) {
      r = std::min<int64_t>(results.front(), n);
      results.erase(results.begin());
    }
    if (r > 0) sent.append(reinterpret_cast<const char*>(data), r);
    return r;
  }
  void closeConnection() override { events.push_back("closeConnection"); }
  bool suppressesProgress() const override { return quiet; }
  void cancelAndRelease() override { events.push_back("release"); }
};

using BufferedSocketOutputTest = testing::PageHeapTest;

TEST_F(BufferedSocketOutputTest, BytesAreDroppedWhileClosedAndQueuedUntilConnected) {
  FakeSocket socket;
  socket.writeString("dropped");
  EXPECT_TRUE(socket.queue().isEmpty());
  socket.setMode(1, 0);
  socket.writeString("GET ");
  socket.writeByte('/');
  socket.setMode(2, 0);
  socket.write("\n", 1);
  socket.flush();  // not connected yet: nothing leaves
  EXPECT_EQ(socket.sent, "");
  socket.setMode(3, 0);
  socket.flush();
  EXPECT_EQ(socket.sent, "GET /\n");
  EXPECT_EQ(socket.events, (std::vector<std::string>{"connect ok 0", "progress 0 6"}));
}

TEST_F(BufferedSocketOutputTest, ShortAndFailedWritesLeaveTheRestQueued) {
  FakeSocket socket(3);
  socket.writeString("abcdefgh");
  socket.results = {3, 0};
  socket.flush();
  EXPECT_EQ(socket.sent, "abc");
  EXPECT_EQ(socket.queue().available(), 5);
  socket.results = {-1};
  socket.flush();  // nothing written: no progress report
  EXPECT_EQ(socket.events, (std::vector<std::string>{"progress 5 3"}));
  socket.quiet = true;
  socket.flush();
  EXPECT_EQ(socket.sent, "abcdefgh");
  EXPECT_EQ(socket.events.back(), "progress 0 8");
  EXPECT_EQ(socket.totalSent(), 8u);
}

TEST_F(BufferedSocketOutputTest, ClosingTellsHowTheConnectionEnded) {
  FakeSocket neverUp(1);
  neverUp.setMode(0, 4);
  EXPECT_EQ(neverUp.events, (std::vector<std::string>{"connect failed 4", "closeConnection", "release"}));
  FakeSocket closed(3);
  closed.setMode(0, 0);
  EXPECT_EQ(closed.events, (std::vector<std::string>{"close 0 0", "closeConnection", "release"}));
  FakeSocket quietClose(3);
  quietClose.setMode(0, 1);  // bit 0: no close notice
  EXPECT_EQ(quietClose.events, (std::vector<std::string>{"closeConnection", "release"}));
  FakeSocket same(3);
  same.setMode(3, 0);
  EXPECT_TRUE(same.events.empty());
}

}  // namespace
}  // namespace coreplayer
