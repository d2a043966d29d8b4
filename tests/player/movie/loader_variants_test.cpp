// Loader variants: the buffering growth rule and its charge to the collector, the overflow abort, completion
// through the owner, and the counting loader's forwarding.
#include <gtest/gtest.h>

#include <cstring>

#include "player/movie/stream/loader_variants.h"
#include "tests/support/movie_builder.h"
#include "tests/support/movie_test_env.h"
#include "vm/gc/enter_frame.h"

namespace coreplayer {
namespace {

using tarro::testing::Bytes;
using tarro::testing::RecordingHost;

struct RecordingOwner : LoaderOwner {
  void clearLoader(int32_t index) override { cleared.push_back(index); }
  void onPolicyLoaded(BufferingLoader* loader, int32_t status, int32_t index) override {
    policy.assign(loader->collected(), loader->collected() + loader->collectedLength());
    policyStatus = status;
    policyIndex = index;
  }
  std::vector<int32_t> cleared;
  Bytes policy;
  int32_t policyStatus = -1;
  int32_t policyIndex = -1;
};

class LoaderVariantsTest : public ::testing::Test {
 protected:
  RecordingHost host;
  RecordingOwner owner;
  tarro::testing::MovieTestEnv env;
};

TEST_F(LoaderVariantsTest, BufferingGrowthRule) {
  BufferingLoader* l = BufferingLoader::create(env.gc(), &host, &owner, 3);
  const uint8_t ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // From empty: 10 bytes need 10, the capacity becomes 10 + 2049; one more byte fits.
  l->pushStreamData(ten, 10, nullptr, true);
  EXPECT_EQ(l->capacity(), 2059);
  l->pushStreamData(ten, 1, nullptr, true);
  EXPECT_EQ(l->capacity(), 2059);
  EXPECT_EQ(l->collectedLength(), 11);

  // A full buffer of 10 bytes asked for one more grows to 11 + 2049.
  auto* full = static_cast<uint8_t*>(QZgc::systemAlloc(10));
  std::memcpy(full, ten, 10);
  QZgc::BufferHolder::assignOwned(&l->bytes.holder, full, 10);
  l->bytes.length = 10;
  l->bytes.capacity = 10;
  const uint8_t extra = 42;
  l->pushStreamData(&extra, 1, nullptr, true);
  EXPECT_EQ(l->capacity(), 2060);
  ASSERT_EQ(l->collectedLength(), 11);
  EXPECT_EQ(0, std::memcmp(l->collected(), ten, 10));
  EXPECT_EQ(l->collected()[10], 42);
  // Growth (and pushes of nothing) keep the bytes in order across many chunks.
  Bytes all(l->collected(), l->collected() + 11);
  for (int i = 0; i < 3000; i++) {
    uint8_t b = uint8_t(i * 7);
    l->pushStreamData(&b, 1, nullptr, true);
    l->pushStreamData(&b, 0, nullptr, true);
    all.push_back(b);
  }
  EXPECT_EQ(Bytes(l->collected(), l->collected() + l->collectedLength()), all);
  l->complete(0);
}

TEST_F(LoaderVariantsTest, BufferingChargesTheCollector) {
  BufferingLoader* l = BufferingLoader::create(env.gc(), &host, &owner, 0);
  ASSERT_EQ(l->bytes.holder, nullptr);
  const uint8_t b[4] = {1, 2, 3, 4};
  l->pushStreamData(b, 4, nullptr, true);
  ASSERT_NE(l->bytes.holder, nullptr);
  EXPECT_EQ(l->bytes.holder->gc, env.gc());
  EXPECT_EQ(l->bytes.holder->ownsData, 1);
  EXPECT_EQ(l->bytes.holder->length, 4 + 2049);
  l->complete(0);
}

TEST_F(LoaderVariantsTest, BufferingOverflowAbortsAsTooLarge) {
  BufferingLoader* l = BufferingLoader::create(env.gc(), &host, &owner, 0);
  const uint8_t b = 1;
  l->pushStreamData(&b, 1, nullptr, true);
  // A buffered length near the top makes the needed size wrap.
  const int32_t length = l->bytes.length, capacity = l->bytes.capacity;
  l->bytes.length = INT32_MAX - 2;
  l->bytes.capacity = INT32_MAX - 2;
  EXPECT_DEATH(l->pushStreamData(&b, 8, nullptr, true), "too-large");
  l->bytes.length = length;
  l->bytes.capacity = capacity;
  l->complete(0);
}

TEST_F(LoaderVariantsTest, BufferingCompleteHandsOverAndClearsItsEntry) {
  BufferingLoader* l = BufferingLoader::create(env.gc(), &host, &owner, 7);
  const char text[] = "<cross-domain-policy/>";
  l->pushStreamData(reinterpret_cast<const uint8_t*>(text), int32_t(sizeof text - 1), nullptr, true);
  l->complete(200);
  EXPECT_EQ(owner.cleared, std::vector<int32_t>{7});
  EXPECT_EQ(std::string(owner.policy.begin(), owner.policy.end()), text);
  EXPECT_EQ(owner.policyStatus, 200);
  EXPECT_EQ(owner.policyIndex, 7);
}

TEST_F(LoaderVariantsTest, CountingCountsAndForwards) {
  CountingLoader* l = CountingLoader::create(env.gc(), &host);
  Bytes movie = tarro::testing::MovieBuilder().frameCount(1).showFrame().end().plain();
  l->pushStreamData(movie.data(), 0, nullptr, true);
  EXPECT_EQ(l->totalPushed, 0);
  EXPECT_EQ(l->bytesLoaded, 0);
  l->pushStreamData(movie.data(), 5, nullptr, true);
  l->pushStreamData(movie.data() + 5, int32_t(movie.size() - 5), nullptr, true);
  EXPECT_EQ(l->totalPushed, int64_t(movie.size()));
  EXPECT_EQ(l->bytesLoaded, int32_t(movie.size()));
  l->setUserWord(99);
  EXPECT_EQ(l->userWord, 99u);
  l->complete(0);
}

}  // namespace
}  // namespace coreplayer
