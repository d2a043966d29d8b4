// The event-data registry: payloads of one key in the order they were parked, keys kept apart by context,
// code and level, the registry's life between the extension's initialiser and finaliser, and producers on
// other threads against reads on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "extensions/gamecenter/native/event_data.h"

namespace gamecenter_testing {
namespace {

const uint8_t* u8(const char* s) {
  return reinterpret_cast<const uint8_t*>(s);
}

// Contexts the runtime does not know: the status events are refused (5), the payloads are parked.
VREContext contextA() {
  return reinterpret_cast<VREContext>(uintptr_t{0x1000});
}
VREContext contextB() {
  return reinterpret_cast<VREContext>(uintptr_t{0x2000});
}
void* tag(uintptr_t n) {
  return reinterpret_cast<void*>(n);
}

class EventDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VREDestroyEventDataQueue();
    VREInitEventDataQueue();
  }
  void TearDown() override {
    VREDestroyEventDataQueue();
    VREInitEventDataQueue();
  }
  static void* take(VREContext ctx, const char* code, const char* level = "OK") {
    return VREGetEventData(ctx, u8(code), u8(level));
  }
  static VREResult park(VREContext ctx, const char* code, void* payload, const char* level = "OK") {
    return VREDispatchStatusEventAsyncWithData(ctx, u8(code), u8(level), payload);
  }
};

TEST_F(EventDataTest, PayloadsOfOneKeyComeOutInTheOrderParked) {
  EXPECT_EQ(park(contextA(), "scoresLoaded", tag(1)), VRE_INVALID_ARGUMENT);  // the event itself is refused
  park(contextA(), "scoresLoaded", tag(2));
  park(contextA(), "scoresLoaded", tag(3));
  EXPECT_EQ(take(contextA(), "scoresLoaded"), tag(1));
  EXPECT_EQ(take(contextA(), "scoresLoaded"), tag(2));
  EXPECT_EQ(take(contextA(), "scoresLoaded"), tag(3));
  EXPECT_EQ(take(contextA(), "scoresLoaded"), nullptr);
}

TEST_F(EventDataTest, KeysKeepContextsCodesAndLevelsApart) {
  park(contextA(), "friendListLoaded", tag(1));
  park(contextB(), "friendListLoaded", tag(2));
  park(contextA(), "friendListLoaded", tag(3), "status");
  EXPECT_EQ(take(contextB(), "friendListLoaded"), tag(2));
  EXPECT_EQ(take(contextB(), "friendListLoaded"), nullptr);
  EXPECT_EQ(take(contextA(), "friendListLoaded", "status"), tag(3));
  EXPECT_EQ(take(contextA(), "friendListLoaded"), tag(1));
  // A code never raised gives null and leaves an empty list.
  const size_t lists = gamecenter::registryListCount();
  EXPECT_EQ(take(contextA(), "matchDataReceived"), nullptr);
  EXPECT_EQ(gamecenter::registryListCount(), lists + 1);
  // Keys longer than the key buffer are cut.
  std::string longCode(400, 'x');
  EXPECT_EQ(gamecenter::EventData::getKeyString(contextA(), longCode.c_str(), "OK").size(), 199u);
}

TEST_F(EventDataTest, WithoutARegistryNothingIsStored) {
  VREDestroyEventDataQueue();
  EXPECT_EQ(gamecenter::registryListCount(), 0u);
  park(contextA(), "scoresLoaded", tag(1));
  EXPECT_EQ(take(contextA(), "scoresLoaded"), nullptr);
  VREInitEventDataQueue();
  VREInitEventDataQueue();  // a second initialisation keeps the registry
  EXPECT_EQ(gamecenter::registryListCount(), 0u);
  EXPECT_EQ(take(contextA(), "scoresLoaded"), nullptr);
}

TEST_F(EventDataTest, ProducerThreadsAgainstMainThreadReads) {
  constexpr uintptr_t kPerThread = 2000;
  constexpr int kThreads = 4;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([t] {
      for (uintptr_t i = 1; i <= kPerThread; ++i)
        park(contextA(), "matchDataReceived", tag(t * kPerThread + i));
      // Each producer also makes keys of its own while the main thread reads.
      for (uintptr_t i = 0; i < 50; ++i) park(contextB(), std::to_string(t * 100 + i).c_str(), tag(1));
    });
  }
  std::set<uintptr_t> seen;
  std::vector<uintptr_t> lastOfThread(kThreads, 0);
  bool ordered = true;
  while (seen.size() < kThreads * kPerThread) {
    void* p = take(contextA(), "matchDataReceived");
    if (!p) continue;
    auto n = reinterpret_cast<uintptr_t>(p);
    size_t thread = (n - 1) / kPerThread;
    if (n <= lastOfThread[thread]) ordered = false;
    lastOfThread[thread] = n;
    EXPECT_TRUE(seen.insert(n).second) << n;
  }
  for (std::thread& p : producers) p.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(take(contextA(), "matchDataReceived"), nullptr);
}

}  // namespace
}  // namespace gamecenter_testing
