// The weighted fair pick, as a table of stream sets and the picks they give.
#include <gtest/gtest.h>

#include "rtmp_test_support.h"

using namespace coreplayer;
using namespace rtmptest;

namespace {

struct SchedulerCase {
  const char* name;
  bool controlReady;
  std::vector<int32_t> weights;  // streams 3, 4, ... (always ready)
  int32_t picks;
  // The ids of the first picks; then, for each registered id, the picks it gets in every later run of 100.
  std::vector<int32_t> first;
  std::vector<std::pair<int32_t, int32_t>> perHundred;
};

TEST(RtmpSchedulerTest, PicksFollowTheWeights) {
  const SchedulerCase cases[] = {
      {"control 1000 and one of 10", true, {10}, 500, {2, 3, 2, 2}, {{2, 99}, {3, 1}}},
      {"control empty", false, {10}, 300, {3, 3, 3}, {{3, 100}}},
      {"two of equal weight", false, {10, 10}, 300, {3, 4, 3, 4}, {{3, 50}, {4, 50}}},
  };
  for (const SchedulerCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    RtmpSender sender(&clock);
    // Picks never write, so a message once pulled stays in progress: every stream with one is always ready.
    if (c.controlReady) sender.queueControl(message(rtmp::kAcknowledgement, 4, 0, 0));
    std::vector<std::unique_ptr<ListSource>> sources;
    for (int32_t w : c.weights) {
      sources.push_back(std::make_unique<ListSource>());
      sources.back()->always = true;
      auto s = std::make_unique<RtmpChunkStream>();
      s->setSource(sources.back().get());
      sender.addChunkStream(std::move(s), w, 1);
    }
    std::vector<int32_t> picks;
    for (int32_t i = 0; i < c.picks; i++) {
      bool fresh = false;
      RtmpChunkStream* s = sender.pickChunkStream(&fresh);
      ASSERT_NE(s, nullptr);
      picks.push_back(s->id);
    }
    EXPECT_EQ(std::vector<int32_t>(picks.begin(), picks.begin() + c.first.size()), c.first);
    // Every run of 100 picks after the first pick.
    for (int32_t start = 1; start + 100 <= c.picks; start++) {
      for (auto [id, expected] : c.perHundred) {
        const auto n = std::count(picks.begin() + start, picks.begin() + start + 100, id);
        ASSERT_EQ(n, expected) << "id " << id << " in the picks from " << start;
      }
    }
  }
}

TEST(RtmpSchedulerTest, OnlyTheFirstPickOfAMessageIsFresh) {
  FakeClock clock;
  RtmpSender sender(&clock);
  ListSource source;
  source.pending.push_back(message(9, 16));
  auto s = std::make_unique<RtmpChunkStream>();
  s->setSource(&source);
  sender.addChunkStream(std::move(s), 10, 1);
  bool fresh = false;
  ASSERT_NE(sender.pickChunkStream(&fresh), nullptr);
  EXPECT_TRUE(fresh);
  ASSERT_NE(sender.pickChunkStream(&fresh), nullptr);
  EXPECT_FALSE(fresh);
}

TEST(RtmpSchedulerTest, EmptyStreamsGiveNoPickAndAreMarkedDrained) {
  FakeClock clock;
  ConnectedSender c(clock);
  ListSource source;
  RtmpChunkStream* stream = c.add(source);
  bool fresh = true;
  EXPECT_EQ(c.sender.pickChunkStream(&fresh), nullptr);
  EXPECT_FALSE(fresh);
  EXPECT_TRUE(stream->isDrained());
  bool progress = true;
  EXPECT_EQ(c.sender.sendStep(&progress), nullptr);
  EXPECT_FALSE(progress);
  EXPECT_EQ(c.sender.current(), nullptr);
  EXPECT_TRUE(c.sink.out.empty());
}

TEST(RtmpSchedulerTest, WholeMessageTakeLeavesNothingInProgress) {
  FakeClock clock;
  RtmpSender sender(&clock);
  ListSource source;
  source.pending.push_back(message(20, 500));
  auto s = std::make_unique<RtmpChunkStream>();
  s->setSource(&source);
  RtmpChunkStream* stream = sender.addChunkStream(std::move(s), 10, 2);
  void* flow = &source;
  auto whole = sender.takeWholeMessage(&flow);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->length(), 500u);
  EXPECT_EQ(flow, nullptr);
  EXPECT_EQ(stream->message, nullptr);
  EXPECT_EQ(sender.takeWholeMessage(&flow), nullptr);
}

}  // namespace
